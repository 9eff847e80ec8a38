#pragma once

#include "engine/FixedText.h"
#include "engine/MessageType.h"
#include "log/SystemLog.h"

#include <QString>

#include <array>
#include <cstdint>

namespace zax {

// One slot of the input queue. A free entry has Empty true; a live one carries a message
// through the states of QControl until it is completed and cleared.
struct QEntryType {
    static constexpr int kStatusSlots = 31; // a ring of 31 slots holds at most 30 words

    MessageType QUe; // owned by the entry for the whole run; cleared, never replaced
    bool Empty = true;
    double TIQ = 0.0;                               // time in queue, days
    QString PortClass = QStringLiteral("NOT_Qued"); // "INPUTQ" while being resolved
    QString QControl = QStringLiteral("NULL");      // state word
    FixedText<3> Port = "xxx";                      // client device; "xxx" for none
    std::int16_t Attempts = 0;
    std::int16_t Spare1 = 0;
    QString DStatus;                           // result status word, archived
    QString OriginalDest;                      // destination before a move to a backup network
    QString LastLog;                           // key of the last log line of this entry (the log's repeat filter)
    std::array<QString, kStatusSlots> StatusQ; // pending client status words
    std::int16_t StatusIn = 0;                 // next slot to write
    std::int16_t StatusOut = 0;                // next slot to read; equal to StatusIn: empty
    QString LastStatus;                        // last word put into the message's EventLog
    double NextAction = 0.0;
    double RespDeadline = 0.0; // 0 for none
    std::int16_t Spare2 = 0;
    std::int16_t ArchiveRefusals = 0; // passes on which the archive refused the entry's row
    bool ArchiveInDoubt = false;      // the connection was lost while the row was being written

    // Records status word `w`: the message's status, and its EventLog gets " hh:mm:ss w"
    // unless w repeats LastStatus.
    void recordStatusWord(const QString &w, double nowDays);
};

// The input queue: 302 entries, of which 0 to QueueSize are in use. Every scan runs over
// 0..QueueSize in ascending order and skips free entries. Before the queue is created
// QueueSize is -1: no entry is in use and every new message is refused as if the queue were
// full.
//
// It is also the store of the log's repeat filter: AddToSystemLog keeps each entry's
// last line in its LastLog.
class InputQueue final : public LastLogStore {
public:
    static constexpr int kEntries = 302;
    static constexpr int kMaxQueueSize = kEntries - 1;

    std::array<QEntryType, kEntries> Inputque;
    std::int16_t QueueSize = -1;   // highest index in use
    std::int16_t QCursor = 0;      // where the last free-entry search stopped
    std::int32_t OutgoingPkts = 0; // data packets sent to clients

    // Entry `i`; an index outside the table throws ZaxError ("Subscript out of range").
    QEntryType &entry(int i);
    const QEntryType &entry(int i) const;

    // Empties entries 0..queueSize and sets the size; the cursor to 0.
    void create(std::int16_t queueSize);

    // QCursor + 1, back to 0 past QueueSize.
    void AdvanceQPointer();
    // Takes a free entry round robin, starting after the cursor: Empty false, PortClass
    // "INPUTQ", the rest as ClearQEntry left it. -1 when none is free.
    std::int16_t GetFreeQSlot();
    // Frees entry `i`: every field to its reset value (the old StatusQ texts stay, unread).
    void ClearQEntry(int i);
    // The lowest live entry holding MessId `messId`; -1 for none.
    std::int16_t FindInQ(std::int32_t messId) const;

    QString *lastLogOf(int index) override;
};

// counter + 1; a counter above 30000 becomes 1 instead.
void IncIntCounter(std::int16_t &counter);
// counter + 1; a counter above 1000000000 becomes 1 instead.
void IncLongCounter(std::int32_t &counter);

} // namespace zax
