/*
 * Checks how queue entries are taken off a port: moved back for another delivery, ended with a
 * DELETE, counted when asking whether the port is idle, or given more time. Each test builds a
 * fixture of its own, so no state passes between tests. It calls the engine functions directly,
 * without a routing pass, and then compares the entry's fields, the packets recorded in hub.sent
 * and the log lines.
 */
#include "engine/Reassignment.h"
#include "engine/StatusRing.h"
#include "platform/OleDate.h"
#include "tests/support/EngineFixture.h"

#include <QTest>

using namespace zax;

namespace {

// Port p01 holds entries for NETA in every state that a reassignment meets, and one for NETB.
struct PortFixture : EngineFixture {
    // The order matters: position k becomes queue entry k + 1 with id 41 + k, and the tests pick
    // entries by that number. Entries 1 and 2 can be reassigned, 3 to 5 must be left alone.
    static inline const QStringList kStates{"UPDATE", "WAIT", "WAITDELETE", "WAITDONE", "DONE"};

    PortFixture()
    {
        createQueue(8);
        for (int k = 0; k < kStates.size(); ++k) {
            QEntryType &e = placeLiveEntry(engine, k + 1, kStates[k], 41 + k);
            e.RespDeadline = engine.now() + oledate::kOneMinute;
            e.DStatus = QStringLiteral("PETACK");
            AddStatus(engine, k + 1, QStringLiteral("PETSTX"));
        }
        // Number 6 stays unused. This entry gets no deadline, which extendPortTimeouts() relies
        // on, and the same status word as the others, so a reassignment that ignored the network
        // would show in it.
        placeLiveEntry(engine, 7, QStringLiteral("UPDATE"), 47, QStringLiteral("p01"), QStringLiteral("NETB"));
        AddStatus(engine, 7, QStringLiteral("PETSTX"));
        clearLog();
    }
};

} // namespace

