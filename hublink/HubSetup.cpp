/*
 * Lets the setup dialog read and edit the running link's settings in place, checking the port text
 * before anything is stored.
 */
#include "hublink/HubSetup.h"

#include "hublink/TCPSettings.h"

namespace zax {

QString TCPSettingsHubSetup::SetupUserId() const
{
    return settings_.SetupUserId;
}

void TCPSettingsHubSetup::setSetupUserId(const QString &id)
{
    settings_.SetupUserId = id;
}

QString TCPSettingsHubSetup::RemoteAddress() const
{
    return settings_.Variables.RemoteAddress;
}

void TCPSettingsHubSetup::setRemoteAddress(const QString &address)
{
    settings_.Variables.RemoteAddress = address;
}

std::int32_t TCPSettingsHubSetup::RemotePort() const
{
    return settings_.Variables.RemotePort;
}

void TCPSettingsHubSetup::setRemotePort(std::int32_t port)
{
    settings_.Variables.RemotePort = port;
}

HubSetupTexts hubSetupTexts(const HubSetupValues &values)
{
    return {values.SetupUserId(), values.RemoteAddress(), QString::number(values.RemotePort())};
}

std::optional<QString> takeHubSetup(HubSetupValues &values, const HubSetupTexts &texts)
{
    bool isNumber = false;
    // Surrounding blanks are accepted for the port, so " 6000 " gives 6000. Empty text fails the
    // conversion and "70000" fails the range test. Both return before the first setter, so a
    // refused port never leaves a new address beside the old port.
    const int port = texts.port.trimmed().toInt(&isNumber, 10);
    if (!isNumber || port < 1 || port > 65535)
        return QStringLiteral("Server Port must be a whole number from 1 to 65535");
    values.setRemoteAddress(texts.address);
    values.setRemotePort(port);
    values.setSetupUserId(texts.userId);
    return std::nullopt;
}

} // namespace zax
