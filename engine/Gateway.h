#pragma once

#include <QString>

#include <cstdint>

// What the engine needs of the database, as small interfaces that the database gateway
// implements. Each routine does nothing for an empty device identifier or "xxx".
namespace zax {

// This switch's and its peers' rows in the client table.
class ClientStateGateway {
public:
    virtual ~ClientStateGateway() = default;
    // Stamps the device's watchdog time with the server's "now".
    virtual void UpdateWatchdog(const QString &device) = 0;
    // available: 1 available, 0 unavailable.
    virtual void SetClientAvailability(const QString &device, int available) = 0;
    // The device's current network; "" frees it.
    virtual void UpdateCurrentNetwork(const QString &device, const QString &network) = 0;
    // Stamps the device's activity time with the server's "now".
    virtual void UpdateActivity(const QString &device) = 0;
};

// System values: message identifiers.
class SystemValuesGateway {
public:
    virtual ~SystemValuesGateway() = default;
    // A new message identifier, handed out once.
    virtual std::int32_t GetSystemMessID() = 0;
};

// Per-device parameters of the client configuration table.
class ClientConfigGateway {
public:
    virtual ~ClientConfigGateway() = default;
    // The value of parameter `name` for `device`; empty when missing or unreadable.
    virtual QString GetClientConfig(const QString &name, const QString &device) = 0;
    // The warnings gathered by the reads since the last call, as one text; empty for none.
    // Reading them clears them.
    virtual QString GetConfigWarning() = 0;
};

} // namespace zax
