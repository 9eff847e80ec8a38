/*
 * Creates the input queue from the QUEUE_SIZE setting, empties it with an archive attempt for each
 * live entry, and records status words. Start-up and re-creation share one reading and checking
 * path and differ in what they do with an unusable size: the first creates a queue without entries
 * and answers false, the second keeps the present size. Creating a queue does not archive, so
 * ArchiveAndDropLiveEntries has to run beforehand where messages matter.
 */
#include "engine/QueueStore.h"

#include "engine/EntryTrap.h"

#include "platform/OleDate.h"

#include <cmath>
#include <optional>

namespace zax {

namespace {

std::optional<std::int16_t> validQueueSize(const QString &text, QChar decimalSign)
{
    const auto number = oledate::parseNumberText(text, decimalSign);
    // Refuses a text that is no number, a fraction such as 12.5, and a value out of range; what
    // passes fits the 16-bit cast below.
    if (!number || std::floor(*number) != *number || *number < -1 || *number > InputQueue::kMaxQueueSize)
        return std::nullopt;
    return static_cast<std::int16_t>(*number);
}

// QUEUE_SIZE as configured now, with the gateway's warnings logged.
struct ConfiguredQueueSize {
    QString text;
    std::optional<std::int16_t> size; // empty when the text is not a usable size
};

ConfiguredQueueSize readQueueSize(EngineContext &engine)
{
    ConfiguredQueueSize c;
    c.text = GetConfigValue(engine, QStringLiteral("QUEUE_SIZE"));
    const QString warning = engine.gateways.clientConfig.GetConfigWarning();
    if (!warning.isEmpty())
        engine.log.AddToSystemLog(-1, QString(), warning);
    c.size = validQueueSize(c.text, engine.formats.decimalSign);
    return c;
}

void createQueue(EngineContext &engine, std::int16_t size)
{
    engine.view.lbQueSize(QStringLiteral("Input Queue Size = %1").arg(size));
    engine.InputQ.create(size);
}

QString refusedSizeLine(const ConfiguredQueueSize &c)
{
    return QStringLiteral("IIQ: QUEUE_SIZE \"%1\" is not a whole number from -1 to %2. ")
        .arg(c.text)
        .arg(InputQueue::kMaxQueueSize);
}

} // namespace

bool InitialiseInputQueue(EngineContext &engine)
{
    const ConfiguredQueueSize c = readQueueSize(engine);
    if (!c.size) {
        // With -1 as the highest index, loops that run from 0 to QueueSize do nothing.
        engine.InputQ.create(-1);
        engine.log.AddToSystemLog(-1, QString(),
                                  refusedSizeLine(c) + QStringLiteral("The input queue is not created."));
        return false;
    }
    createQueue(engine, *c.size);
    return true;
}

void RecreateInputQueue(EngineContext &engine)
{
    const ConfiguredQueueSize c = readQueueSize(engine);
    if (c.size) {
        createQueue(engine, *c.size);
        return;
    }
    // Copied before createQueue runs, because creating the queue sets its size anew.
    const std::int16_t kept = engine.InputQ.QueueSize;
    engine.log.AddToSystemLog(-1, QString(),
                              refusedSizeLine(c) +
                                  QStringLiteral("The input queue is created again with its size %1.").arg(kept));
    createQueue(engine, kept);
}

void ArchiveAndDropLiveEntries(EngineContext &engine, const QString &prefix)
{
    InputQueue &q = engine.InputQ;
    for (int i = 0; i <= q.QueueSize; ++i) {
        QEntryType &e = q.entry(i);
        if (e.Empty)
            continue;
        const QString id = QString::number(e.QUe.MessId);
        // Stays false when the insert throws, so a trapped failure and a refused insert both lead
        // to the log line that holds the number and text.
        bool archived = false;
        trapEntryError(engine, i, prefix + QStringLiteral("Archive Error: Windows reports "),
                       [&] { archived = engine.gateways.archive.InsertMessageDatabase(e); });
        engine.log.AddToSystemLog(i, id,
                                  prefix + QStringLiteral("Message ") + id +
                                      (archived ? QStringLiteral(" archived and dropped with the queue.")
                                                : QStringLiteral(" dropped with the queue, not archived. Number %1: %2")
                                                      .arg(e.QUe.Number, e.QUe.Message)));
        // Has to come last, since the log line above still reads the entry; it is freed whether or
        // not the archive took it.
        q.ClearQEntry(i);
    }
}

void UpdateStatusEventLog(EngineContext &engine, int i, const QString &w)
{
    // Trapping here lets the caller carry on: takePort, for one, still sets "OUTQ" when the status
    // word could not be recorded.
    trapEntryError(engine, -1, QStringLiteral("****** UpdateStatusEventLog: Windows reports "),
                   [&] { engine.InputQ.entry(i).recordStatusWord(w, engine.now()); });
}

} // namespace zax
