/*
 * Ties the engine's lifetime to the log and holds two helpers, for comparing ages and reading
 * configuration.
 */
#include "engine/Engine.h"

#include <cmath>

namespace zax {

EngineContext::EngineContext(const Clock &clock, RegionalFormats formats, SystemLog &log, EngineGateways gateways,
                             HubSender &hub, EngineView &view)
    : clock(clock), formats(std::move(formats)), log(log), gateways(gateways), hub(hub), view(view)
{
    log.setLastLogStore(&InputQ);
}

EngineContext::~EngineContext()
{
    // The log outlives the engine, so it must let go of InputQ before the queue is destroyed.
    log.setLastLogStore(nullptr);
}

bool ageExceeds(double age, double limit)
{
    // Rounding absorbs floating-point noise: 600000.4 ms against 600000 ms is not over.
    constexpr double kMsPerDay = 86400000.0;
    return std::llround(age * kMsPerDay) > std::llround(limit * kMsPerDay);
}

QString GetConfigValue(EngineContext &engine, const QString &name)
{
    const QString value = engine.gateways.clientConfig.GetClientConfig(name, engine.vars.OwnDeviceId);
    const QString warning = engine.gateways.clientConfig.GetConfigWarning();
    if (!warning.isEmpty())
        engine.log.AddToSystemLog(-1, QString(), warning);
    return value;
}

} // namespace zax
