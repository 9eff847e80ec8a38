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

// Availability of the client devices as the routing sees it, and the client table's
// sweeps: clearing every port's network at start-up and the periodic availability refresh.
class ClientAvailabilityGateway {
public:
    // The answer of CheckClientAvailability.
    enum class Availability {
        Available,    // enabled, running and available
        NotAvailable, // no such device, or it is disabled, stopped or unavailable
        Unknown,      // the database could not be asked (not ready, or the query failed):
                      // leave the entry alone for this pass and ask again on the next
    };
    virtual ~ClientAvailabilityGateway() = default;
    // An empty device or "xxx" is NotAvailable.
    virtual Availability CheckClientAvailability(const QString &device) = 0;
    // No port serves any network any more (start-up).
    virtual void ClearCurrentNetwork() = 0;
    // Refreshes the client watchdog grid from the enabled devices and expires those whose
    // watchdog or activity period has run out; `report` keeps the warnings of the refresh.
    virtual void UpdateClientAvailability(bool report) = 0;
};

struct QEntryType;

// The archive of completed messages.
class MessageArchiveGateway {
public:
    virtual ~MessageArchiveGateway() = default;
    // Writes the entry's message as one archive row. An EventLog longer than 4000
    // characters is cut to its first 3999 in the entry's own message first. True only when
    // the row was written: false when the database is not ready or the insert failed (a
    // failure is logged), so the caller can keep the message and archive it later.
    virtual bool InsertMessageDatabase(QEntryType &entry) = 0;
};

} // namespace zax
