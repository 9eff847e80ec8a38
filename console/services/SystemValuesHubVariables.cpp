/*
 * Lets the hub link load its values through the database side, which has a struct of its own for
 * them. Both loads copy the values over, let the system values change the copy and copy it back.
 */
#include "console/services/SystemValuesHubVariables.h"

#include "database/SystemValues.h"

namespace zax {

namespace {

HubLinkValues toGateway(const HubLinkVariables &v)
{
    HubLinkValues g;
    g.HubAttempts = v.HubAttempts;
    g.HubWait = v.HubWait;
    g.HubMaxBuffer = v.HubMaxBuffer;
    g.RemoteBuffer = v.RemoteBuffer;
    g.CCWatchdog = v.CCWatchdog;
    g.RemotePort = v.RemotePort;
    g.RemoteAddress = v.RemoteAddress;
    return g;
}

// Address and port are added here, outside takeLinkSettings, because that function must leave them
// as they are.
void fromGateway(const HubLinkValues &g, HubLinkVariables &v)
{
    takeLinkSettings(g, v);
    v.RemotePort = g.RemotePort;
    v.RemoteAddress = g.RemoteAddress;
}

} // namespace

void takeLinkSettings(const HubLinkValues &g, HubLinkVariables &v)
{
    v.HubAttempts = g.HubAttempts;
    v.HubWait = g.HubWait;
    v.HubMaxBuffer = g.HubMaxBuffer;
    v.RemoteBuffer = g.RemoteBuffer;
    v.CCWatchdog = g.CCWatchdog;
}

// The copy starts from the caller's values, so a field the load does not touch comes back
// unchanged. If the load raises an error, nothing is copied back.
void SystemValuesHubVariables::LoadTCPVariables(HubLinkVariables &values)
{
    HubLinkValues g = toGateway(values);
    values_.LoadTCPVariables(g);
    fromGateway(g, values);
}

void SystemValuesHubVariables::GetSystemSettings(HubLinkVariables &values)
{
    HubLinkValues g = toGateway(values);
    values_.GetSystemSettings(g);
    fromGateway(g, values);
}

} // namespace zax
