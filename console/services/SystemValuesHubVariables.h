#pragma once

#include "hublink/HubLinkVariables.h"

namespace zax {

class SystemValues;
struct HubLinkValues;

// The five link settings of the hub link table (attempts, wait, buffers, watchdog), as the
// gateway read them, into the hub link's values; the hub's address and port stay.
void takeLinkSettings(const HubLinkValues &g, HubLinkVariables &v);

// The hub link's values read through the gateway's system values.
class SystemValuesHubVariables final : public HubLinkVariablesSource {
public:
    explicit SystemValuesHubVariables(SystemValues &values) : values_(values) {}

    void LoadTCPVariables(HubLinkVariables &values) override;
    void GetSystemSettings(HubLinkVariables &values) override;

private:
    SystemValues &values_;
};

} // namespace zax
