#include "engine/QueueViewRefresh.h"

#include "platform/EventPump.h"

namespace zax {

void RefreshQueueView(EngineContext &engine)
{
    engine.view.RefreshQueueView();
    pumpEvents();
}

} // namespace zax
