#pragma once

#include "engine/Gateway.h"

#include <QString>

namespace zax {

class SystemDatabase;

// Per-device parameters of the client configuration table: reads for the engine and the
// hub link's settings store, writes of this switch's own settings, and the warnings about
// duplicate rows and NULL values that the engine logs at start-up.
class ClientConfig final : public ClientConfigGateway, public ConfigLookupGateway {
public:
    explicit ClientConfig(SystemDatabase &db) : db_(db) {}

    // The value; empty when missing, NULL, unreadable or the database is not ready.
    QString GetClientConfig(const QString &param, const QString &device) override;
    ConfigLookup LookupClientConfig(const QString &param, const QString &device) override;
    // For this switch's device; empty when the switch has no device.
    QString GetMyConfig(const QString &param);
    // Stores the value for this switch's device: the first row updated, else a row added.
    bool SetClientConfig(const QString &value, const QString &param);
    bool SetMyConfig(const QString &param, const QString &value);
    bool InsertClientConfig(const QString &value, const QString &param);
    QString GetConfigWarning() override;

private:
    void warn(const QString &text);

    SystemDatabase &db_;
    QString warnings_; // ConfigWarning
};

} // namespace zax
