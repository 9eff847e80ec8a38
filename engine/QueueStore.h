#pragma once

#include "engine/Engine.h"

#include <QString>

namespace zax {

// Creates the input queue with QUEUE_SIZE as its highest index: every entry free, the cursor
// at 0; messages that were queued are dropped unarchived. A QUEUE_SIZE that is missing, not
// a whole number or outside -1..301 is logged and answers false: the queue is then left
// without entries (QueueSize -1), so every new message is refused, and start-up must not
// go on.
bool InitialiseInputQueue(EngineContext &engine);

// Creates the input queue afresh while the switch runs, as InitialiseInputQueue does, with
// one difference: a QUEUE_SIZE that cannot be read at that moment (a database outage
// answers an empty value) or is not usable keeps the size the queue had, with one log
// line, so that the running switch is never left without a queue. Waiting messages are
// dropped unarchived: a caller that must keep them archives them first.
void RecreateInputQueue(EngineContext &engine);

// Gives up every message still in the queue without losing its trace: each live entry is
// archived as it stands and freed, with one line `prefix` + "Message N archived and dropped
// with the queue." (or, when the archive cannot take it, "... dropped with the queue, not
// archived." followed by its number and text, so that the log still holds it). For a queue
// given up while the switch runs, and for the messages still waiting when it closes.
void ArchiveAndDropLiveEntries(EngineContext &engine, const QString &prefix);

// Records status word `w` for entry `i` (status, and EventLog unless w repeats the last
// word). Traps its own failures: one log line, nothing raised.
void UpdateStatusEventLog(EngineContext &engine, int i, const QString &w);

} // namespace zax
