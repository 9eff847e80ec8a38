#pragma once

#include "engine/Gateway.h"

#include <QString>

#include <cstdint>

namespace zax {

class Clock;
class Prompt;
class SystemDatabase;

// The hub link values the gateway fills: the hub's address and port from the system
// table, the link settings of this switch's device from the hub link table.
struct HubLinkValues {
    std::int16_t HubAttempts = 0;
    std::int16_t HubWait = 0;
    std::int16_t HubMaxBuffer = 0;
    std::int16_t RemoteBuffer = 0;
    double CCWatchdog = 0.0; // a period as a fraction of a day
    std::int32_t RemotePort = 0;
    QString RemoteAddress;
};

// The gateway routines about the switch itself: message identifiers, the hub's address,
// the device the switch runs as and the claim of its client row, the watchdog and backup
// stamps, the backup and watchdog periods and the hub link settings.
class SystemValues final : public SystemValuesGateway, public IdentityGateway {
public:
    // Identifier reads retried this often when another program raises the counter
    // between our read and our write.
    static constexpr int kMessIdAttempts = 5;

    SystemValues(SystemDatabase &db, const Clock &clock, Prompt &prompt,
                 QString appTitle = QStringLiteral("ZAX Switch"));

    // The next message identifier; each handed out once, also with several programs on
    // the database. Falls back on the local counter when the database cannot give one.
    std::int32_t GetSystemMessID() override;
    std::int32_t GetDefaultMessageId() override;
    std::int32_t LocalMessID() const { return localMessId_; }
    void setLocalMessID(std::int32_t id) { localMessId_ = id; }

    // Sets RemotePort (6000 unless stored) and RemoteAddress (empty unless stored).
    GatewayStatus GetSystemSettings(HubLinkValues &values);
    QString IdentifyThisModule(const QString &title) override;
    QString LoadWhoAmI(const QString &ownDeviceId) override;
    void SetUserIdInactive() override;
    // True when the device's row was stamped with the server's "now".
    bool UpdateWatchdog(const QString &device);
    void UpdateLastBackUp(const QString &device);
    BackupRec LoadLastBackUp(const QString &device) override;
    // The five link settings of this switch's device; defaults only when the database is
    // not ready, present values kept when the device has no row.
    GatewayStatus LoadTCPVariables(HubLinkValues &values);

private:
    std::int32_t nextLocalMessId();
    QString claimPlain(const QString &ownDeviceId);
    QString claimPattern(const QString &pattern);
    void showNotEnabled();

    SystemDatabase &db_;
    const Clock &clock_;
    Prompt &prompt_;
    QString appTitle_;
    std::int32_t localMessId_ = 0;
};

} // namespace zax
