/*
 * Checks how a queued entry gets a port. CheckGetPort tries the entry's own network while it is in
 * GETPORT and moves it to WAITBACKUP when the wait is over; CheckWaitBackup then tries the backup
 * network, or returns the entry to GETPORT if there is none. A port found on either way leads to
 * OUTQ. The use counts in engine.portUse are shared by these steps and decide which of several
 * ports is taken. The fixture's networks and port answers must be set up before the call that asks
 * for them.
 */
#include "engine/PortAllocation.h"
#include "engine/RoutingPass.h"
#include "tests/support/RoutingFixture.h"

#include <QMap>
#include <QTest>

#include <algorithm>

using namespace zax;

namespace {

// An entry waiting for a port on NETA (class PA) for number 7654321.
int waitingEntry(RoutingFixture &f, const QString &state = QStringLiteral("GETPORT"))
{
    // NETB gets a backup of its own, NETC, so that a test can see whether a waiting entry wrongly
    // moves on along the chain.
    f.routing.addNetwork(QStringLiteral("NETA"), QStringLiteral("PA"), QStringLiteral("NETB"));
    f.routing.addNetwork(QStringLiteral("NETB"), QStringLiteral("PB"), QStringLiteral("NETC"));
    const int i = f.queueIn(state, QStringLiteral("7654321"), QStringLiteral("NETA"));
    // A value that stands out: finding a port sets the deadline to 0, while a failed try must
    // leave 99 in place.
    f.entry(i).RespDeadline = 99.0;
    return i;
}

// Use counts entered for devices s01.. in order.
void presetCounts(PortUse &use, const QList<int> &counts, const QString &portClass = QStringLiteral("PA"))
{
    for (int k = 0; k < counts.size(); ++k) {
        const QString device = QStringLiteral("s%1").arg(k + 1, 2, 10, QLatin1Char('0'));
        // Enters the device first, because IncPortUse on an unknown device only adds its row with
        // count 0. Without this call a wanted count of 3 would end as 2, and a count of 0 would
        // leave no row.
        use.GetPortUse(device, portClass);
        for (int n = 0; n < counts.at(k); ++n)
            use.IncPortUse(device, portClass);
    }
}

QStringList devices(int n)
{
    // Gives the same names as presetCounts, s01 upwards with two digits, so counts entered there
    // apply to the ports listed here.
    QStringList list;
    for (int k = 1; k <= n; ++k)
        list << QStringLiteral("s%1").arg(k, 2, 10, QLatin1Char('0'));
    return list;
}

} // namespace