class TestReassignment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reassignment_data()
    {
        QTest::addColumn<bool>("toBackup");
        QTest::newRow("RAMP") << false;
        QTest::newRow("RAMBUP") << true;
    }
    // Only the messages the client still holds for the network are taken back: not those it was
    // told to delete, nor delivered or finished ones.
    void reassignment()
    {
        QFETCH(bool, toBackup);
        PortFixture f;
        if (toBackup)
            ReAllocateMessBackUpPort(f.engine, QStringLiteral("p01"), QStringLiteral("NETA"));
        else
            ReAllocateMessPort(f.engine, QStringLiteral("p01"), QStringLiteral("NETA"));

        for (int i : {1, 2}) {
            const QEntryType &e = f.entry(i);
            QCOMPARE(e.QControl, toBackup ? QStringLiteral("WAITBACKUP") : PortFixture::kStates[i - 1]);
            QCOMPARE(e.QUe.status, QStringLiteral("WAIT4PORT"));
            QCOMPARE(e.QUe.ComChannel, QStringLiteral("NEWMESS"));
            QCOMPARE(e.RespDeadline, 0.0);
            // The ring held one word before the call as well, so the count alone proves nothing;
            // slot 0 shows that the old "PETSTX" was dropped and the ring started again.
            QCOMPARE(e.StatusIn, 1);
            QCOMPARE(e.StatusOut, 0);
            QCOMPARE(e.StatusQ[0], QStringLiteral("WAIT4PORT"));
            QCOMPARE(e.Port.text(), QStringLiteral("p01"));
            QCOMPARE(e.Attempts, toBackup ? 1 : 0);
        }
        for (int i : {3, 4, 5, 7}) {
            QCOMPARE(f.entry(i).QUe.status, QStringLiteral("PETSTX"));
            QCOMPARE(f.entry(i).StatusIn, 1);
        }
        QCOMPARE(f.entry(4).QControl, QStringLiteral("WAITDONE"));
        QCOMPARE(f.entry(5).QControl, QStringLiteral("DONE"));

        const QString tag = toBackup ? QStringLiteral("RAMBUP") : QStringLiteral("RAMP");
        QStringList expected;
        for (int i : {1, 2}) {
            // In the backup case each entry logs its DELETE before its reassignment, so the ids
            // run 41, 41, 42, 42.
            if (toBackup)
                expected << QStringLiteral("%1|SDRC: Sending a DELETE to client. Ready for reassignment").arg(40 + i);
            expected << QStringLiteral("%1|[%2] %3: Message reassigned to input Queue. Failed to deliver on port p01")
                            .arg(40 + i)
                            .arg(i)
                            .arg(tag);
        }
        QCOMPARE(f.log(), expected);
        QCOMPARE(f.hub.sent.size(), toBackup ? 2 : 0);
        for (const CommType &p : f.hub.sent) {
            QCOMPARE(p.target, QStringLiteral("p01"));
            // Fields count from 0, so this takes everything from the eighteenth field to the end;
            // equality also shows that nothing follows the word.
            QCOMPARE(p.Message.section(QLatin1Char('|'), 17), QStringLiteral("DELETE"));
        }
    }

    void deleteWithoutPort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("xxx") << "xxx";
        QTest::newRow("blank") << "";
    }
    // With no port there is no client to acknowledge a DELETE, so both functions finish the entry
    // at once instead of leaving it in a waiting state.
    void deleteWithoutPort()
    {
        QFETCH(QString, port);
        for (bool reassign : {false, true}) {
            EngineFixture f;
            f.createQueue(3);
            placeLiveEntry(f.engine, 1, QStringLiteral("WAIT"), 42, port);
            if (reassign)
                SendDeleteReassignClient(f.engine, 1);
            else
                SendDeleteClient(f.engine, 1);
            QCOMPARE(f.entry(1).QControl, QStringLiteral("DONE"));
            QCOMPARE(f.entry(1).DStatus, QStringLiteral("QUEDELETE"));
            QVERIFY(f.hub.sent.isEmpty());
            QVERIFY(f.log().isEmpty());
        }
    }

    void deleteToPort()
    {
        EngineFixture f;
        f.createQueue(3);
        placeLiveEntry(f.engine, 1, QStringLiteral("UPDATE"), 42);
        f.hub.accept = false; // logged and waited for all the same
        SendDeleteClient(f.engine, 1);
        QCOMPARE(f.entry(1).QControl, QStringLiteral("WAITDONE"));
        QCOMPARE(f.entry(1).NextAction, f.engine.now() + 10 * oledate::kOneSecond);
        QCOMPARE(f.entry(1).QUe.ComChannel, QStringLiteral("DELETE"));
        QCOMPARE(f.hub.sent.size(), 1);
        QCOMPARE(f.hub.sent[0].Message, f.text(f.entry(1).QUe));
        QCOMPARE(f.log(), QStringList{"42| SDC: Send a DELETE to client. Message terminated"});
    }

    void portNetIdle()
    {
        PortFixture f;
        QVERIFY(!PortNetIdle(f.engine, QStringLiteral("p01"), QStringLiteral("NETA")));
        for (int i : {1, 2, 4, 5})
            f.engine.InputQ.ClearQEntry(i);
        QVERIFY(PortNetIdle(f.engine, QStringLiteral("p01"), QStringLiteral("NETA"))); // only "WAITDELETE" left
        // NETB still has entry 7 in "UPDATE" on p01, while p02 has no entries, which counts as
        // idle.
        QVERIFY(!PortNetIdle(f.engine, QStringLiteral("p01"), QStringLiteral("NETB")));
        QVERIFY(PortNetIdle(f.engine, QStringLiteral("p02"), QStringLiteral("NETB")));
    }

    void extendPortTimeouts()
    {
        PortFixture f;
        // Without this step the old and new deadlines would be equal and the test would pass with
        // nothing extended; here they move from start + 60 s to start + 90 s.
        f.clock.advanceSeconds(30);
        ExtendPortTimeouts(f.engine, QStringLiteral("p01"));
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(f.entry(i).RespDeadline, f.engine.now() + oledate::kOneMinute);
        QCOMPARE(f.entry(7).RespDeadline, 0.0); // had none, keeps none
    }
};

QTEST_GUILESS_MAIN(TestReassignment)
#include "tst_reassignment.moc"
