/*
 * Exercises the engine's input queue through its whole life: creation from a configured size,
 * round-robin taking of entries, clearing, lookup by message id, and the status texts kept per
 * entry. The fixture supplies the engine, a clock the test can move, configuration values and a
 * readable log, and the tests compare entry fields and log lines after each step. Entries run from
 * 0 to QueueSize inclusive, and a search continues from the cursor, so expected slot numbers
 * depend on the calls made before. A queue has to be created before an entry can be taken.
 */
#include "engine/Dispatcher.h"
#include "engine/EntrySteps.h"
#include "engine/InputQueue.h"
#include "engine/NewEntries.h"
#include "engine/QueueStore.h"
#include "engine/StatusRing.h"
#include "platform/OleDate.h"
#include "tests/support/EngineFixture.h"

#include <QTest>

#include <limits>

using namespace zax;

namespace {

// Goes on after a failed search instead of stopping, so one list can show the order of the slots,
// the wrap to 0 and the -1 of a full queue.
QList<int> takeSlots(InputQueue &q, int count)
{
    QList<int> got;
    for (int n = 0; n < count; ++n)
        got.append(q.GetFreeQSlot());
    return got;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named with _data first to fill the rows
// for its namesake. The tests build their own fixture or values, so none relies on another having
// run.
class TestInputQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundRobin()
    {
        EngineFixture f;
        f.createQueue(3);
        InputQueue &q = f.engine.InputQ;
        // Size 3 gives four entries. The cursor starts at 0 and moves on before an entry is tried,
        // so slot 1 comes first and slot 0 last; the fifth search goes all the way round and finds
        // nothing free.
        QCOMPARE(takeSlots(q, 5), (QList<int>{1, 2, 3, 0, -1}));
        QCOMPARE(q.QCursor, 1); // a failed search leaves the cursor one on
        q.ClearQEntry(2);
        QCOMPARE(q.GetFreeQSlot(), 2);

        f.createQueue(3); // entries 1 and 2 live, the cursor at 2
        QCOMPARE(takeSlots(q, 2), (QList<int>{1, 2}));
        QCOMPARE(takeSlots(q, 3), (QList<int>{3, 0, -1}));

        // Size 0 is still a usable queue: entry 0 is its single slot.
        f.createQueue(0);
        QCOMPARE(takeSlots(q, 2), (QList<int>{0, -1}));
    }

    void takenEntryIsClearedAndMarked()
    {
        EngineFixture f;
        f.createQueue(3);
        InputQueue &q = f.engine.InputQ;
        const int i = q.GetFreeQSlot();
        QEntryType &e = q.entry(i);
        // Leftovers of an earlier message. A field that ClearQEntry skipped would keep one of
        // these and differ from the default-built entry below.
        e.QUe.MessId = 42;
        e.QControl = QStringLiteral("WAIT");
        e.Port = QStringLiteral("s02");
        e.Attempts = 3;
        e.DStatus = QStringLiteral("PETACK");
        e.OriginalDest = QStringLiteral("NETA");
        e.LastLog = QStringLiteral("42 x");
        e.StatusQ[0] = QStringLiteral("PETACK");
        e.StatusIn = 1;
        e.LastStatus = QStringLiteral("PETACK");
        e.NextAction = e.RespDeadline = e.TIQ = 5.0;
        e.Spare1 = e.Spare2 = 7;
        q.ClearQEntry(i);

        QEntryType cleared;
        cleared.StatusQ[0] = QStringLiteral("PETACK"); // slot texts stay; nothing reads them
        QCOMPARE(e.QUe, MessageType());
        // The tuples compare field by field, with StatusQ included, which is why the fresh entry
        // had to be given the same slot text first.
        QCOMPARE(std::tie(e.Empty, e.TIQ, e.PortClass, e.QControl, e.Port.text(), e.Attempts, e.Spare1, e.DStatus,
                          e.OriginalDest, e.LastLog, e.StatusQ, e.StatusIn, e.StatusOut, e.LastStatus, e.NextAction,
                          e.RespDeadline, e.Spare2),
                 std::tie(cleared.Empty, cleared.TIQ, cleared.PortClass, cleared.QControl, cleared.Port.text(),
                          cleared.Attempts, cleared.Spare1, cleared.DStatus, cleared.OriginalDest, cleared.LastLog,
                          cleared.StatusQ, cleared.StatusIn, cleared.StatusOut, cleared.LastStatus, cleared.NextAction,
                          cleared.RespDeadline, cleared.Spare2));
        QCOMPARE(e.PortClass, QStringLiteral("NOT_Qued"));
        QCOMPARE(e.Port.text(), QStringLiteral("xxx"));

        // Entry 1 is free again, but the cursor still stands on it, so the search moves on to 2.
        // Taking an entry marks it in use at once, before a message is stored in it.
        QCOMPARE(q.GetFreeQSlot(), 2);
        QCOMPARE(q.entry(2).Empty, false);
        QCOMPARE(q.entry(2).PortClass, QStringLiteral("INPUTQ"));
        QCOMPARE(q.entry(2).QControl, QStringLiteral("NULL"));
    }

    void portKeepsThreeCharacters_data()
    {
        // A port name has a fixed width of three: shorter text is filled with blanks on the right,
        // longer text loses its tail. Code comparing port texts has to allow for the blanks.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("three") << "s02"
                               << "s02";
        QTest::newRow("two") << "s2"
                             << "s2 ";
        QTest::newRow("four") << "s021"
                              << "s02";
        QTest::newRow("empty") << ""
                               << "   ";
    }
    void portKeepsThreeCharacters()
    {
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QEntryType e;
        e.Port = value;
        QCOMPARE(e.Port.text(), stored);
    }

    void findInQ()
    {
        EngineFixture f;
        f.createQueue(5);
        InputQueue &q = f.engine.InputQ;
        // Three entries share id 42 so that the order of the search shows: with entry 1 freed
        // again below, the answer is 3, the lower of the two still in use.
        for (int i : {1, 3, 4}) {
            q.entry(i).Empty = false;
            q.entry(i).QUe.MessId = 42;
        }
        q.entry(1).Empty = true; // a freed entry's message is not found
        // Entry 2 was never marked in use, so its id 7 must stay invisible although the number is
        // there.
        q.entry(2).QUe.MessId = 7;
        QCOMPARE(q.FindInQ(42), 3);
        QCOMPARE(q.FindInQ(7), -1);
        QCOMPARE(q.FindInQ(99), -1);
        q.entry(5).Empty = false;
        q.entry(5).QUe.MessId = 99;
        QCOMPARE(q.FindInQ(99), 5); // the last entry in use is searched
    }

    void counters_data()
    {
        QTest::addColumn<bool>("isLong");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        // The counters restart at 1, not 0, once the old value is above the limit. 30000 still
        // goes up to 30001, and the next call gives 1, so the 16-bit type never reaches the point
        // where adding one would overflow.
        QTest::newRow("int from 0") << false << qint64(0) << qint64(1);
        QTest::newRow("int at 30000") << false << qint64(30000) << qint64(30001);
        QTest::newRow("int above 30000") << false << qint64(30001) << qint64(1);
        QTest::newRow("int at its top") << false << qint64(32767) << qint64(1);
        QTest::newRow("long at 1000000000") << true << qint64(1000000000) << qint64(1000000001);
        QTest::newRow("long above 1000000000") << true << qint64(1000000001) << qint64(1);
        QTest::newRow("long at its top") << true << qint64(std::numeric_limits<std::int32_t>::max()) << qint64(1);
    }
    void counters()
    {
        QFETCH(bool, isLong);
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        // The counters are changed in place through a reference, so the variable needs the exact
        // width the function takes; the rows carry 64-bit values to serve both widths.
        if (isLong) {
            auto c = static_cast<std::int32_t>(before);
            IncLongCounter(c);
            QCOMPARE(qint64(c), after);
        } else {
            auto c = static_cast<std::int16_t>(before);
            IncIntCounter(c);
            QCOMPARE(qint64(c), after);
        }
    }

    void updateStatusEventLog()
    {
        EngineFixture f;
        f.createQueue(3);
        const int i = f.engine.InputQ.GetFreeQSlot();
        QEntryType &e = f.entry(i);
        e.QUe.EventLog = QStringLiteral("10:15:00");
        // The clock starts at 10:15:30. This call appends time and word; the same word twelve
        // seconds later equals LastStatus and adds nothing, so the log goes straight on to UPDATE
        // at 10:15:42.
        UpdateStatusEventLog(f.engine, i, QStringLiteral("WAIT"));
        f.clock.advanceSeconds(12);
        UpdateStatusEventLog(f.engine, i, QStringLiteral("WAIT"));
        UpdateStatusEventLog(f.engine, i, QStringLiteral("UPDATE"));
        QCOMPARE(e.QUe.status, QStringLiteral("UPDATE"));
        QCOMPARE(e.QUe.EventLog, QStringLiteral("10:15:00 10:15:30 WAIT 10:15:42 UPDATE"));
        QCOMPARE(e.LastStatus, QStringLiteral("UPDATE"));
        QCOMPARE(e.StatusIn, 0); // the ring is not touched

        // kEntries is one past the last valid index. The error must not leave the function: it
        // ends as a log line with nothing before the bar, as no entry supplies a message id.
        UpdateStatusEventLog(f.engine, InputQueue::kEntries, QStringLiteral("WAIT")); // trapped, logged
        QCOMPARE(f.log(), QStringList{"|****** UpdateStatusEventLog: Windows reports Subscript out of range"});
    }

    void initialiseInputQueue_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<int>("queueSize"); // -2: refused
        QTest::newRow("three") << "3" << 3;
        QTest::newRow("blanks around") << " 5 " << 5;
        // -1 is accepted and creates a queue without entries. It leaves the same QueueSize as a
        // refusal, so only the return value and the log tell the two apart; hence -2 as the mark
        // for refused rows.
        QTest::newRow("no entries") << "-1" << -1;
        QTest::newRow("largest") << "301" << 301;
        QTest::newRow("too large") << "302" << -2;
        QTest::newRow("below -1") << "-2" << -2;
        QTest::newRow("missing") << "" << -2;
        QTest::newRow("not a number") << "fifty" << -2;
        QTest::newRow("not whole") << "3.5" << -2;
        QTest::newRow("far too large") << "70000" << -2;
    }
    void initialiseInputQueue()
    {
        QFETCH(QString, configured);
        QFETCH(int, queueSize);
        EngineFixture f;
        // The size is read during the call below, so it has to be configured first.
        f.db.setConfig(QStringLiteral("s01"), QStringLiteral("QUEUE_SIZE"), configured);
        const bool created = InitialiseInputQueue(f.engine);
        QCOMPARE(created, queueSize != -2);
        if (created) {
            QCOMPARE(f.engine.InputQ.QueueSize, queueSize);
            QCOMPARE(f.view.queSize, QStringLiteral("Input Queue Size = %1").arg(queueSize));
            QCOMPARE(f.log(), QStringList());
        } else {
            QCOMPARE(f.engine.InputQ.QueueSize, -1);
            QCOMPARE(f.log(), QStringList{QStringLiteral("|IIQ: QUEUE_SIZE \"%1\" is not a whole number from -1 to "
                                                         "301. The input queue is not created.")
                                              .arg(configured)});
        }
        // The first slot taken shows what was really created: 1 for a size above 0, 0 for size 0
        // where the cursor has nowhere else to go, and -1 with no entries.
        QCOMPARE(f.engine.InputQ.GetFreeQSlot(), queueSize >= 0 ? (queueSize == 0 ? 0 : 1) : -1);
    }

