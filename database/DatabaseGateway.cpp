/*
 * Builds the routine groups over one shared database object and hands them to the engine as a set
 * of interfaces. Client-state calls are forwarded to the group that does the work, and port use
 * counts go through a small adapter to the engine's table.
 */
#include "database/DatabaseGateway.h"

#include "engine/PortAllocation.h"

namespace zax {

DatabaseGateway::DatabaseGateway(const SettingsFile &settings, const Clock &clock, SystemLog &log, Prompt &prompt,
                                 RegionalFormats formats, WatchdogGrid &grid, WatchdogWarnings &warnings,
                                 DatabaseView *view)
    : db_(settings, clock, log, view), values_(db_, clock, prompt), config_(db_),
      state_(db_, clock, std::move(formats), grid, warnings, portUse_), routing_(db_), archive_(db_, log),
      logWriter_(db_)
{}

EngineGateways DatabaseGateway::gateways()
{
    // The gateway itself stands in for the client-state interface; the other entries are its own
    // members.
    return EngineGateways{*this, values_, config_, routing_, state_, archive_};
}

void DatabaseGateway::UpdateWatchdog(const QString &device)
{
    // The stamp is written by the system values, so it is added to the client-state counter here,
    // and only when it reports success.
    if (values_.UpdateWatchdog(device))
        state_.countClientTableWrite();
}

void DatabaseGateway::SetClientAvailability(const QString &device, int available)
{
    state_.SetClientAvailability(device, available);
}

bool DatabaseGateway::UpdateCurrentNetwork(const QString &device, const QString &network)
{
    return state_.UpdateCurrentNetwork(device, network);
}

void DatabaseGateway::UpdateActivity(const QString &device)
{
    state_.UpdateActivity(device);
}

void DatabaseGateway::EnginePortUse::ResetClassPortUse(const QString &device)
{
    if (target)
        target->ResetClassPortUse(device);
}

std::int32_t DatabaseGateway::EnginePortUse::PortUseCount(const QString &device) const
{
    return target ? target->PortUseCount(device) : 0;
}

} // namespace zax
