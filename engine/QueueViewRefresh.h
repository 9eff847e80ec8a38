#pragma once

#include "engine/Engine.h"

namespace zax {

// Redraws the queue view and then lets pending events run (timers, socket events, received
// texts). So whoever calls it must expect the dispatcher to have changed queue entries when
// it returns: a pass re-reads an entry after it.
void RefreshQueueView(EngineContext &engine);

} // namespace zax
