#pragma once

#include <QString>

namespace zax {

struct QEntryType;

// What the delivery steps of the routing pass need of the database besides the routing
// lookups: whether a client can take messages, and the archive of completed messages.

// The answer of CheckClientAvailability. Unknown: the database could not be asked (not
// ready, or the query failed); the entry is left alone for this pass and asked about again
// on the next, it is never taken for "not available".
enum class ClientAvailability { Available, NotAvailable, Unknown };

class ClientAvailabilityGateway {
public:
    virtual ~ClientAvailabilityGateway() = default;
    virtual ClientAvailability CheckClientAvailability(const QString &device) = 0;
};

class ArchiveGateway {
public:
    virtual ~ArchiveGateway() = default;
    // Writes the entry's message as one archive row (its Status column takes DStatus). True
    // only when the row was written, so a completed message is kept until it is.
    virtual bool InsertMessageDatabase(const QEntryType &entry) = 0;
};

} // namespace zax
