#pragma once

#include "engine/Engine.h"

namespace zax {

// Takes the client status words of entry `i` out of its ring in arrival order and acts on
// each: an accepted or rejected message is told to be deleted, a completed delivery ends
// the message, a failure takes back every message of the port for the same network,
// progress and warnings are logged. Stops after a delete acknowledgement, a completion or a
// failure; the words behind them wait for the next call. Traps nothing: the word being
// handled when an error is raised stays at the ring's read index.
void SwitchOnStatusUpdate(EngineContext &engine, int i);

} // namespace zax
