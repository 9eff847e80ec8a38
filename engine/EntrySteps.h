#pragma once

#include "engine/Engine.h"

#include <QString>

#include <cstdint>

namespace zax {

// The per-entry steps of the routing pass, run for each live entry in this order:
// DoBasicStatsQ, CheckForExpiredMessages, CheckIndependentStates and, when that answers
// false, CheckClientResponse.

// count + 1, shown in txbInQSize; a new high-water mark is shown with its time. Answers the
// new count.
std::int16_t DoBasicStatsQ(EngineContext &engine, std::int16_t &count);

// Ends entry `i` when it is older than the message expiry: a DELETE to its client (unless a
// delete it is already waiting for has less than 10 s behind it) and "DONE". An expired
// message is archived and its receipt built with the result "MESSEXPINQ", except one whose
// client had already accepted or rejected it ("WAITDONE"): it keeps that result.
void CheckForExpiredMessages(EngineContext &engine, int i);

// The step of the states that need no client answer: first send ("OUTQ"), resend every
// 10 s ("WAIT"), the 10 s re-check of "UPDATE", the port allocation ("GETPORT",
// "WAITBACKUP"). True when it handled the entry's state; false for "UPDATE" and any other
// state, so that CheckClientResponse runs next. Traps its own errors (logged with the
// entry and the step it failed in) and then answers false unless the step had finished.
bool CheckIndependentStates(EngineContext &engine, int i);

// The step of the states that wait for the client ("WAITDELETE", "WAITDONE", "WAIT",
// "UPDATE") and the completion of "DONE": archive row, DELETE to a direct ("k") source,
// receipt, entry cleared, the port's current network freed when nothing else uses it. A
// message whose archive row could not be written stays "DONE" untouched for a later pass.
// Lets pending events run after each state it handles (so the dispatcher may change the
// queue before it returns). Errors reach the caller, except those after the archive row
// was written: they are logged and the completion still clears the entry.
void CheckClientResponse(EngineContext &engine, int i);

// A client reported on one of its messages: the response deadlines of every live entry
// waiting ("WAIT") on that client move to now + 1 minute.
void ExtendWaitTimeout(EngineContext &engine, const QString &device);

} // namespace zax