    // Until the queue is created, and after a refused QUEUE_SIZE, nothing can be queued.
    void nothingQueuedWithoutQueue()
    {
        EngineFixture f;
        MessageType m;
        m.MessId = 42;
        m.Created = f.engine.now();
        m.ComChannel = QStringLiteral("NEWMESS");
        QVERIFY(!AddInputQStatus(f.engine, f.text(m)));
        QString text = QStringLiteral("hello");
        QVERIFY(!StoreMessSocketData(f.engine, text, QStringLiteral("555")));
        QCOMPARE(AddInputQGroup(f.engine, 0), -1);
        // Id 0 is what a cleared message holds, so a search that looked at unused entries would
        // wrongly find one here.
        QCOMPARE(f.engine.InputQ.FindInQ(0), -1);

        // A working queue comes first this time: the refused size must take it out of use, not
        // leave the four-entry queue running.
        f.createQueue(4);
        f.db.setConfig(QStringLiteral("s01"), QStringLiteral("QUEUE_SIZE"), QStringLiteral("400"));
        QVERIFY(!InitialiseInputQueue(f.engine));
        QVERIFY(!AddInputQStatus(f.engine, f.text(m)));
        QVERIFY(f.log().contains(QStringLiteral("|AIQS: Unable to add new message. Q Full.")));
    }

