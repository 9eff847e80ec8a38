#include "engine/EntrySteps.h"

#include "platform/OleDate.h"

namespace zax {

void ExtendWaitTimeout(EngineContext &engine, const QString &device)
{
    InputQueue &q = engine.InputQ;
    for (int i = 0; i <= q.QueueSize; ++i) {
        QEntryType &e = q.entry(i);
        if (!e.Empty && e.Port == device && e.QControl == QLatin1String("WAIT"))
            e.RespDeadline = engine.now() + oledate::kOneMinute;
    }
}

} // namespace zax
