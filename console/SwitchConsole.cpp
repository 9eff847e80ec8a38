/*
 * Drives the main window: one timer tick runs the routing pass and the housekeeping, a second
 * refreshes the displays, and texts from the hub are counted and listed as they arrive. The ticks
 * and the hub texts run inside trapHandler, while the button, menu and resize handlers let a
 * failure through to their caller. Work done in a tick may let pending events run, so each tick
 * has its own running flag and handlers must leave consistent state before such a call.
 */
#include "console/SwitchConsole.h"

#include "console/HandlerTrap.h"
#include "console/TickTimes.h"
#include "engine/Dispatcher.h"
#include "engine/Engine.h"
#include "engine/RoutingPass.h"
#include "engine/RoutingSteps.h"
#include "platform/EventPump.h"
#include "platform/OleDate.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace zax {

namespace {

// Times here are in days, as OLE dates are. The check is made from a 2000 ms tick, so a period of
// 5 s comes due at about every third tick.
constexpr double kAvailCheckPeriod = 5 * oledate::kOneSecond;
constexpr double kHitsDisplayPeriod = 2 * oledate::kOneSecond;

// The fixed values of the operator's test receipt.
constexpr std::int32_t kTestMessId = 12345;
const QString kTestPagerPin = QStringLiteral("1234");
const QString kTestMessageHash = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kTestMachineName = QStringLiteral("TESTMACHINE");
constexpr std::int16_t kTestErrorNo = 1001;
const QString kTestStatusText = QStringLiteral("Message sent successfully");

} // namespace

SwitchConsole::SwitchConsole(ConsoleParts parts) : p_(parts)
{}

void SwitchConsole::tmrQUE_Timer()
{
    // The routing pass lets pending events run; a tick that fires inside it waits its turn.
    ReentryGuard guard(queueTickRunning_);
    if (!guard.entered())
        return;
    const qint64 startMs = p_.engine.clock.now().toMSecsSinceEpoch();
    QElapsedTimer tick;
    tick.start();
    // Stays -1 when the link is down or the pass throws, which tells the recorder that no pass was
    // completed.
    qint64 passMs = -1;
    // One trap covers all the steps: a routing pass that throws also skips the watchdog, the log
    // flush and the database check until the next tick.
    trapHandler(p_.engine.log, QStringLiteral("tmrQue"), [&] {
        if (p_.hub.Connected()) {
            QElapsedTimer pass;
            pass.start();
            UpdateSwitch(p_.engine);
            passMs = pass.elapsed();
            p_.view.enableTimer(MainTimer::tmrQueView, true);
            p_.services.TimeForBackup();
        }
        p_.services.CheckApplWDog();
        p_.engine.log.FlushSystemLog();
        if (!p_.db.DatabaseReady())
            p_.db.ReportDBError(QStringLiteral("DatabaseReady Flag is not active"));
    });
    // Outside the trap, so a tick that failed is recorded too. A tick turned away by the guard is
    // not.
    if (tickTimes_)
        tickTimes_->record(startMs, tick.elapsed(), passMs);
}

void SwitchConsole::tmrQueView_Timer()
{
    ReentryGuard guard(viewTickRunning_);
    if (!guard.entered())
        return;
    trapHandler(p_.engine.log, QStringLiteral("tmrQueView"), [&] {
        if (p_.hub.Connected())
            p_.queueView.FillActivityList();
        const double now = p_.engine.now();
        if (isEarlierThan(nextAvailCheck_, now)) {
            // Set before the check runs: if it throws, the next try waits the full period instead
            // of coming at the next tick.
            nextAvailCheck_ = now + kAvailCheckPeriod;
            p_.engine.gateways.clientAvailability.UpdateClientAvailability(false);
        }
        if (isEarlierThan(p_.db.LastHitsDisplay() + kHitsDisplayPeriod, now)) {
            const std::int32_t hits = p_.db.DatabaseHits();
            p_.view.setText(MainText::txbDatabaseHits_0, QString::number(hits));
            // The hits since the last display: with 1250 now and 1200 shown before, the box gets
            // 50. The last count must therefore be overwritten only after this line.
            p_.view.setText(MainText::txbDatabaseHits_1, QString::number(hits - p_.db.LastDatabaseHits()));
            p_.db.setLastHitsDisplay(now);
            p_.db.setLastDatabaseHits(hits);
        }
        // Takes the total from its box, so between two displays it gets the figure last shown and
        // not the live count.
        DoStatsReport(p_.engine, p_.view.text(MainText::txbDatabaseHits_0));
    });
}