    void recreatingDropsTheQueue()
    {
        EngineFixture f;
        f.createQueue(3);
        InputQueue &q = f.engine.InputQ;
        // Takes entries 1 and 2, which leaves the cursor at 2; creating the queue again has to
        // free both and put the cursor back to 0.
        takeSlots(q, 2);
        q.entry(1).QUe.MessId = 42;
        f.createQueue(3);
        QCOMPARE(q.FindInQ(42), -1);
        QCOMPARE(q.QCursor, 0);
        QVERIFY(q.entry(1).Empty);
    }

    void configWarningsAreLogged()
    {
        EngineFixture f;
        f.db.setConfig(QStringLiteral("s01"), QStringLiteral("QUEUE_SIZE"), QStringLiteral("3"));
        // A warning raised while reading does not make the read fail: the value is still used, and
        // the warning text goes to the log without a message id.
        f.db.addWarningOnRead(QStringLiteral("CFG: QUEUE_SIZE for s01 not unique"));
        QVERIFY(InitialiseInputQueue(f.engine));
        QCOMPARE(f.log(), QStringList{"|CFG: QUEUE_SIZE for s01 not unique"});
        QCOMPARE(GetConfigValue(f.engine, QStringLiteral("QUEUE_SIZE")), QStringLiteral("3"));
        QCOMPARE(GetConfigValue(f.engine, QStringLiteral("XML_PORT")), QString());
    }

