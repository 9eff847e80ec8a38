#pragma once

#include "engine/Engine.h"

#include <QString>

namespace zax {

// The per-entry steps of the routing pass.

// A client reported on one of its messages: the response deadlines of every live entry
// waiting ("WAIT") on that client move to now + 1 minute.
void ExtendWaitTimeout(EngineContext &engine, const QString &device);

} // namespace zax
