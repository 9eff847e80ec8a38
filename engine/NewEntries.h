#pragma once

#include "engine/Engine.h"

#include <QString>

#include <cstdint>

namespace zax {

// New queue entries made by the switch itself or taken from the answer port, and the one
// way to send a text to a device. Each new entry starts with a new message (NewMessage)
// and waits in "GROUPCHECK" for the routing pass.

inline constexpr int kMaxQueuedText = 160; // longest message text these routines queue

// A copy of entry `src`'s message for another network, in a new entry; its index, or -1 when
// the queue is full. A source message already older than the expiry is still copied, but
// its copy stays in "NULL" for the expiry step.
std::int16_t AddInputQGroup(EngineContext &engine, int src);

// Queues `text` (cut in place to 160 characters) as a message to the group "ERRORGROUP".
void SendInternalErrorMess(EngineContext &engine, QString &text);

// Queues a message from the answer port for `pnumber`; false when the queue is full.
// `pmessage` is changed in place: cut to 160 characters, and each "|" replaced by "/" so
// that the text form of the message keeps its fields.
bool StoreMessSocketData(EngineContext &engine, QString &pmessage, const QString &pnumber);

// Sends `text` to `device` in a data packet with a 30-minute lifetime; true when the hub
// link accepted it (then OutgoingPkts counts it).
bool SendClientPacket(EngineContext &engine, const QString &text, const QString &device);

} // namespace zax
