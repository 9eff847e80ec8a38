/*
 * Holds the fixed table of queue slots and hands them out. GetFreeQSlot marks a slot as taken, its
 * user fills it, and ClearQEntry returns it; the Empty flag alone decides whether a slot is free.
 * QCursor is shared by successive searches, so slots are reused in rotation.
 */
#include "engine/InputQueue.h"

#include "platform/OleDate.h"
#include "platform/ZaxError.h"

namespace zax {

void QEntryType::recordStatusWord(const QString &w, double nowDays)
{
    QUe.status = w;
    // Only a direct repeat is dropped: the words A, A, B, A add A, B, A to the EventLog.
    if (w != LastStatus)
        QUe.EventLog += QLatin1Char(' ') + oledate::format(nowDays, QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + w;
    LastStatus = w;
}

namespace {

std::size_t checkedIndex(int i)
{
    if (i < 0 || i >= InputQueue::kEntries)
        throw ZaxError(QStringLiteral("Subscript out of range"));
    return static_cast<std::size_t>(i);
}

} // namespace

QEntryType &InputQueue::entry(int i)
{
    return Inputque[checkedIndex(i)];
}

const QEntryType &InputQueue::entry(int i) const
{
    return Inputque[checkedIndex(i)];
}

// A queueSize above 301 makes entry() throw when the loop reaches index 302.
void InputQueue::create(std::int16_t queueSize)
{
    QueueSize = queueSize;
    for (int i = 0; i <= QueueSize; ++i) {
        entry(i).QUe = MessageType();
        ClearQEntry(i);
    }
    QCursor = 0;
}

void InputQueue::AdvanceQPointer()
{
    ++QCursor;
    if (QCursor > QueueSize)
        QCursor = 0;
}

std::int16_t InputQueue::GetFreeQSlot()
{
    AdvanceQPointer();
    // QueueSize + 1 tries visit each slot once. With QueueSize -1 the loop does not run and -1 is
    // returned.
    for (int tries = 0; tries <= QueueSize; ++tries) {
        QEntryType &e = entry(QCursor);
        if (e.Empty) {
            e.Empty = false;
            e.PortClass = QStringLiteral("INPUTQ");
            return QCursor;
        }
        AdvanceQPointer();
    }
    return -1;
}

void InputQueue::ClearQEntry(int i)
{
    QEntryType &e = entry(i);
    e.QUe.Clear();
    e.Empty = true;
    e.TIQ = 0.0;
    e.PortClass = QStringLiteral("NOT_Qued");
    e.QControl = QStringLiteral("NULL");
    e.Port = QStringLiteral("xxx");
    e.Attempts = 0;
    e.Spare1 = 0;
    e.DStatus.clear();
    // Emptied so that the next message in this slot is not compared with the old one's last log
    // line.
    e.OriginalDest.clear();
    e.LastLog.clear();
    e.StatusIn = 0;
    e.StatusOut = 0;
    e.LastStatus.clear();
    e.NextAction = 0.0;
    e.RespDeadline = 0.0;
    e.Spare2 = 0;
    e.ArchiveRefusals = 0;
    e.ArchiveInDoubt = false;
}

std::int16_t InputQueue::FindInQ(std::int32_t messId) const
{
    for (std::int16_t i = 0; i <= QueueSize; ++i) {
        const QEntryType &e = entry(i);
        if (!e.Empty && e.QUe.MessId == messId)
            return i;
    }
    return -1;
}

QString *InputQueue::lastLogOf(int index)
{
    if (index < 0 || index >= kEntries)
        return nullptr;
    return &Inputque[static_cast<std::size_t>(index)].LastLog;
}

void IncIntCounter(std::int16_t &counter)
{
    // 30000 becomes 30001, and 30001 becomes 1, which stays well below the 16-bit limit of 32767.
    counter = counter > 30000 ? 1 : static_cast<std::int16_t>(counter + 1);
}

void IncLongCounter(std::int32_t &counter)
{
    counter = counter > 1000000000 ? 1 : counter + 1;
}

} // namespace zax
