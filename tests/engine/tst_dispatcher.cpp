/*
 * Checks what one text from a client does to the input queue, the database calls, the hub and the
 * status label. A message is filled in, packed into text by the fixture and handed to
 * AddInputQStatus, where its ComChannel word picks the action. The call returns true when a
 * NEWMESS was put into the queue, an expired one included, and false for the other words and for a
 * full queue. The clock moves when a test advances it, so ages and stamps come out exact. Tests
 * build a fixture of their own, so nothing carries over between them.
 */
#include "engine/Dispatcher.h"
#include "engine/QueueStore.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"
#include "tests/support/EngineFixture.h"

#include <QTest>

using namespace zax;

namespace {

// A message as a client sends it: id 42 from s02, created now.
MessageType received(const EngineFixture &f, const QString &word, std::int32_t id = 42)
{
    // Created is read from the clock when this runs, so a test that advances the clock afterwards
    // ages the message by that amount. The word goes into ComChannel, while status stays PETACK
    // whatever the word, which lets a test tell the two apart.
    MessageType m;
    m.MessId = id;
    m.Created = f.engine.now();
    m.source = QStringLiteral("s02");
    m.destination = QStringLiteral("NETA");
    m.Priority = 2;
    m.status = QStringLiteral("PETACK");
    m.Number = QStringLiteral("555");
    m.Message = QStringLiteral("Call base");
    m.Machine = QStringLiteral("DESK7");
    m.InterfaceAddress = QStringLiteral("10.0.0.5:8000");
    m.ComChannel = word;
    return m;
}

// A snapshot of every entry in use, to show that a text changed none.
QStringList queueState(EngineFixture &f)
{
    QStringList rows;
    // The bound is inclusive because a queue of size n holds n + 1 entries, 0 to n: createQueue(3)
    // gives four rows here.
    for (int i = 0; i <= f.engine.InputQ.QueueSize; ++i) {
        const QEntryType &e = f.entry(i);
        // Empty, QControl, the packed message, StatusIn and RespDeadline make up the snapshot. The
        // two strings go into one arg call, which fills %2 and %3 together, so a percent sign in
        // the first is not taken for the place of the second.
        rows.append(QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(e.Empty)
                        .arg(e.QControl, e.QUe.ConCatMe(f.engine.formats))
                        .arg(e.StatusIn)
                        .arg(e.RespDeadline));
    }
    return rows;
}

} // namespace

