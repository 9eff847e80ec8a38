#pragma once

#include "platform/OleDate.h"

#include <QString>

#include <cstdint>

namespace zax {

// The hub link's values kept by the gateway: the five link settings of this switch's device
// (hub link table) and the hub's address and port (system table). The start values are the
// ones the gateway gives when the database cannot be reached.
struct HubLinkVariables {
    std::int16_t HubAttempts = 10; // attempts before giving up; 0 or less: no limit
    std::int16_t HubWait = 10;     // seconds of each wait
    std::int16_t HubMaxBuffer = 100;
    std::int16_t RemoteBuffer = 250;
    double CCWatchdog = 300 * oledate::kOneSecond; // a period as a fraction of a day
    std::int32_t RemotePort = 6000;
    QString RemoteAddress;
};

// Where the hub link's values come from; the program backs it with the gateway's system
// values, so that the link needs no database.
class HubLinkVariablesSource {
public:
    virtual ~HubLinkVariablesSource() = default;
    // The five link settings of this switch's device (the switch start-up calls it).
    virtual void LoadTCPVariables(HubLinkVariables &values) = 0;
    // RemotePort and RemoteAddress from the system table (the hub link start-up calls it).
    virtual void GetSystemSettings(HubLinkVariables &values) = 0;
};

} // namespace zax
