/*
 * Answers the engine's database calls from memory. Changes are kept as text lines and message ids
 * count upwards, while a configuration warning is released by a read and then collected once
 * through GetConfigWarning.
 */
#include "tests/support/FakeGateway.h"

#include "platform/ZaxError.h"

namespace zax {

void FakeGateway::UpdateWatchdog(const QString &device)
{
    calls.append(QStringLiteral("UpdateWatchdog(%1)").arg(device));
}

void FakeGateway::SetClientAvailability(const QString &device, int available)
{
    calls.append(QStringLiteral("SetClientAvailability(%1,%2)").arg(device).arg(available));
}

bool FakeGateway::UpdateCurrentNetwork(const QString &device, const QString &network)
{
    calls.append(QStringLiteral("UpdateCurrentNetwork(%1,%2)").arg(device, network));
    return true;
}

void FakeGateway::UpdateActivity(const QString &device)
{
    calls.append(QStringLiteral("UpdateActivity(%1)").arg(device));
}

std::int32_t FakeGateway::GetSystemMessID()
{
    // Thrown before the count moves, so a failure uses up no id.
    if (failMessIds)
        throw ZaxError(QStringLiteral("Connection lost"));
    return nextMessId++;
}

QString FakeGateway::GetClientConfig(const QString &name, const QString &device)
{
    // The test for empty keeps a second read from wiping a warning not yet collected.
    if (!warningOnRead_.isEmpty())
        pendingWarning_ = std::exchange(warningOnRead_, QString());
    // The key is device first, the reverse of the parameters.
    return config_.value({device, name});
}

QString FakeGateway::GetConfigWarning()
{
    return std::exchange(pendingWarning_, QString());
}

} // namespace zax