// Qt Test pairs a slot with its rows by name: clientWords runs once for each row of
// clientWords_data. Rename the two together, or the test runs without its data and QFETCH fails.
class TestDispatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Words that touch no queue entry.
    void clientWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("calls");
        // Log lines read "id|text"; a line that belongs to no message has nothing before the bar,
        // as in the UNAVAIL and READY rows.
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("WATCHDOG") << "WATCHDOG"
                                  << "WATCHDOG s02" << QStringList{"UpdateWatchdog(s02)"} << QStringList{};
        QTest::newRow("UNAVAIL") << "UNAVAIL"
                                 << "CLIENT UNAVAIL s02"
                                 << QStringList{"SetClientAvailability(s02,0)", "UpdateCurrentNetwork(s02,UNAVAIL)"}
                                 << QStringList{"|AIQS: Client Unavailable s02"};
        // READY undoes what UNAVAIL did: availability goes from 0 back to 1, and an empty name
        // replaces UNAVAIL as the client's current network.
        QTest::newRow("READY") << "READY"
                               << "CLIENT READY s02"
                               << QStringList{"SetClientAvailability(s02,1)", "UpdateCurrentNetwork(s02,)"}
                               << QStringList{"|AIQS: Client Available s02"};
        QTest::newRow("DONE") << "DONE"
                              << "MESSAGE DONE 42" << QStringList{} << QStringList{};
        // Words are matched by exact case, so newmess ends up with the unknown words and queues
        // nothing.
        QTest::newRow("lower case newmess") << "newmess"
                                            << "No message" << QStringList{} << QStringList{};
        QTest::newRow("unknown word") << "HELLO"
                                      << "No message" << QStringList{} << QStringList{};
        QTest::newRow("no word") << ""
                                 << "No message" << QStringList{} << QStringList{};
    }
    void clientWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, label);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, logged);
        EngineFixture f;
        f.createQueue(3);
        const QStringList before = queueState(f);
        QVERIFY(!AddInputQStatus(f.engine, f.text(received(f, word))));
        QCOMPARE(f.view.comchannelState, label);
        // The lists are compared in order, so availability must be set before the current network.
        QCOMPARE(f.db.calls, calls);
        QCOMPARE(f.log(), logged);
        QCOMPARE(queueState(f), before);
        QVERIFY(f.hub.sent.isEmpty());
        QVERIFY(f.listedEntries().isEmpty());
    }

    void newMessage()
    {
        EngineFixture f;
        f.createQueue(3);
        f.clock.advanceSeconds(5);
        const MessageType m = received(f, QStringLiteral("NEWMESS"));
        // The message is 20 s old on arrival. The clock started at 10:15:30, and 5 s plus 20 s
        // gives the 10:15:55 in the event log: the stamp is the time of receipt, not Created.
        f.clock.advanceSeconds(20);
        QVERIFY(AddInputQStatus(f.engine, f.text(m)));

        // The first message of a new queue goes into entry 1; entry 0 is used later, as
        // newMessageQueueFull shows.
        const QEntryType &e = f.entry(1);
        MessageType expected = m;
        expected.status = QStringLiteral("INPUTQ");
        expected.EventLog = QStringLiteral(" 10:15:55 INPUTQ");
        QCOMPARE(e.QUe, expected);
        QVERIFY(!e.Empty);
        QCOMPARE(e.QControl, QStringLiteral("GROUPCHECK"));
        QCOMPARE(e.PortClass, QStringLiteral("INPUTQ"));
        // "xxx" is what Port holds while the entry has no port.
        QCOMPARE(e.Port.text(), QStringLiteral("xxx"));
        // TIQ is a span in days, so dividing by one second's share of a day gives seconds;
        // rounding absorbs the floating-point remainder.
        QCOMPARE(qRound(e.TIQ / oledate::kOneSecond), 20);
        QCOMPARE(f.view.comchannelState, QStringLiteral("NEW MESSAGE 42"));
        QCOMPARE(f.db.calls, QStringList{"UpdateActivity(s02)"});
        QCOMPARE(f.listedEntries(), QList<int>{1});
        QCOMPARE(f.log(), QStringList{"42|AIQS: New message 42 DESK7 10.0.0.5:8000"});
        QCOMPARE(e.LastLog, QStringLiteral("42 AIQS: New message 42 DESK7 10.0.0.5:8000")); // logged for entry 1
    }

    void newMessageExpiry_data()
    {
        QTest::addColumn<int>("expirySeconds");
        QTest::addColumn<int>("ageMs");
        QTest::addColumn<bool>("expired");
        QTest::newRow("fresh") << 600 << 30000 << false;
        // The limit itself is still in time: with 600 s, an age of 600000 ms is kept and 600001 ms
        // is expired.
        QTest::newRow("exactly the expiry") << 600 << 600000 << false;
        QTest::newRow("a moment older") << 600 << 600001 << true;
        // An expiry of 0 does not switch the check off: a message that arrives in the instant of
        // its creation passes, one a second old does not.
        QTest::newRow("expiry 0, exactly now") << 0 << 0 << false;
        QTest::newRow("expiry 0, one second") << 0 << 1000 << true;
    }
    void newMessageExpiry()
    {
        QFETCH(int, expirySeconds);
        QFETCH(int, ageMs);
        QFETCH(bool, expired);
        EngineFixture f;
        f.createQueue(3);
        f.engine.vars.MessExpiry = expirySeconds * oledate::kOneSecond;
        const MessageType m = received(f, QStringLiteral("NEWMESS"));
        f.clock.advanceMSecs(ageMs);
        // An expired message is accepted too. It takes an entry in GROUPCHECK like a fresh one and
        // differs in its status, MESSEXP, and in a Finished time that is already set; a fresh one
        // has Finished at 0.
        QVERIFY(AddInputQStatus(f.engine, f.text(m)));
        const QEntryType &e = f.entry(1);
        QCOMPARE(e.QControl, QStringLiteral("GROUPCHECK"));
        QCOMPARE(f.listedEntries(), QList<int>{1});
        QCOMPARE(e.QUe.status, expired ? QStringLiteral("MESSEXP") : QStringLiteral("INPUTQ"));
        QCOMPARE(e.QUe.Finished, expired ? f.engine.now() : 0.0);
        QCOMPARE(f.log().first(), expired ? QStringLiteral("42|AIQS: New message Expirey time exceeded message deleted")
                                          : QStringLiteral("42|AIQS: New message 42 DESK7 10.0.0.5:8000"));
    }

    void newMessageQueueFull()
    {
        EngineFixture f;
        // Size 1 means two entries, so ids 1 and 2 fill the queue and id 3 finds no room.
        f.createQueue(1);
        QVERIFY(AddInputQStatus(f.engine, f.text(received(f, QStringLiteral("NEWMESS"), 1))));
        QVERIFY(AddInputQStatus(f.engine, f.text(received(f, QStringLiteral("NEWMESS"), 2))));
        const QStringList before = queueState(f);
        // Clearing the recorders leaves just the third message's effects to be compared below.
        f.db.calls.clear();
        f.clearLog();
        QVERIFY(!AddInputQStatus(f.engine, f.text(received(f, QStringLiteral("NEWMESS"), 3))));
        QCOMPARE(f.log(), QStringList{"|AIQS: Unable to add new message. Q Full."});
        // A refused message does not count as activity of its client: UpdateActivity is not
        // called.
        QCOMPARE(f.db.calls, QStringList());
        // The first message took entry 1 and the second entry 0, so the lowest free index is not
        // what decides the order of filling.
        QCOMPARE(f.listedEntries(), (QList<int>{1, 0}));
        QCOMPARE(queueState(f), before);
    }

    void updateNotQueuedSendsDelete()
    {
        EngineFixture f;
        f.createQueue(3);
        MessageType m = received(f, QStringLiteral("UPDATE"), 77);
        QVERIFY(!AddInputQStatus(f.engine, f.text(m)));
        QCOMPARE(f.view.comchannelState, QStringLiteral("UPDATE 77"));
        QCOMPARE(f.log(), QStringList{"77|AIQS: Not in Q, and not a new message so send DELETE command."});
        // The answer goes to the client that reported and carries its own message back with
        // ComChannel changed to DELETE; m is altered the same way to build the expected text.
        QCOMPARE(f.hub.sent.size(), 1);
        QCOMPARE(f.hub.sent[0].target, QStringLiteral("s02"));
        m.ComChannel = QStringLiteral("DELETE");
        QCOMPARE(f.hub.sent[0].Message, f.text(m));
        QCOMPARE(f.engine.InputQ.FindInQ(77), -1);

        f.hub.accept = false; // a refused send changes nothing further
        QVERIFY(!AddInputQStatus(f.engine, f.text(received(f, QStringLiteral("UPDATE"), 77))));
        // OutgoingPkts counts accepted packets: the first DELETE made it 1 and the refused one
        // leaves it there.
        QCOMPARE(f.engine.InputQ.OutgoingPkts, 1);
    }

    void updateQueuedEntry_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("stateAfter");
        QTest::newRow("WAIT") << "WAIT" << true << "UPDATE";
        QTest::newRow("UPDATE") << "UPDATE" << true << "UPDATE";
        // Finished, or told to be deleted: the report is kept, the message is not taken back.
        QTest::newRow("WAITDONE") << "WAITDONE" << true << "WAITDONE";
        QTest::newRow("DONE") << "DONE" << true << "DONE";
        QTest::newRow("WAITDELETE") << "WAITDELETE" << false << "WAITDELETE";
    }
    void updateQueuedEntry()
    {
        QFETCH(QString, state);
        QFETCH(bool, queued);
        QFETCH(QString, stateAfter);
        EngineFixture f;
        f.createQueue(4);
        // Two entries for id 42 (the lower one is meant) and another of the same client waiting.
        for (int i : {1, 2, 3}) {
            // Entries 1 and 2 carry id 42 and entry 3 carries id 50, with s02 as their common
            // port. Entry 1 then takes the state under test, while the other two stay in WAIT.
            f.entry(i).Empty = false;
            f.entry(i).Port = QStringLiteral("s02");
            f.entry(i).QControl = QStringLiteral("WAIT");
            f.entry(i).QUe.MessId = i == 3 ? 50 : 42;
            f.entry(i).QUe.Created = f.engine.now();
        }
        f.entry(1).QControl = state;
        f.clock.advanceSeconds(30);
        MessageType report = received(f, QStringLiteral("UPDATE"));
        report.status = QStringLiteral("PETACK");
        report.Message = QStringLiteral("not copied");
        QVERIFY(!AddInputQStatus(f.engine, f.text(report)));

        const QEntryType &e = f.entry(1);
        QCOMPARE(f.view.comchannelState, QStringLiteral("UPDATE 42"));
        QVERIFY(f.hub.sent.isEmpty());
        // The report goes to one entry, so the second one with the same id gets no status word.
        QCOMPARE(f.entry(2).StatusIn, 0);
        QCOMPARE(e.QControl, stateAfter);
        if (queued) {
            QCOMPARE(e.StatusQ[0], QStringLiteral("PETACK"));
            QCOMPARE(e.StatusIn, 1);
            QCOMPARE(e.QUe.status, QStringLiteral("PETACK"));
            // The entry was set up without a text, so an empty Message here shows that the report
            // hands over its status and not its content.
            QCOMPARE(e.QUe.Message, QString());
            QCOMPARE(qRound(e.TIQ / oledate::kOneSecond), 30);
            // An accepted report gives the client's other waiting entries a fresh minute,
            // whichever message it was about: entry 3 has id 50 and still gets the new deadline.
            QCOMPARE(f.entry(2).RespDeadline, f.engine.now() + oledate::kOneMinute);
            QCOMPARE(f.entry(3).RespDeadline, f.engine.now() + oledate::kOneMinute);
            QCOMPARE(f.log(), QStringList());
        } else {
            // An entry waiting for its DELETE takes nothing from the report: no word goes on its
            // ring, and entry 2 gets no new deadline.
            QCOMPARE(e.StatusIn, 0);
            QCOMPARE(f.entry(2).RespDeadline, 0.0);
            QCOMPARE(f.log(), QStringList{"42|AIQS: WAITING FOR DELETE so ignore."});
        }
    }

    void messageDeleted()
    {
        EngineFixture f;
        f.createQueue(3);
        f.entry(2).Empty = false;
        f.entry(2).QUe.MessId = 42;
        QVERIFY(!AddInputQStatus(f.engine, f.text(received(f, QStringLiteral("MESSDELETED")))));
        QCOMPARE(f.view.comchannelState, QStringLiteral("MESSAGE DELETED 42"));
        // The ring gets the word MESSDELETED itself; the PETACK in the message's own status is not
        // used.
        QCOMPARE(f.entry(2).StatusQ[0], QStringLiteral("MESSDELETED"));
        QCOMPARE(f.entry(2).QUe.status, QStringLiteral("MESSDELETED"));
        QCOMPARE(f.entry(2).QControl, QStringLiteral("NULL")); // the state is left to the pass

        QVERIFY(!AddInputQStatus(f.engine, f.text(received(f, QStringLiteral("MESSDELETED"), 43))));
        QCOMPARE(f.log(), QStringList{"43|AIQS: Message 43 not in Q, DELETE not applicable ignoring acknowledgement."});
    }

    void deleteCommand()
    {
        EngineFixture f;
        f.createQueue(3);
        QVERIFY(AddInputQStatus(f.engine, f.text(received(f, QStringLiteral("NEWMESS")))));
        QEntryType &e = f.entry(1);
        e.Port = QStringLiteral("s03");
        e.RespDeadline = 5.0;
        e.StatusIn = 4;
        // DELETE empties the entry at once and sends nothing to the hub, unlike an UPDATE for an
        // unknown id, which is answered with a packet.
        QVERIFY(!AddInputQStatus(f.engine, f.text(received(f, QStringLiteral("DELETE")))));
        QCOMPARE(f.view.comchannelState, QStringLiteral("DELETE 42"));
        QVERIFY(e.Empty);
        QVERIFY(f.hub.sent.isEmpty());

        f.createQueue(0); // the next message gets the same entry, from cleared fields
        QVERIFY(AddInputQStatus(f.engine, f.text(received(f, QStringLiteral("NEWMESS"), 9))));
        QCOMPARE(f.entry(0).Port.text(), QStringLiteral("xxx"));
        QCOMPARE((std::tuple{f.entry(0).StatusIn, f.entry(0).RespDeadline}),
                 (std::tuple<std::int16_t, double>{0, 0.0}));

        f.clearLog();
        // An unknown id must leave the other message alone: entry 0, which holds id 9, is still in
        // use afterwards.
        QVERIFY(!AddInputQStatus(f.engine, f.text(received(f, QStringLiteral("DELETE"), 43))));
        QCOMPARE(f.log(), QStringList{"43|AIQS: Message 43 not in Q, DELETE not applicable ignoring command."});
        QVERIFY(!f.entry(0).Empty);
    }

    void unreadableTextChangesNothing_data()
    {
        QTest::addColumn<QString>("text");
        // Both malformed rows end in a valid NEWMESS, so it is the bad id or the bad date that
        // stops them.
        QTest::newRow("id not a number") << "x42|17/12/2026 10:15:30|s02|NETA|1|||||||||||||NEWMESS";
        QTest::newRow("date unreadable") << "42|yesterday|s02|NETA|1|||||||||||||NEWMESS";
        QTest::newRow("empty") << "";
    }
    void unreadableTextChangesNothing()
    {
        QFETCH(QString, text);
        EngineFixture f;
        f.createQueue(3);
        const QStringList before = queueState(f);
        // The error must come before anything is changed: the entries, the label, the cursor and
        // the database calls are compared with their state before the call.
        QVERIFY_THROWS_EXCEPTION(ZaxError, AddInputQStatus(f.engine, text));
        QCOMPARE(queueState(f), before);
        QCOMPARE(f.view.comchannelState, QStringLiteral("No message"));
        QCOMPARE(f.engine.InputQ.QCursor, 0);
        QVERIFY(f.db.calls.isEmpty());
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