    void logRepeatFilterUsesTheEntry()
    {
        EngineFixture f;
        f.createQueue(3);
        // The second call repeats the id and text held in the entry's LastLog and is dropped.
        // ClearQEntry empties LastLog, so the third call is written, making two lines in all.
        for (int n = 0; n < 2; ++n)
            f.systemLog.AddToSystemLog(2, QStringLiteral("42"), QStringLiteral("SWQC: same"));
        QCOMPARE(f.entry(2).LastLog, QStringLiteral("42 SWQC: same"));
        f.engine.InputQ.ClearQEntry(2); // a new message in the entry logs the line again
        f.systemLog.AddToSystemLog(2, QStringLiteral("42"), QStringLiteral("SWQC: same"));
        QCOMPARE(f.log().size(), 2);
    }

    void statusRing()
    {
        EngineFixture f;
        f.createQueue(3);
        const int i = f.engine.InputQ.GetFreeQSlot();
        QEntryType &e = f.entry(i);
        // The ring takes a repeated word both times, so StatusIn reaches 2, while the event log
        // filters repeats through LastStatus and shows PETACK once.
        AddStatus(f.engine, i, QStringLiteral("PETACK"));
        AddStatus(f.engine, i, QStringLiteral("PETACK"));
        QCOMPARE(e.QUe.EventLog, QStringLiteral(" 10:15:30 PETACK"));
        QCOMPARE(e.QUe.status, QStringLiteral("PETACK"));
        QCOMPARE((std::pair{e.StatusIn, e.StatusOut}), (std::pair<std::int16_t, std::int16_t>{2, 0}));
        QCOMPARE(e.StatusQ[1], QStringLiteral("PETACK"));

        // Clearing resets both indexes and LastStatus but leaves the message's own status alone.
        // With LastStatus empty, the same word counts as new and enters the event log again.
        ClearStatusQ(f.engine, i);
        QCOMPARE((std::pair{e.StatusIn, e.StatusOut}), (std::pair<std::int16_t, std::int16_t>{0, 0}));
        QCOMPARE(e.LastStatus, QString());
        QCOMPARE(e.QUe.status, QStringLiteral("PETACK"));
        AddStatus(f.engine, i, QStringLiteral("PETACK")); // recorded again after the clear
        QCOMPARE(e.QUe.EventLog, QStringLiteral(" 10:15:30 PETACK 10:15:30 PETACK"));
        QCOMPARE(e.StatusQ[0], QStringLiteral("PETACK"));

        // Slot 30 is the last of the ring. Setting both indexes there makes it empty, so one added
        // word tests the wrap: it lands in slot 30 and StatusIn returns to 0.
        e.StatusIn = e.StatusOut = 30;
        AddStatus(f.engine, i, QStringLiteral("SMSOK"));
        QCOMPARE(e.StatusQ[30], QStringLiteral("SMSOK"));
        QCOMPARE(e.StatusIn, 0);
        QCOMPARE(f.log(), QStringList());
    }

