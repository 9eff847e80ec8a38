/*
 * Wires an engine to in-memory fakes and a log recorder. Tests call createQueue before they use
 * queue entries, and read the log through log(), which first drains the lines still pending.
 */
#include "tests/support/EngineFixture.h"

#include "engine/QueueStore.h"
#include "engine/QueueViewRefresh.h"

namespace zax {

EngineFixture::EngineFixture()
{
    systemLog.addOutput(&logged);
    engine.vars.OwnDeviceId = QStringLiteral("s01");
    engine.vars.WatchdogDeviceId = QStringLiteral("s01");
}

void EngineFixture::createQueue(int queueSize)
{
    // The size has to be in the configuration before the queue is initialised.
    db.setConfig(QStringLiteral("s01"), QStringLiteral("QUEUE_SIZE"), QString::number(queueSize));
    InitialiseInputQueue(engine);
}

QStringList EngineFixture::log()
{
    while (systemLog.pendingLines() > 0)
        systemLog.FlushSystemLog();
    return logged.lines;
}

QList<int> EngineFixture::listedEntries() const
{
    QList<int> entries;
    for (const ActivityRec &slot : engine.ActivityList.recs)
        if (!slot.MessId.isEmpty())
            entries.append(FindQByMessID(engine, slot.MessId));
    return entries;
}

void EngineFixture::clearLog()
{
    // Pending lines are drained first, or they would turn up in the next log().
    log();
    logged.lines.clear();
}

} // namespace zax
