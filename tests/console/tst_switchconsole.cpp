/*
 * Tests SwitchConsole by calling its timer, button and resize handlers directly, with doubles for
 * the hub, database, view and services around an engine with a settable clock. A queue tick
 * flushes the log, checks the watchdog and database and, with the link up, runs the routing pass
 * and turns on the view timer; the view tick then handles availability, statistics and hit counts.
 * The doubles share one call list, which the order checks read, and the clock moves only when a
 * test moves it. The layout arithmetic is tested separately as a plain function.
 */
#include "console/SwitchConsole.h"
#include "platform/OleDate.h"
#include "tests/console/ConsoleRig.h"

#include <QTest>

using namespace zax;

namespace {

// A new message as a source sends it through the hub.
QString newMessage(const EngineFixture &f, std::int32_t id)
{
    // Builds a message with fixed fields and the engine's current time, then turns it into the
    // text form that DoRecievedData reads back.
    MessageType m;
    m.MessId = id;
    m.Created = f.engine.now();
    m.source = QStringLiteral("s02");
    m.Number = QStringLiteral("555");
    m.Message = QStringLiteral("Call base");
    m.ComChannel = QStringLiteral("NEWMESS");
    return f.text(m);
}

// The calls of a tick that concern its steps (the engine's own calls left out).
QStringList tickSteps(const CallOrder &order)
{
    QStringList steps;
    // Link queries are dropped because the engine makes them too, and their number would tie the
    // expected lists to its inner workings.
    for (const QString &c : order.calls)
        if (c != QLatin1String("hub.Connected"))
            steps.append(c);
    return steps;
}

} // namespace