class TestPortAllocation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The least used port is chosen, the last of equally used ones, and counted.
    void bestPort_data()
    {
        QTest::addColumn<QList<int>>("counts"); // of s01.. before; shorter: later ports are new
        QTest::addColumn<int>("ports");
        QTest::addColumn<int>("chosen");
        // Ports 1 and 2 tie at 0 and the last of them wins, so the index is 2.
        QTest::newRow("counts 2, 0, 0") << QList<int>{2, 0, 0} << 3 << 2;
        QTest::newRow("all new") << QList<int>{} << 3 << 2;
        QTest::newRow("least in the middle") << QList<int>{3, 1, 2} << 3 << 1;
        QTest::newRow("first least") << QList<int>{0, 4} << 2 << 0;
        // The third port has no count yet and is taken as 0, which beats the two ports at 1.
        QTest::newRow("new port beats used ones") << QList<int>{1, 1} << 3 << 2;
    }
    void bestPort()
    {
        QFETCH(QList<int>, counts);
        QFETCH(int, ports);
        QFETCH(int, chosen);
        RoutingFixture f;
        presetCounts(f.engine.portUse, counts);
        PortQueueRec list;
        list.PortClass = QStringLiteral("PA");
        list.Count = static_cast<std::int16_t>(ports);
        for (int k = 0; k < ports; ++k)
            list.Ports[static_cast<std::size_t>(k)] = devices(ports).at(k);

        QCOMPARE(GetBestPort(f.engine, list), std::int16_t(chosen));
        for (int k = 0; k < ports; ++k) {
            const int before = k < counts.size() ? counts.at(k) : 0;
            // Uses holds the counts the choice was based on. The table itself is already one
            // higher for the chosen port: with {3, 1, 2} Uses stays 3, 1, 2 while the table reads
            // 3, 2, 2.
            QCOMPARE(list.Uses[static_cast<std::size_t>(k)], before);
            QCOMPARE(f.engine.portUse.PortUseCount(list.Ports[static_cast<std::size_t>(k)]),
                     before + (k == chosen ? 1 : 0));
        }
        // Each port offered gets a row, also those that were not chosen.
        QCOMPARE(f.engine.portUse.UseEntries, ports);
    }

    void emptyListHasNoBestPort()
    {
        RoutingFixture f;
        PortQueueRec list;
        // -1 means no port, so a caller must test the result before using it as an index into
        // Ports.
        QCOMPARE(GetBestPort(f.engine, list), std::int16_t(-1));
        QCOMPARE(list.Ports[0], QStringLiteral("xxx"));
    }

    // A port for an entry on its own network, by what the port query answers.
    void allocate_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<bool>("allBusy");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("counted"); // uses counted for the port
        QTest::addColumn<QString>("line");
        // Both ports are unused, so the tie goes to the last one, s02, and its use is counted.
        QTest::newRow("several") << QStringList{"s01", "s02"} << false << "OUTQ"
                                 << "s02" << 1 << "42| AMP: Allocated from class[PA], to port [s02]";
        // With a single port there is nothing to balance, so it is taken without going through the
        // use counts.
        QTest::newRow("single, not counted") << QStringList{"s01"} << false << "OUTQ"
                                             << "s01" << 0 << "42| AMP: Allocated from class[PA] to single port [s01]";
        // Busy ports and no ports at all leave the entry in the same state; only the log line
        // tells them apart.
        QTest::newRow("all busy") << QStringList{} << true << "GETPORT"
                                  << "   " << 0 << "42| AMP: All ports BUSY for class PA";
        QTest::newRow("none") << QStringList{} << false << "GETPORT"
                              << "   " << 0 << "42| AMP: NO ports available for class PA";
    }
    void allocate()
    {
        QFETCH(QStringList, ports);
        QFETCH(bool, allBusy);
        QFETCH(QString, state);
        QFETCH(QString, port);
        QFETCH(int, counted);
        QFETCH(QString, line);
        RoutingFixture f;
        const int i = waitingEntry(f);
        f.routing.addPortsAnswer(QStringLiteral("PA"), QStringLiteral("NETA"), ports, allBusy);
        // Drops what the setup may have logged, since the test expects exactly one line from the
        // call.
        f.clearLog();
        AllocateMessPort(f.engine, i);

        const QEntryType &e = f.entry(i);
        QCOMPARE(e.QControl, state);
        QCOMPARE(e.Port.text(), port);
        QCOMPARE(e.PortClass, QStringLiteral("PA"));
        // In the rows without a port this asks for the blank port name, which must have no count
        // either.
        QCOMPARE(f.engine.portUse.PortUseCount(port), counted);
        QCOMPARE(f.log(), QStringList{line});
        const bool found = state == QLatin1String("OUTQ");
        QCOMPARE(e.QUe.status, found ? QStringLiteral("PORTASSIG") : QString());
        QCOMPARE(e.DStatus, QString()); // unchanged
        QCOMPARE(e.RespDeadline, found ? 0.0 : 99.0);
        // The database learns of the network a port now serves only when a port was really
        // assigned.
        QCOMPARE(f.db.calls,
                 found ? QStringList{QStringLiteral("UpdateCurrentNetwork(%1,NETA)").arg(port)} : QStringList());
    }

    // Tries on every pass for Wait4Port seconds from the first try, then "WAITBACKUP".
    void waitForPort_data()
    {
        QTest::addColumn<int>("wait4Port");
        QTest::newRow("20 s") << 20;
        QTest::newRow("0 s") << 0;
    }
    void waitForPort()
    {
        QFETCH(int, wait4Port);
        RoutingFixture f;
        f.routing.wait4Port.insert(QStringLiteral("PA"), static_cast<std::int16_t>(wait4Port));
        const int i = waitingEntry(f);
        QList<int> steps;
        // The last pass still falls inside the wait. With 20 s there are 21 tries, at 0 to 20
        // seconds; with 0 s there is one try, at 0 seconds.
        for (int pass = 0; pass <= wait4Port; ++pass) {
            // Set back to 1 before each call, so the value collected is what this call wrote: 3
            // for the first try, 4 for a repeat, and still 1 when no try was made.
            int step = 1;
            CheckGetPort(f.engine, i, step);
            steps << step;
            QCOMPARE(f.entry(i).QControl, QStringLiteral("GETPORT"));
            f.clock.advanceSeconds(1);
        }
        QCOMPARE(steps.first(), 3);
        QCOMPARE(steps.count(4), wait4Port);
        // One port query for each pass; the count must not grow in the call after the loop.
        QCOMPARE(f.routing.calls.filter(QStringLiteral("GetPortsQ")).size(), wait4Port + 1);

        // The clock now stands one second past the wait, so this call changes the state without
        // asking for ports.
        int step = 1;
        CheckGetPort(f.engine, i, step);
        QCOMPARE(f.entry(i).QControl, QStringLiteral("WAITBACKUP"));
        QCOMPARE(step, 1); // no try
        QCOMPARE(f.routing.calls.filter(QStringLiteral("GetPortsQ")).size(), wait4Port + 1);
    }

    // The backup network: no port twice, then one; the entry keeps its first network.
    void backupNetwork()
    {
        RoutingFixture f;
        const int i = waitingEntry(f, QStringLiteral("WAITBACKUP"));
        // Answers to the same query are used up in the order they were added: nothing on the first
        // two passes, s05 on the third.
        f.routing.addPortsAnswer(QStringLiteral("PB"), QStringLiteral("NETB"), {});
        f.routing.addPortsAnswer(QStringLiteral("PB"), QStringLiteral("NETB"), {});
        f.routing.addPortsAnswer(QStringLiteral("PB"), QStringLiteral("NETB"), {QStringLiteral("s05")});
        const QEntryType &e = f.entry(i);
        for (int pass = 0; pass < 2; ++pass) {
            CheckWaitBackup(f.engine, i);
            QCOMPARE(e.QControl, QStringLiteral("WAITBACKUP"));
            // OriginalDest keeps the first network once the entry has moved. The second pass would
            // otherwise take NETB for the entry's own network and go on to NETC.
            QCOMPARE(e.OriginalDest, QStringLiteral("NETA"));
            QCOMPARE(e.QUe.destination, QStringLiteral("NETB")); // not on to NETB's own backup
            QCOMPARE(e.PortClass, QStringLiteral("PB"));
            QCOMPARE(e.DStatus, QStringLiteral("WAIT4_BUPORT"));
            QCOMPARE(e.QUe.status, QStringLiteral("WAIT4_BUPORT"));
            QCOMPARE(e.Port.text(), QStringLiteral("   "));
        }
        CheckWaitBackup(f.engine, i);
        QCOMPARE(e.QControl, QStringLiteral("OUTQ"));
        QCOMPARE(e.OriginalDest, QStringLiteral("NETA"));
        QCOMPARE(e.QUe.destination, QStringLiteral("NETB"));
        QCOMPARE(e.Port.text(), QStringLiteral("s05"));
        QCOMPARE(e.DStatus, QStringLiteral("Q2BUPORT"));
        QCOMPARE(e.QUe.status, QStringLiteral("Q2BUPORT"));
        QCOMPARE(e.RespDeadline, 0.0);
        // WAIT4_BUPORT stands here once although two passes failed, so a repeated status is not
        // added again. The times are equal because the clock is never advanced in this test.
        QCOMPARE(e.QUe.EventLog, QStringLiteral("10:15:30 10:15:30 WAIT4_BUPORT 10:15:30 Q2BUPORT"));
        QCOMPARE(f.db.calls, QStringList{QStringLiteral("UpdateCurrentNetwork(s05,NETB)")});
        QCOMPARE(f.engine.portUse.UseEntries, 0); // a single port is not counted
        const QStringList lines = f.log();
        QCOMPARE(lines.filter(QStringLiteral("42|ABUP: Found NO BACKUP ports for network NETB Wait for availability."))
                     .size(),
                 1); // the repeat is dropped
        QVERIFY(lines.contains(QStringLiteral("42|ABUP: Found BACKUP port [s05] for network NETB for number 7654321")));
    }

    void backupNetworkOfSeveralPorts()
    {
        RoutingFixture f;
        const int i = waitingEntry(f, QStringLiteral("WAITBACKUP"));
        // Two ports send the choice through the use counts, as on the entry's own network: both
        // are new, so the last one, s06, is taken and counted.
        f.routing.addPortsAnswer(QStringLiteral("PB"), QStringLiteral("NETB"),
                                 {QStringLiteral("s05"), QStringLiteral("s06")});
        CheckWaitBackup(f.engine, i);
        QCOMPARE(f.entry(i).Port.text(), QStringLiteral("s06"));
        QCOMPARE(f.engine.portUse.PortUseCount(QStringLiteral("s06")), 1);
        // The ports are entered under the backup network's class, PB, and not under PA, the class
        // the entry waited on first.
        QCOMPARE(f.engine.portUse.UseClass[0], QStringLiteral("PB"));
    }

    // Without a backup network the entry starts a fresh wait on its own network.
    void noBackupNetwork()
    {
        RoutingFixture f;
        // No backup is given for NETA here, so waitingEntry, which always sets one up, cannot be
        // used.
        f.routing.addNetwork(QStringLiteral("NETA"), QStringLiteral("PA"));
        const int i = f.queueIn(QStringLiteral("WAITBACKUP"), QStringLiteral("7654321"), QStringLiteral("NETA"));
        // Gives the entry a wait that is already running, so the check for 0 below proves that it
        // was cleared.
        f.entry(i).NextAction = f.engine.now();
        CheckWaitBackup(f.engine, i);
        const QEntryType &e = f.entry(i);
        QCOMPARE(e.QControl, QStringLiteral("GETPORT"));
        QCOMPARE(e.NextAction, 0.0);
        QCOMPARE(e.QUe.status, QStringLiteral("NO_BU_NO_PORTS"));
        QCOMPARE(e.OriginalDest, QString());
        QVERIFY(f.logged(QStringLiteral("42|ABUP: NO BACKUP network available for network NETA")));

        // With NextAction back at 0 the wait is timed from this call, so the entry gets its full
        // waiting time again.
        int step = 1;
        CheckGetPort(f.engine, i, step);
        QCOMPARE(step, 3); // a first try again
        QCOMPARE(e.QControl, QStringLiteral("GETPORT"));
    }

    void allocationErrorsAreTrapped()
    {
        RoutingFixture f;
        const int i = waitingEntry(f);
        // Both queries fail, one for each routine. The second one names PB and NETB, so the lookup
        // of the backup network has already succeeded when the error comes.
        f.routing.failCalls << QStringLiteral("GetPortsQ(PA,NETA)") << QStringLiteral("GetPortsQ(PB,NETB)");
        AllocateMessPort(f.engine, i);
        AllocateBackUpPorts(f.engine, i);
        const QStringList lines = f.log();
        // Neither call may let the error out: it ends up in the log, and the engine can go on with
        // its next entry.
        QVERIFY(lines.contains(
            QStringLiteral("|****** AllocateMessPort: source is 1 error exit is 0 Windows reports Connection lost")));
        QVERIFY(lines.contains(QStringLiteral("|****** AllocateMessPort: tempmessage is  AMP: ")));
        QVERIFY(lines.contains(QStringLiteral(
            "|****** AllocateBackUpPorts: source is 1 error exit is 2 Windows reports Connection lost")));
        // Nothing moved before the failure: the next pass looks the backup network up again
        // rather than taking the entry's own network for its backup.
        QCOMPARE(f.entry(i).OriginalDest, QString());
        QCOMPARE(f.entry(i).QUe.destination, QStringLiteral("NETA"));
    }

    void resetClassPortUse()
    {
        PortUse use;
        presetCounts(use, {3, 2}, QStringLiteral("C1"));
        use.GetPortUse(QStringLiteral("t01"), QStringLiteral("C2"));
        use.IncPortUse(QStringLiteral("t01"), QStringLiteral("C2"));
        // Raises s02 to 3 without moving it to C2. If it changed class, the reset through s01
        // below would miss it.
        use.IncPortUse(QStringLiteral("s02"), QStringLiteral("C2")); // keeps its first class

        // An unknown device belongs to no class, so nothing may be reset.
        use.ResetClassPortUse(QStringLiteral("nobody"));
        QCOMPARE(use.PortUseCount(QStringLiteral("s01")), 3);
        // The device only names the class: all rows of C1 go to 0, s02 included, while t01 in C2
        // keeps its 1.
        use.ResetClassPortUse(QStringLiteral("s01"));
        QCOMPARE(use.PortUseCount(QStringLiteral("s01")), 0);
        QCOMPARE(use.PortUseCount(QStringLiteral("s02")), 0);
        QCOMPARE(use.PortUseCount(QStringLiteral("t01")), 1);
        use.ResetPortUse();
        QCOMPARE(use.PortUseCount(QStringLiteral("t01")), 0);
        QCOMPARE(use.UseEntries, 3); // rows stay
    }

    void newDevicesEnterWithoutCount()
    {
        PortUse use;
        QCOMPARE(use.PortUseCount(QStringLiteral("s01")), 0);
        QCOMPARE(use.UseEntries, 0); // never appends
        // The first call for an unknown device only makes the row; counting starts with the next
        // call. Code that needs the first use counted must call GetPortUse before it, as
        // presetCounts does.
        use.IncPortUse(QStringLiteral("s01"), QStringLiteral("PA"));
        QCOMPARE(use.UseEntries, 1);
        QCOMPARE(use.PortUseCount(QStringLiteral("s01")), 0);
        QCOMPARE(use.PortUseCount(QStringLiteral("S01")), 0); // exact match only
        QCOMPARE(use.rowOf(QStringLiteral("S01")), -1);
    }

    // Every port of a list gets a row, however many the class has: 125 messages over 60
    // ports of one class land within one of each other, and the counts, the class reset and
    // the daily count line cover every row.
    void manyPortsShareTheMessages()
    {
        RoutingFixture f;
        const QStringList ports = devices(60);
        PortQueueRec list;
        list.PortClass = QStringLiteral("PA");
        list.Count = static_cast<std::int16_t>(ports.size());
        for (int k = 0; k < ports.size(); ++k)
            list.Ports[static_cast<std::size_t>(k)] = ports.at(k);
        QMap<QString, int> drawn;
        for (int n = 0; n < 125; ++n) {
            // A fresh copy for each message, because GetBestPort writes the counts into the list
            // it is given.
            PortQueueRec offered = list;
            ++drawn[ports.at(GetBestPort(f.engine, offered))];
        }
        QCOMPARE(drawn.size(), ports.size());
        const QList<int> shares = drawn.values();
        // 125 messages are two full rounds of 60 and five more. Ties go to the last port, so s56
        // to s60 draw 3 and the others 2, a difference of 1.
        QVERIFY2(*std::max_element(shares.begin(), shares.end()) - *std::min_element(shares.begin(), shares.end()) <= 1,
                 qPrintable(QStringLiteral("s60 drew %1").arg(drawn.value(QStringLiteral("s60")))));
        PortUse &use = f.engine.portUse;
        QCOMPARE(use.UseEntries, 60);
        for (const QString &port : ports)
            QCOMPARE(use.PortUseCount(port), drawn.value(port));

        // A row of another class, placed after the 60, shows that the class reset passes it by and
        // that the count line still reaches it.
        use.GetPortUse(QStringLiteral("t01"), QStringLiteral("PB"));
        use.IncPortUse(QStringLiteral("t01"), QStringLiteral("PB"));
        // Resetting through a port near the end must clear the rows before and after it alike.
        use.ResetClassPortUse(QStringLiteral("s55"));
        QCOMPARE(use.PortUseCount(QStringLiteral("s01")), 0);
        QCOMPARE(use.PortUseCount(QStringLiteral("s60")), 0);
        QCOMPARE(use.PortUseCount(QStringLiteral("t01")), 1);

        f.clearLog();
        DoMessCountStats(f.engine);
        // value(0) gives an empty text if nothing was logged, so the checks below fail cleanly
        // instead of reading outside the list.
        const QString line = f.log().value(0);
        // Each row adds one "; " to the line: 60 ports of PA and t01 make 61.
        QCOMPARE(line.count(QStringLiteral("; ")), 61);
        QVERIFY(line.endsWith(QStringLiteral("s60 0; t01 1; ")));
        // Writing the daily line also sets the counts back, so t01 goes from 1 to 0 although its
        // class was never reset.
        QCOMPARE(use.PortUseCount(QStringLiteral("t01")), 0);
    }

    // A port list longer than its 102 places is taken as 102 ports.
    void overlongPortList()
    {
        RoutingFixture f;
        PortQueueRec list;
        // More than Ports can hold, so a loop that believed Count would run past the end of the
        // array.
        list.Count = 500;
        for (auto &p : list.Ports)
            p = QStringLiteral("s01");
        // All places name the same device and so have equal counts; the last place looked at wins,
        // which is index 101 of the 102.
        QCOMPARE(GetBestPort(f.engine, list), std::int16_t(PortQueueRec::kMaxPorts - 1));
    }
};

QTEST_GUILESS_MAIN(TestPortAllocation)
#include "tst_portallocation.moc"
