#include "hublink/HubSetup.h"

namespace zax {

HubSetupTexts hubSetupTexts(const HubSetupValues &values)
{
    return {values.SetupUserId(), values.RemoteAddress(), QString::number(values.RemotePort())};
}

std::optional<QString> takeHubSetup(HubSetupValues &values, const HubSetupTexts &texts)
{
    bool isNumber = false;
    const int port = texts.port.trimmed().toInt(&isNumber, 10);
    if (!isNumber || port < 1 || port > 65535)
        return QStringLiteral("Server Port must be a whole number from 1 to 65535");
    values.setRemoteAddress(texts.address);
    values.setRemotePort(port);
    values.setSetupUserId(texts.userId);
    return std::nullopt;
}

} // namespace zax