std::int32_t nextRecordsProcessed(const QString &caption)
{
    bool isNumber = false;
    const qint64 count = caption.trimmed().toLongLong(&isNumber);
    // A caption that is no count (typed over, or never set) starts the count again, so
    // that the text is still shown in the queue view.
    if (!isNumber || count < 0)
        return 1;
    // The remainder keeps the result below the limit, so it fits 32 bits: " 41 " gives 42, and
    // 999999999 gives 0.
    return static_cast<std::int32_t>((count + 1) % SwitchConsole::kRecordsProcessedLimit);
}

void SwitchConsole::DoRecievedData(const QString &srce)
{
    trapHandler(p_.engine.log, QStringLiteral("DoRecievedData"), [&] {
        AddInputQStatus(p_.engine, srce);
        p_.hub.AddToOutputList(srce);
        p_.hub.setLabRecordsProcessed(0, QString::number(nextRecordsProcessed(p_.hub.labRecordsProcessed(0))));
        p_.hub.setLabRecordsProcessed(1, p_.engine.clock.now().toString(QStringLiteral("HH:mm:ss dd/MM/yyyy")));
        // Comes last because it lets pending events run, and another text may then enter this
        // method. By now this one is queued, listed and counted, so the nested call reads the new
        // count from the caption and no text is lost from it.
        p_.queueView.RefreshQueueView();
    });
}

void SwitchConsole::cmdDatabaseRESET_Click()
{
    MainWindowView &v = p_.view;
    // Logged before anything is cleared, since the figures are read back from the boxes.
    p_.engine.log.AddToSystemLog(-1, QStringLiteral("STATS"),
                                 QStringLiteral("  DR: Mess In Q: ") + v.text(MainText::txbInQSize) +
                                     QStringLiteral("  Max In Q: ") + v.text(MainText::txbMaxInQ) +
                                     QStringLiteral("  Total Database Hits: ") + v.text(MainText::txbDatabaseHits_0) +
                                     QStringLiteral("  Total Outgoing Pkts: ") + v.text(MainText::txbOutgoingPkts));
    v.setText(MainText::lbLastTimeResetDBH, oledate::generalDateText(p_.engine.now(), p_.engine.formats));
    for (MainText box : {MainText::txbDatabaseHits_0, MainText::txbDatabaseHits_1, MainText::txbOutgoingPkts,
                         MainText::txbInQSize, MainText::txbMaxInQ})
        v.setText(box, QStringLiteral("0"));
    // The counters behind the boxes must go to 0 as well, or a later display would bring the old
    // totals back. Both hit counts are cleared together: with only the first at 0 and 1200 left in
    // the last, the difference would show as -1200.
    p_.engine.InputQ.OutgoingPkts = 0;
    p_.db.setDatabaseHits(0);
    p_.db.setLastDatabaseHits(0);
    p_.engine.vars.QMaxCount = 0;
    p_.engine.vars.QLiveCount = 0;
}

void SwitchConsole::cmdRefreshDatasource_Click()
{
    // Both settings come from the settings file again; what was typed into the boxes is
    // overwritten.
    p_.db.CloseSystemDatabase();
    // The result is not looked at here. The queue tick asks DatabaseReady each time and reports
    // when the answer is no.
    p_.db.OpenSystemDatabase();
}

void SwitchConsole::cmdResetMessageCounts_Click()
{
    DoMessCountStats(p_.engine);
}

void SwitchConsole::cmdSend_Click()
{
    // Built as address:port from the boxes as typed, with no check of either part.
    const QString receiver =
        p_.view.text(MainText::txbXMLAddress) + QLatin1Char(':') + p_.view.text(MainText::txbXMLPort);
    const double now = p_.engine.now();
    p_.engine.receipts.StoreXMLPacket(kTestMessId, kTestPagerPin, kTestMessageHash, kTestMachineName, receiver,
                                      kTestErrorNo, kTestStatusText, now, true, now);
    // Counted after the store, so the box reflects the receipt just handed over.
    p_.view.setText(MainText::txbAckArraySize, QString::number(p_.receipts.CountXMLAcks()));
    p_.receipts.AddXMLStatus(QStringLiteral("Sent test to machine ") + receiver);
}

void SwitchConsole::SSTab1_Click(int selectedTab)
{
    // The status text is copied into its box when tab 3 is selected; lines added later do not show
    // through this handler until it is selected again.
    if (selectedTab == 3)
        p_.view.setText(MainText::txbStatus, p_.receipts.XMLStatusText());
}

void SwitchConsole::Form_Resize()
{
    // Runs for a minimised window too; only the layout computed from the window's size is left out
    // then.
    p_.queueView.LayoutQueueView();
    if (p_.view.isMinimised())
        return;
    p_.view.applyLayout(layOutMainWindow(p_.view.geometryTwips()));
}

void SwitchConsole::mnuShowTCP_Click()
{
    p_.hub.show();
}

void SwitchConsole::mnuRelayLog_Click()
{
    p_.windows.showQueueLog();
}

} // namespace zax
