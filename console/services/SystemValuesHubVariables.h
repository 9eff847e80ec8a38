#pragma once

#include "hublink/HubLinkVariables.h"

namespace zax {

class SystemValues;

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
