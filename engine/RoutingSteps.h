#pragma once

#include "engine/Engine.h"
#include "engine/EntryTrap.h"
#include "engine/RoutingGateway.h"

#include <QString>

namespace zax {

// Small helpers shared by the resolution and allocation steps.

// Logs `text` for entry `i` with the entry's message identifier as id.
void logForEntry(EngineContext &engine, int i, const QString &text);

// Ends entry `i` with status word `w`: port class "NOT_Qued", "DONE", DStatus w, and w into
// the message's status and event log. The completion step archives and clears it.
void EndEntry(EngineContext &engine, int i, const QString &w);

// True for a message this switch queued about a failure (an internal error message to
// "ERRORGROUP", or a member copy of one): queuing another about it could breed messages.
bool IsInternalErrorMessage(const EngineContext &engine, const MessageType &m);

// Queues the internal error message `text` about entry `i`, unless that entry is itself
// an internal error message: then the text is only logged for the entry.
void ReportToErrorGroup(EngineContext &engine, int i, QString text);

// The network record of `network` (read once per routing pass); Unreadable when it could not
// be read.
NetworkRec lookUpNetwork(EngineContext &engine, const QString &network);
// The same; throws LookupNotReady when it could not be read.
NetworkRec readNetwork(EngineContext &engine, const QString &network);
// The user record of `number` (read once per routing pass; an answer that could not be read
// is not kept).
UserNetRec lookUpUser(EngineContext &engine, const QString &number);
// The waits of `portClass` (read once per routing pass).
PortClassTimes readClassTimes(EngineContext &engine, const QString &portClass);
// The ports of `portClass` offered for `network` (kept for the pass until this switch next
// writes the client table; an answer that could not be read is not kept).
PortQueueRec lookUpPorts(EngineContext &engine, const QString &portClass, const QString &network);
// The availability of `device` for the routing (kept for the pass like the port lists; an
// answer that could not be read is not kept).
ClientAvailabilityGateway::Availability lookUpAvailability(EngineContext &engine, const QString &device);
// Records in the client table that `port` serves `network`, unless this pass has written
// that already and nothing has written the table since.
void writeCurrentNetwork(EngineContext &engine, const QString &port, const QString &network);

// `earlier` is before `later`, to the millisecond.
bool isEarlierThan(double earlier, double later);

} // namespace zax
