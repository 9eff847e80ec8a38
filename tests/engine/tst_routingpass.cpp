#include "engine/Dispatcher.h"
#include "engine/EntrySteps.h"
#include "engine/QueueStore.h"
#include "engine/RoutingPass.h"
#include "engine/StatusRing.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"
#include "tests/support/EngineFixture.h"

#include <QTest>
#include <QTimer>

using namespace zax;

namespace {

// A client's text about message `id`.
QString clientText(const EngineFixture &f, const QString &word, std::int32_t id, const QString &status = QString())
{
    MessageType m;
    m.MessId = id;
    m.Created = f.engine.now();
    m.source = QStringLiteral("p01");
    m.Number = QStringLiteral("555");
    m.status = status;
    m.ComChannel = word;
    return f.text(m);
}

// A clock over another that fails at the one reading it is told to.
class FlakyClock final : public Clock {
public:
    explicit FlakyClock(const Clock &clock) : clock_(clock) {}
    QDateTime now() const override
    {
        if (++reads == failingRead)
            throw ZaxError(QStringLiteral("The clock could not be read"));
        return clock_.now();
    }
    mutable int reads = 0;
    int failingRead = 0; // counted from 1; 0: none fails

private:
    const Clock &clock_;
};

} // namespace

class TestRoutingPass : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A pass reads each network and number once for all its entries; the next pass reads
    // them afresh, so a change made between passes is seen.
    void passReadsEachRecordOnce()
    {
        EngineFixture f;
        f.createQueue(10);
        f.routing.addUser(QStringLiteral("0000555"), QStringLiteral("NETA"));
        f.routing.addNetwork(QStringLiteral("NETA"), QStringLiteral("PAGERS"));
        for (int id = 42; id < 46; ++id)
            QVERIFY(AddInputQStatus(f.engine, clientText(f, QStringLiteral("NEWMESS"), id)));
        UpdateSwitch(f.engine);
        QCOMPARE(f.routing.calls.count(QStringLiteral("GetPortClassFNetwork(NETA)")), 1);
        QCOMPARE(f.routing.calls.count(QStringLiteral("GetUserNetwork(0000555)")), 1);
        QCOMPARE(f.routing.calls.count(QStringLiteral("GetPortClassTimes(PAGERS)")), 1);

        f.routing.calls.clear();
        f.clock.advanceSeconds(1);
        UpdateSwitch(f.engine);
        QCOMPARE(f.routing.calls.count(QStringLiteral("GetPortClassFNetwork(NETA)")), 1);
        // Outside a pass nothing is kept.
        QVERIFY(!f.engine.passLookups.active);
        QVERIFY(f.engine.passLookups.networks.isEmpty());
    }

    // One pass resolves a new message and gives it a port; the next sends it.
    void passRunsResolutionBeforeTheEntrySteps()
    {
        EngineFixture f;
        f.createQueue(5);
        f.routing.addUser(QStringLiteral("0000555"), QStringLiteral("NETA"));
        f.routing.addNetwork(QStringLiteral("NETA"), QStringLiteral("PAGERS"));
        f.routing.addPortsAnswer(QStringLiteral("PAGERS"), QStringLiteral("NETA"), {QStringLiteral("p01")});
        QVERIFY(AddInputQStatus(f.engine, clientText(f, QStringLiteral("NEWMESS"), 42)));
        const int i = f.engine.InputQ.FindInQ(42);
        f.clock.advanceSeconds(3);

        UpdateSwitch(f.engine);
        QCOMPARE(qRound(f.entry(i).TIQ / oledate::kOneSecond), 3);
        QCOMPARE(f.entry(i).QControl, QStringLiteral("OUTQ"));
        QCOMPARE(f.entry(i).Port.text(), QStringLiteral("p01"));
        QVERIFY(f.hub.sent.isEmpty());
        QCOMPARE(f.view.inQSize, QStringLiteral("1"));

        UpdateSwitch(f.engine);
        QCOMPARE(f.entry(i).QControl, QStringLiteral("WAIT"));
        QCOMPARE(f.hub.sent.size(), 1);
        QCOMPARE(f.hub.sent[0].target, QStringLiteral("p01"));
    }

    // Failing entries are logged with themselves; every other entry still gets all its steps.
    void failingEntriesDoNotStopThePass()
    {
        EngineFixture f;
        f.createQueue(5);
        QEntryType &update = placeLiveEntry(f.engine, 1, QStringLiteral("UPDATE"), 41);
        update.NextAction = f.engine.now() + oledate::kOneMinute;
        placeLiveEntry(f.engine, 2, QStringLiteral("GETPORT"), 42, QStringLiteral("xxx"), QStringLiteral("NETC"));
        placeLiveEntry(f.engine, 3, QStringLiteral("WAIT"), 43, QStringLiteral("p02"));
        placeLiveEntry(f.engine, 4, QStringLiteral("OUTQ"), 44, QStringLiteral("p03"));
        f.delivery.failCalls << QStringLiteral("CheckClientAvailability(p01)");
        f.routing.failCalls << QStringLiteral("GetPortClassFNetwork(NETC)");
        f.entry(3).QUe.Created -= 601 * oledate::kOneSecond; // expired

        UpdateSwitch(f.engine);
        QCOMPARE(
            f.log(),
            (QStringList{"41|****** SwitchOnQControl: CheckClientResponse Error: Windows reports Connection lost",
                         "42|****** CheckIndependentStates: x is 2 error exit is 1 Windows reports Connection lost",
                         "43| SDC: Send a DELETE to client. Message terminated",
                         "43|SWQC: Message 43 has Q SYSTEM EXPIREY. Send delete to client",
                         "44| CIS: Message sent to client. [p03]  Attempts [1]"}));
        QVERIFY(f.entry(3).Empty); // expired and completed in the same pass
        QCOMPARE(f.delivery.archived.size(), 1);
        QCOMPARE(f.entry(4).QControl, QStringLiteral("WAIT"));
        QCOMPARE(f.view.inQSize, QStringLiteral("4"));
        QCOMPARE(f.entry(1).QControl, QStringLiteral("UPDATE")); // met again next pass
    }

    // A step's failure for one entry is logged with that entry (its index and id): the log's
    // repeat filter then writes a failure that repeats pass after pass once per entry.
    void anEntryFailureIsLoggedWithItsEntry()
    {
        EngineFixture f;
        f.createQueue(5);
        placeLiveEntry(f.engine, 2, QStringLiteral("GETPORT"), 42, QStringLiteral("xxx"), QStringLiteral("NETC"));
        placeLiveEntry(f.engine, 3, QStringLiteral("GETPORT"), 43, QStringLiteral("xxx"), QStringLiteral("NETC"));
        f.routing.failCalls << QStringLiteral("GetPortClassFNetwork(NETC)");
        for (int pass = 0; pass < 3; ++pass) {
            UpdateSwitch(f.engine);
            f.clock.advanceSeconds(1);
        }
        QCOMPARE(
            f.log(),
            (QStringList{"42|****** CheckIndependentStates: x is 2 error exit is 1 Windows reports Connection lost",
                         "43|****** CheckIndependentStates: x is 3 error exit is 1 Windows reports Connection lost"}));
    }

    // The time-in-queue update that fails for one entry is logged with that entry; the
    // entries after it are still updated.
    void aFailingTimeInQueueUpdateSparesTheOthers()
    {
        EngineFixture f;
        FlakyClock clock(f.clock);
        EngineContext engine{clock,       RegionalFormats(),
                             f.systemLog, EngineGateways{f.db, f.db, f.db, f.routing, f.delivery, f.delivery},
                             f.hub,       f.view,
                             f.delivery};
        engine.vars.OwnDeviceId = QStringLiteral("s01");
        f.db.setConfig(QStringLiteral("s01"), QStringLiteral("QUEUE_SIZE"), QStringLiteral("5"));
        QVERIFY(InitialiseInputQueue(engine));
        for (int i : {1, 2, 3})
            placeLiveEntry(engine, i, QStringLiteral("WAIT"), 40 + i);
        f.clearLog();
        f.clock.advanceSeconds(5);
        clock.failingRead = clock.reads + 2; // the second entry's

        UpdateTIQ(engine);
        QCOMPARE(qRound(engine.InputQ.entry(1).TIQ / oledate::kOneSecond), 5);
        QCOMPARE(engine.InputQ.entry(2).TIQ, 0.0);
        QCOMPARE(qRound(engine.InputQ.entry(3).TIQ / oledate::kOneSecond), 5);
        QCOMPARE(f.log(),
                 QStringList{"42|UpdateSwitch: gSWITCH.UpdateTIQ Error: Windows reports The clock could not be read"});
    }

    // A step of the pass that fails as a whole is logged, and the steps after it still run.
    void aFailingStepDoesNotStopTheLaterOnes()
    {
        EngineFixture f;
        f.createQueue(5);
        f.routing.addUser(QStringLiteral("0000555"), QStringLiteral("NETA"));
        f.routing.addNetwork(QStringLiteral("NETA"), QStringLiteral("PAGERS"));
        placeLiveEntry(f.engine, 1, QStringLiteral("GROUPCHECK"), 41).PortClass = QStringLiteral("INPUTQ");
        placeLiveEntry(f.engine, 2, QStringLiteral("GETASSOCN"), 42, QStringLiteral("xxx"), QString()).PortClass =
            QStringLiteral("INPUTQ");
        placeLiveEntry(f.engine, 3, QStringLiteral("OUTQ"), 43, QStringLiteral("p03"));
        f.routing.failCalls << QStringLiteral("DatabaseReady()"); // the group step's first question

        UpdateSwitch(f.engine);
        QCOMPARE(f.log().filter(QStringLiteral("UpdateSwitch")),
                 QStringList{"|UpdateSwitch: CheckForGroups Error: Windows reports Connection lost"});
        QCOMPARE(f.entry(1).QControl, QStringLiteral("GROUPCHECK")); // met again next pass
        QCOMPARE(f.entry(2).QControl, QStringLiteral("GETPORT"));    // assigned its network
        QCOMPARE(f.entry(2).QUe.destination, QStringLiteral("NETA"));
        QCOMPARE(f.entry(3).QControl, QStringLiteral("WAIT")); // sent
        QCOMPARE(f.hub.sent.size(), 1);
        QCOMPARE(f.hub.sent[0].target, QStringLiteral("p03"));
        QCOMPARE(f.view.inQSize, QStringLiteral("3"));
    }

    // The queue view refresh lets the dispatcher run in the middle of the pass: the pass works
    // on the queue as the dispatcher left it, and a pass asked for meanwhile does not start.
    void dispatcherRunsInsideThePass()
    {
        EngineFixture f;
        f.createQueue(5);
        QEntryType &first = placeLiveEntry(f.engine, 1, QStringLiteral("UPDATE"), 41);
        first.NextAction = f.engine.now() + oledate::kOneMinute;
        first.RespDeadline = f.engine.now() + oledate::kOneMinute;
        AddStatus(f.engine, 1, QStringLiteral("SMSACK"));
        QEntryType &second = placeLiveEntry(f.engine, 2, QStringLiteral("OUTQ"), 42, QStringLiteral("p02"));

        bool ran = false;
        f.view.onRefresh = [&] {
            if (ran)
                return;
            QTimer::singleShot(0, [&] {
                ran = true;
                // A late failure report for the delivered message, and the source withdraws
                // the message the pass has not reached yet.
                AddInputQStatus(f.engine, clientText(f, QStringLiteral("UPDATE"), 41, QStringLiteral("SMSFAIL")));
                AddInputQStatus(f.engine, clientText(f, QStringLiteral("DELETE"), 42));
                UpdateSwitch(f.engine); // the queue timer firing inside the pass
            });
        };

        UpdateSwitch(f.engine);
        QVERIFY(ran);
        QCOMPARE(first.QControl, QStringLiteral("DONE"));
        QCOMPARE(first.StatusQ[1], QStringLiteral("SMSFAIL"));
        QVERIFY(second.Empty);
        QVERIFY(f.hub.sent.isEmpty()); // the withdrawn message was not sent
        QVERIFY(f.delivery.archived.isEmpty());
        QCOMPARE(f.view.inQSize, QStringLiteral("1"));

        UpdateSwitch(f.engine);
        QVERIFY(first.Empty);
        QCOMPARE(f.delivery.archived.size(), 1);
        QCOMPARE(f.delivery.archived[0].DStatus, QStringLiteral("SMSACK"));
        QVERIFY(f.hub.sent.isEmpty()); // delivered: never sent again
        QVERIFY(!f.engine.vars.RoutingPassRunning);
    }

    void statsLines()
    {
        EngineFixture f;
        f.createQueue(3);
        f.engine.vars.QLiveCount = 3;
        f.engine.vars.QMaxCount = 5;
        f.engine.InputQ.OutgoingPkts = 7;
        PortUse &use = f.engine.portUse;
        use.GetPortUse(QStringLiteral("s01"), QStringLiteral("PAGERS"));
        for (int k = 0; k < 12; ++k)
            use.IncPortUse(QStringLiteral("s01"), QStringLiteral("PAGERS"));
        use.GetPortUse(QStringLiteral("s02"), QStringLiteral("PAGERS"));

        DoStatsReport(f.engine, QStringLiteral("1234"));
        QCOMPARE(
            f.log(),
            (QStringList{"STATS|  DR: Mess In Q: 3  Max In Q: 5  Total Database Hits: 1234  Total Outgoing Pkts: 7",
                         "Message Count STATS|  s01 12; s02 0; "}));
        QCOMPARE(use.PortUseCount(QStringLiteral("s01")), 0);

        // Called every 2 s for 25 hours: one line an hour, one count line a day.
        f.clearLog();
        for (int t = 0; t < 25 * 3600; t += 2) {
            f.clock.advanceSeconds(2);
            DoStatsReport(f.engine, QStringLiteral("1234"));
        }
        const QStringList lines = f.log();
        QCOMPARE(lines.filter(QRegularExpression("^STATS\\|")).size(), 24);
        QCOMPARE(lines.filter(QRegularExpression("^Message Count STATS\\|")).size(), 1);
    }

    void emptyUseTableGivesBlanksOnly()
    {
        EngineFixture f;
        DoMessCountStats(f.engine);
        QCOMPARE(f.log(), QStringList{"Message Count STATS|  "});
        QCOMPARE(f.engine.vars.NextCountTime, f.engine.now() + 1.0);
    }

    void removeSpaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leading, inner, trailing") << " GP 12  A "
                                                  << "GP12A";
        QTest::newRow("blanks only") << "   "
                                     << "";
        QTest::newRow("tab kept") << "a\tb"
                                  << "a\tb";
    }
    void removeSpaces()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RemoveSpaces(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestRoutingPass)
#include "tst_routingpass.moc"
