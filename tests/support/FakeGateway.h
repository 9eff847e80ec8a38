#pragma once

#include "engine/Gateway.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace zax {

// An in-memory database behind the engine's gateway interfaces. Every call that changes
// something is recorded as one line, "UpdateActivity(s01)", "SetClientAvailability(s02,0)",
// in `calls`.
class FakeGateway final : public ClientStateGateway, public SystemValuesGateway, public ClientConfigGateway {
public:
    QStringList calls;

    // ClientStateGateway
    void UpdateWatchdog(const QString &device) override;
    void SetClientAvailability(const QString &device, int available) override;
    bool UpdateCurrentNetwork(const QString &device, const QString &network) override;
    void UpdateActivity(const QString &device) override;

    // SystemValuesGateway: identifiers from nextMessId on, one apart.
    std::int32_t nextMessId = 1000;
    bool failMessIds = false; // GetSystemMessID throws ZaxError
    std::int32_t GetSystemMessID() override;

    // ClientConfigGateway
    void setConfig(const QString &device, const QString &name, const QString &value)
    {
        config_[{device, name}] = value;
    }
    // The warning the next read gathers.
    void addWarningOnRead(const QString &warning) { warningOnRead_ = warning; }
    QString GetClientConfig(const QString &name, const QString &device) override;
    QString GetConfigWarning() override;

private:
    QMap<QPair<QString, QString>, QString> config_;
    QString warningOnRead_;
    QString pendingWarning_;
};

} // namespace zax
