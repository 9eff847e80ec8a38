#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace zax {

// The three values that name the hub link, as the hub setup dialog edits them in place:
// the link's identifier setting and the hub's address and port. Whoever owns them (the hub
// link's settings and connection) implements this.
class HubSetupValues {
public:
    virtual ~HubSetupValues() = default;
    virtual QString SetupUserId() const = 0;
    virtual void setSetupUserId(const QString &id) = 0;
    virtual QString RemoteAddress() const = 0;
    virtual void setRemoteAddress(const QString &address) = 0;
    virtual std::int32_t RemotePort() const = 0;
    virtual void setRemotePort(std::int32_t port) = 0;
};

class TCPSettings;

// The values the running link keeps: the hub link settings' SetupUserId, and the hub's
// address and port that the connection state machine puts into the member record at its
// next connection. The settings must outlive it.
class TCPSettingsHubSetup final : public HubSetupValues {
public:
    explicit TCPSettingsHubSetup(TCPSettings &settings) : settings_(settings) {}
    QString SetupUserId() const override;
    void setSetupUserId(const QString &id) override;
    QString RemoteAddress() const override;
    void setRemoteAddress(const QString &address) override;
    std::int32_t RemotePort() const override;
    void setRemotePort(std::int32_t port) override;

private:
    TCPSettings &settings_;
};

// The dialog's three boxes: identifier, address, port.
struct HubSetupTexts {
    QString userId;
    QString address;
    QString port;
};

// What the boxes show when the dialog opens.
HubSetupTexts hubSetupTexts(const HubSetupValues &values);

// Takes the boxes' texts as they stand: the address, the port, then the identifier. A port
// text that is not a whole number from 1 to 65535 takes none of them and answers the
// message for the operator.
std::optional<QString> takeHubSetup(HubSetupValues &values, const HubSetupTexts &texts);

} // namespace zax