class TestSwitchConsole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void queueTickSteps_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("routingPass");
        // With the link up the view timer is turned on first and the backup check comes before the
        // watchdog and database checks. The next row lacks the first two steps and the routing
        // pass.
        QTest::newRow("link up") << true
                                 << QStringList{"view.tmrQueView on", "TimeForBackup", "CheckApplWDog",
                                                "db.DatabaseReady"}
                                 << true;
        QTest::newRow("link down") << false << QStringList{"CheckApplWDog", "db.DatabaseReady"} << false;
    }
    void queueTickSteps()
    {
        QFETCH(bool, connected);
        QFETCH(QStringList, steps);
        QFETCH(bool, routingPass);
        ConsoleRig r;
        r.hub.connected = connected;
        // Queued before the tick, so finding it in the written lines afterwards shows that the
        // tick flushed the log.
        r.f.engine.log.AddToSystemLog(-1, QString(), QStringLiteral("waiting line"));
        r.console.tmrQUE_Timer();
        QCOMPARE(tickSteps(r.order), steps);
        // The pass shows its live count at its end.
        QCOMPARE(r.f.view.inQSizeHistory.size(), routingPass ? 1 : 0);
        QCOMPARE(r.f.logged.lines, QStringList{"|waiting line"}); // flushed in the tick itself
        QVERIFY(r.db.reports.isEmpty());
        QCOMPARE(r.view.timerOn(MainTimer::tmrQueView), connected);
    }

    void queueTickReportsAnUnreadyDatabase()
    {
        ConsoleRig r;
        // The queue tick only reports this state; the step test above expects no report when the
        // database is ready.
        r.db.ready = false;
        r.console.tmrQUE_Timer();
        QCOMPARE(r.db.reports, QStringList{"DatabaseReady Flag is not active"});
    }

    // Once on, the view timer stays on when the link goes down, and its tick keeps
    // checking availability and writing statistics.
    void viewTimerStaysOnWithTheLinkDown()
    {
        ConsoleRig r;
        r.hub.connected = true;
        r.console.tmrQUE_Timer();
        r.hub.connected = false;
        r.console.tmrQUE_Timer();
        QVERIFY(r.view.timerOn(MainTimer::tmrQueView));
        // Forgets the queue ticks, so the activity list check below concerns the view tick alone.
        r.order.calls.clear();
        r.console.tmrQueView_Timer();
        QVERIFY(!r.order.calls.contains("FillActivityList"));
        // The sweeps are not cleared above, so this is the total for the whole test: one.
        QCOMPARE(r.f.delivery.sweeps, QStringList{"UpdateClientAvailability(0)"});
        QVERIFY(r.f.log().contains("STATS|  DR: Mess In Q: 0  Max In Q: 0  Total Database Hits: 0  Total Outgoing "
                                   "Pkts: 0"));
        r.hub.connected = true;
        r.console.tmrQueView_Timer();
        QVERIFY(r.order.calls.contains("FillActivityList"));
    }

    void tickFailuresAreTrapped()
    {
        ConsoleRig r;
        // Makes the link query raise an error. Both ticks must catch it themselves and log it
        // under their own names, since an error leaving a timer handler would end the test.
        r.hub.noLinkObject = true;
        r.console.tmrQUE_Timer();
        r.console.tmrQueView_Timer();
        QCOMPARE(tickSteps(r.order), QStringList{}); // the rest of each tick is skipped
        QCOMPARE(r.f.log(),
                 (QStringList{"|tmrQue: Error: Windows reports Object variable or With block variable not set",
                              "|tmrQueView: Error: Windows reports Object variable or With block variable "
                              "not set"}));
    }

    // The first view tick checks availability at once; then every 5 s.
    void availabilityCheckEveryFiveSeconds()
    {
        ConsoleRig r;
        // Zero is a date in 1899 on the OLE scale, so the first tick is already due whatever the
        // clock says.
        QCOMPARE(r.console.NextAvailCheck(), 0.0);
        for (int second : {0, 2, 4, 6, 8, 10, 12}) {
            r.f.clock.set(QDateTime(QDate(2026, 12, 17), QTime(10, 15, 30)).addSecs(second));
            r.console.tmrQueView_Timer();
        }
        // The check at 0 s makes the next one due at 5 s, so the ticks at 2 and 4 s pass it by.
        // The one at 6 s moves it to 11 s, which leaves out 8 and 10 s and lets 12 s through.
        QCOMPARE(r.f.delivery.sweeps.size(), 3); // at 0, 6 and 12 s
    }

    void hitsDisplayEveryTwoSeconds()
    {
        ConsoleRig r;
        // The second box shows the hits since the last display: 10 less 4 is 6. Storing 10 as
        // lastHits then makes it the base for the next difference.
        r.db.hits = 10;
        r.db.lastHits = 4;
        r.console.tmrQueView_Timer();
        QCOMPARE(r.view.text(MainText::txbDatabaseHits_0), QStringLiteral("10"));
        QCOMPARE(r.view.text(MainText::txbDatabaseHits_1), QStringLiteral("6"));
        QCOMPARE(r.db.lastHits, 10);
        QCOMPARE(r.db.lastDisplay, r.f.engine.now());

        r.db.hits = 15;
        r.f.clock.advanceSeconds(1);
        r.console.tmrQueView_Timer();
        // One second is too soon: the boxes keep the old figures although the count has risen to
        // 15.
        QCOMPARE(r.view.text(MainText::txbDatabaseHits_0), QStringLiteral("10"));
        // Now 2.5 s after the last display. The early tick must have left the display time and
        // lastHits alone, or this one would again be too soon and the difference would not be 15
        // less 10, 5.
        r.f.clock.advanceMSecs(1500);
        r.console.tmrQueView_Timer();
        QCOMPARE(r.view.text(MainText::txbDatabaseHits_0), QStringLiteral("15"));
        QCOMPARE(r.view.text(MainText::txbDatabaseHits_1), QStringLiteral("5"));
    }

    void receivedCount_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("next");
        QTest::newRow("counts on") << "41"
                                   << "42";
        // The count wraps to 0, not 1, so this receipt itself shows as 0 and the next as 1.
        QTest::newRow("highest goes to 0") << "999999999"
                                           << "0";
        QTest::newRow("from 0") << "0"
                                << "1";
        // A caption that is not a number counts as 0, and the message just received makes it 1.
        QTest::newRow("not a number restarts") << "Label1"
                                               << "1";
        QTest::newRow("empty restarts") << ""
                                        << "1";
    }
    void receivedCount()
    {
        QFETCH(QString, caption);
        QFETCH(QString, next);
        ConsoleRig r;
        // Record 0 holds the running count as text and record 1 the time of the latest receipt.
        r.hub.records[0] = caption;
        const QString text = newMessage(r.f, 42);
        r.console.DoRecievedData(text);
        QCOMPARE(r.hub.records[0], next);
        QCOMPARE(r.hub.records[1], QStringLiteral("10:15:30 17/12/2026"));
        QCOMPARE(r.hub.outputList, QStringList{text});
        // Queue positions start at 0, so 0 also means found; a negative answer means the message
        // is not queued.
        QVERIFY(r.f.engine.InputQ.FindInQ(42) >= 0); // queued
        QCOMPARE(r.queueView.refreshes, 1);          // the view is redrawn whatever the caption held
        QVERIFY(!r.f.log().join(QLatin1Char('\n')).contains("DoRecievedData"));
    }

    void unreadableTextIsTrapped()
    {
        ConsoleRig r;
        // This text cannot be read as a message. The failure must come before the output list, the
        // count and the queue view are touched, so one bad text leaves them as they were.
        r.console.DoRecievedData(QStringLiteral("no|fields"));
        QVERIFY(r.hub.outputList.isEmpty());
        QCOMPARE(r.hub.records[0], QStringLiteral("0"));
        QCOMPARE(r.queueView.refreshes, 0);
        const QStringList log = r.f.log();
        QCOMPARE(log.size(), 1);
        // Checks the fixed start of the line and leaves the wording of the error itself open.
        QVERIFY2(log[0].startsWith("|DoRecievedData: Error: Windows reports "), qPrintable(log[0]));
    }

    // "Reset" logs the counters as the boxes show them, then zeroes boxes and counters.
    void counterReset()
    {
        ConsoleRig r;
        r.view.texts[MainText::txbInQSize] = QStringLiteral("7");
        // The trailing blank, like the word "typed" below, shows that the log line copies the
        // boxes character for character without reading them as numbers.
        r.view.texts[MainText::txbMaxInQ] = QStringLiteral("9 ");
        r.view.texts[MainText::txbDatabaseHits_0] = QStringLiteral("123");
        r.view.texts[MainText::txbDatabaseHits_1] = QStringLiteral("3");
        r.view.texts[MainText::txbOutgoingPkts] = QStringLiteral("typed");
        // Differs from the box on purpose: the log line must show the box's "typed", not 45, while
        // the reset still has to zero this counter.
        r.f.engine.InputQ.OutgoingPkts = 45;
        r.f.engine.vars.QMaxCount = 9;
        r.f.engine.vars.QLiveCount = 7;
        r.db.hits = 123;
        r.db.lastHits = 120;
        r.console.cmdDatabaseRESET_Click();
        QCOMPARE(r.f.log(), QStringList{"STATS|  DR: Mess In Q: 7  Max In Q: 9   Total Database Hits: 123  Total "
                                        "Outgoing Pkts: typed"});
        for (MainText box : {MainText::txbInQSize, MainText::txbMaxInQ, MainText::txbDatabaseHits_0,
                             MainText::txbDatabaseHits_1, MainText::txbOutgoingPkts})
            QCOMPARE(r.view.text(box), QStringLiteral("0"));
        QCOMPARE(r.view.text(MainText::lbLastTimeResetDBH), QStringLiteral("17/12/2026 10:15:30"));
        QCOMPARE(r.f.engine.InputQ.OutgoingPkts, 0);
        // The cast matches the counter's type, as QCOMPARE wants both sides to be of one type.
        QCOMPARE(r.f.engine.vars.QMaxCount, std::int16_t(0));
        QCOMPARE(r.f.engine.vars.QLiveCount, std::int16_t(0));
        QCOMPARE(r.db.hits, 0);
        QCOMPARE(r.db.lastHits, 0);
    }

    void buttons()
    {
        ConsoleRig r;
        r.console.cmdRefreshDatasource_Click();
        // The old connection is closed before the new one is opened.
        QCOMPARE(r.order.calls, (QStringList{"db.CloseSystemDatabase", "db.OpenSystemDatabase"}));

        r.console.cmdResetMessageCounts_Click();
        // Nothing has been counted yet, so the line ends after its heading.
        QCOMPARE(r.f.log().last(), QStringLiteral("Message Count STATS|  "));

        r.view.texts[MainText::txbXMLAddress] = QStringLiteral("10.1.2.3");
        r.view.texts[MainText::txbXMLPort] = QStringLiteral("8000");
        r.receipts.acks = 1;
        r.console.cmdSend_Click();
        QCOMPARE(r.f.delivery.receipts.size(), 1);
        // The delivery double records a receipt as fields joined by bars. The first three are
        // checked by length or form, the others by value.
        const QStringList receipt = r.f.delivery.receipts[0].split('|');
        QCOMPARE(receipt[0].size(), 5);
        QCOMPARE(receipt[1].size(), 4);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(receipt[2]).hasMatch());
        QCOMPARE(receipt.mid(4, 3), (QStringList{"10.1.2.3:8000", "1001", "Message sent successfully"}));
        QCOMPARE(receipt[8], QStringLiteral("1"));
        // Both times come out equal because the test clock stands still during the send.
        QCOMPARE(receipt[7], receipt[9]); // delivered and requested: now
        QCOMPARE(r.view.text(MainText::txbAckArraySize), QStringLiteral("1"));
        QCOMPARE(r.receipts.statusLines, QStringList{"Sent test to machine 10.1.2.3:8000"});

        // Tab 2 must leave the status box unwritten; tab 3 is the one that copies the collected
        // status lines into it.
        r.console.SSTab1_Click(2);
        QVERIFY(!r.view.texts.contains(MainText::txbStatus));
        r.console.SSTab1_Click(3);
        QCOMPARE(r.view.text(MainText::txbStatus), QStringLiteral("Sent test to machine 10.1.2.3:8000"));

        r.order.calls.clear();
        r.console.mnuShowTCP_Click();
        r.console.mnuRelayLog_Click();
        QCOMPARE(r.order.calls, (QStringList{"hub.show", "showQueueLog"}));
    }

    void resizeLaysOutTheQueueViewFirst()
    {
        ConsoleRig r;
        // Below the minimum height of 6000, so the window is laid out as 6000 high.
        r.view.geometry.height = 4000;
        r.console.Form_Resize();
        QCOMPARE(r.order.calls, QStringList{"LayoutQueueView"});
        QCOMPARE(r.view.applied.windowHeight, 6000);
        r.view.minimised = true;
        // Clears the layout applied above, so that a height of 0 afterwards proves that the
        // minimised resize applied nothing.
        r.view.applied = MainWindowLayout();
        r.console.Form_Resize();
        QCOMPARE(r.view.applied.windowHeight, 0); // nothing laid out while minimised
    }

    void layout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("tabWidth");
        QTest::addColumn<int>("tabHeight");
        // The tab is 300 narrower and 1300 lower than the window: 10500 gives 10200 and 9300 gives
        // 8000. In the next row the height is first raised to 6000, which gives 4700.
        QTest::newRow("roomy") << 10500 << 9300 << 9300 << 10200 << 8000;
        QTest::newRow("too low") << 10500 << 4500 << 6000 << 10200 << 4700;
        QTest::newRow("narrow: no minimum width") << 1200 << 6000 << 6000 << 900 << 4700;
    }
    void layout()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, windowHeight);
        QFETCH(int, tabWidth);
        QFETCH(int, tabHeight);
        // The last three values are fixed measures of the form: the first is where the queue
        // frame's height is added to place the system log, the other two are taken off the tab
        // height for the queue and watchdog frames.
        const MainWindowLayout l = layOutMainWindow({width, height, 760, 1900, 2500});
        QCOMPARE(l.windowHeight, windowHeight);
        QCOMPARE(l.tabWidth, tabWidth);
        QCOMPARE(l.tabHeight, tabHeight);
        QCOMPARE(l.frameWidth, qMax(tabWidth - 300, 0));
        QCOMPARE(l.listWidth, qMax(tabWidth - 450, 0));
        // In the roomy row 10200 / 2 - 20 is 5080, and the channel state label starts 60 further
        // right, at 5140.
        QCOMPARE(l.lbTCPProgressWidth, qMax(tabWidth / 2 - 20, 0));
        QCOMPARE(l.lbComchannelStateLeft, l.lbTCPProgressWidth + 60);
        // The queue frame takes the height left over: 8000 - 1900 - 1150 is 4950 in the roomy row,
        // which puts the system log at 760 + 4950 + 50, 5760. The floor of 0 keeps a small tab
        // from giving a negative height.
        QCOMPARE(l.frmeQueHeight, qMax(tabHeight - 1900 - 1150, 0));
        QCOMPARE(l.lbxSystemLogTop, 760 + l.frmeQueHeight + 50);
        QCOMPARE(l.frmeWatchdogHeight, qMax(tabHeight - 2500 - 550, 0));
        // The TCP input frame follows the watchdog frame down: 8000 - 2500 - 550 is 4950, so its
        // top is at 5400.
        QCOMPARE(l.frmeTCPInputTop, 400 + l.frmeWatchdogHeight + 50);
        QCOMPARE(l.fgWatchdogHeight, qMax(l.frmeWatchdogHeight - 300, 0));
        // The same in all rows: this list does not grow with the window.
        QCOMPARE(l.lstTCPLOGHeight, 2300);
        QCOMPARE(l.txbStatusHeight, tabHeight - 900);
        QCOMPARE(l.queueRowWidth, qMax(l.frameWidth - 100, 0));
    }
};

// The main window is a double here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestSwitchConsole)
#include "tst_switchconsole.moc"