    // A 31st waiting word would make the ring read as empty; the oldest word gives way.
    void fullStatusRingKeepsTheNewest()
    {
        EngineFixture f;
        f.createQueue(3);
        const int i = f.engine.InputQ.GetFreeQSlot();
        QEntryType &e = f.entry(i);
        e.QUe.MessId = 42;
        // W1 to W30 fill slots 0 to 29. W31 goes into slot 30 and StatusIn wraps to 0, where
        // StatusOut stands; equal indexes mean empty, so StatusOut has to move on to 1, giving up
        // W1.
        for (int n = 1; n <= 31; ++n)
            AddStatus(f.engine, i, QStringLiteral("W%1").arg(n));
        QStringList waiting;
        // Reads the way a consumer would, from StatusOut up to but not including StatusIn, with
        // the wrap at the ring's end.
        for (int k = e.StatusOut; k != e.StatusIn; k = (k + 1) % QEntryType::kStatusSlots)
            waiting.append(e.StatusQ[static_cast<std::size_t>(k)]);
        QCOMPARE(waiting.size(), 30);
        QCOMPARE(waiting.first(), QStringLiteral("W2"));
        QCOMPARE(waiting.last(), QStringLiteral("W31"));
        QCOMPARE(f.log(), QStringList{"42|AS: Status queue full, oldest status W1 dropped"});
    }

    void extendWaitTimeout()
    {
        EngineFixture f;
        f.createQueue(5);
        struct Row {
            const char *port;
            const char *state;
            bool live;
        };
        // Rows 1, 2 and 3 each miss one condition: the state, the port, or being in use. Rows 0
        // and 4 meet all three, which also shows that the scan includes entry 0 and goes on after
        // a match.
        const Row rows[] = {{"s02", "WAIT", true},
                            {"s02", "UPDATE", true},
                            {"s03", "WAIT", true},
                            {"s02", "WAIT", false},
                            {"s02", "WAIT", true}};
        for (int i = 0; i < 5; ++i) {
            f.entry(i).Port = QString::fromLatin1(rows[i].port);
            f.entry(i).QControl = QString::fromLatin1(rows[i].state);
            f.entry(i).Empty = !rows[i].live;
            f.entry(i).RespDeadline = 1.0;
        }
        ExtendWaitTimeout(f.engine, QStringLiteral("s02"));
        // The new deadline counts from the present time and replaces the old one; it is not added
        // to the 1.0 stored before.
        const double extended = f.engine.now() + oledate::kOneMinute;
        QList<double> deadlines;
        for (int i = 0; i < 5; ++i)
            deadlines.append(f.entry(i).RespDeadline);
        QCOMPARE(deadlines, (QList<double>{extended, 1.0, 1.0, 1.0, extended}));
    }
};

// No window system is needed to run this. The class is declared in a .cpp file, so the generated
// moc code has to be included after it.
QTEST_GUILESS_MAIN(TestInputQueue)
#include "tst_inputqueue.moc"
