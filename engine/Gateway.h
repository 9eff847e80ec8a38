#pragma once

#include <QString>

#include <cstdint>
#include <optional>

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
    // The device's current network; "" frees it. True when the statement ran (the row, if
    // there is one, now holds the network); false when the database could not be reached or
    // the write failed.
    virtual bool UpdateCurrentNetwork(const QString &device, const QString &network) = 0;
    // Stamps the device's activity time with the server's "now".
    virtual void UpdateActivity(const QString &device) = 0;

    // How many writes this switch has made to the client rows that port lists are read from
    // (a device's availability, current network or watchdog time; activity stamps do not
    // count), whoever made them: the routing pass, the dispatcher inside it, the watchdogs.
    // A port list read before the count last moved may be out of date. None when the
    // gateway does not count: then the pass keeps no port list.
    virtual std::optional<std::uint64_t> ClientTableWrites() const { return std::nullopt; }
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
    // characters is cut to its first 3999 in the entry's own message first. True when the
    // entry may leave the queue: the row was written, or the server refused it on five
    // passes and the whole row went to the log instead. False when the database is not
    // ready, the connection was lost or the row was refused fewer times (a failure is
    // logged), so the caller keeps the message and archives it later.
    virtual bool InsertMessageDatabase(QEntryType &entry) = 0;
};

} // namespace zax

namespace zax {

// How a gateway read ended, so that a caller can tell a missing row from a database that
// could not be reached.
enum class GatewayStatus {
    Found,    // the row was read
    NotFound, // the database answered: no such row
    NotReady, // the database could not be reached; nothing was read
    Failed,   // a statement or a read failed (reported through the database error log)
};

// The log backup and watchdog periods of a device's client row.
struct BackupRec {
    std::int16_t BackUpPeriod = 0; // hours
    double LastBackUp = 0.0;       // day count; the zero date when never backed up
    std::int16_t WPeriod = 0;      // seconds
    GatewayStatus status = GatewayStatus::NotFound;
};

// The start-up's questions about this switch's identity.
class IdentityGateway {
public:
    virtual ~IdentityGateway() = default;
    // The device identifier (or a pattern ending in "**") the module `title` runs as:
    // empty when the module has no row; "xxx" when its row names no device, the database
    // is not ready or the read failed. Either refuses the start.
    virtual QString IdentifyThisModule(const QString &title) = 0;
    // Claims the client row of `ownDeviceId` (a device or a pattern) and answers the device
    // claimed, or "xxx": refused (no identity, database not ready, no enabled row, the row
    // is taken and the operator did not override it, or the claim could not be written).
    virtual QString LoadWhoAmI(const QString &ownDeviceId) = 0;
    // Start of the local message identifier counter: the stored value; 6000000 when none is
    // stored, 7000000 when the database is not ready, 8000000 when the read failed.
    virtual std::int32_t GetDefaultMessageId() = 0;
    // Zero periods and the zero date unless read; `status` says why.
    virtual BackupRec LoadLastBackUp(const QString &device) = 0;
    // Releases this switch's client row at an orderly shutdown.
    virtual void SetUserIdInactive() = 0;
};

// A configuration value with how its read ended.
struct ConfigLookup {
    GatewayStatus status = GatewayStatus::NotFound;
    QString value; // empty unless found (a NULL value is found and empty)
};

// Configuration reads that tell a missing parameter from an unreachable database.
class ConfigLookupGateway {
public:
    virtual ~ConfigLookupGateway() = default;
    virtual ConfigLookup LookupClientConfig(const QString &name, const QString &device) = 0;
};

} // namespace zax
