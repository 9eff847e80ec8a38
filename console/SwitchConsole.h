#pragma once

#include "console/ConsoleDependencies.h"
#include "console/MainWindowLayout.h"

#include <QString>

namespace zax {

class EngineContext;
class TickTimes;

// The main window's timers.
enum class MainTimer { tmrQUE, tmrQueView, tmrSystem };

// The main window's boxes and labels that its logic reads or writes. Names are the
// controls' names; txbDatabaseHits_0 and _1 are txbDatabaseHits(0) and (1).
enum class MainText {
    txbInQSize,
    txbMaxInQ,
    txbDatabaseHits_0,
    txbDatabaseHits_1,
    txbOutgoingPkts,
    lbLastTimeResetDBH,
    lbClientStart,
    txbXMLAddress,
    txbXMLPort,
    txbAckArraySize,
    txbStatus,
};

// The main window as its logic sees it; frmSwitch implements it, tests record it.
class MainWindowView {
public:
    virtual ~MainWindowView() = default;
    virtual QString text(MainText control) const = 0;
    virtual void setText(MainText control, const QString &text) = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual void showWindow() = 0;
    // Selects tab `index` of SSTab1 (0 "Queue" to 3 "SMTP ACK").
    virtual void selectTab(int index) = 0;
    virtual void enableTimer(MainTimer timer, bool enabled) = 0;
    // Closes the window as the operator would: the close request runs and may refuse it.
    virtual void closeWindow() = 0;
    // Closes the window without a close request.
    virtual void unloadWindow() = 0;
    // The resize: SwitchConsole::Form_Resize.
    virtual void Form_Resize() = 0;
    virtual bool isMinimised() const = 0;
    virtual MainWindowGeometry geometryTwips() const = 0;
    virtual void applyLayout(const MainWindowLayout &layout) = 0;
};

// Everything the main window's logic works with; all of it outlives the logic.
struct ConsoleParts {
    EngineContext &engine;
    ConsoleDatabase &db;
    HubWindow &hub;
    SwitchServices &services;
    ReceiptConsole &receipts;
    QueueViewRoutines &queueView;
    SideWindows &windows;
    MainWindowView &view;
};

// The main window's work: the queue tick (1000 ms), the view tick (2000 ms), the texts
// received from the hub, the counters and their displays, the buttons, the tab control,
// the System menu's window entries and the layout. The window only forwards to it:
//     SwitchConsole console(parts);
//     connect(tmrQUE, &QTimer::timeout, [&] { console.tmrQUE_Timer(); });
// Ticks and DoRecievedData trap their failures (one log line each); nothing escapes them.
class SwitchConsole {
public:
    static constexpr std::int32_t kRecordsProcessedLimit = 1000000000;

    explicit SwitchConsole(ConsoleParts parts);

    // While the hub link is up: the routing pass, the view tick switched on, the log
    // backup check; always: the switch watchdog, the log flush, the database check.
    void tmrQUE_Timer();
    // The queue view (link up), client availability every 5 s, the hit counts every 2 s,
    // the statistics line.
    void tmrQueView_Timer();
    // One text received from the hub, as the hub window hands it on. May run nested in
    // itself (the queue view refresh lets pending events run).
    void DoRecievedData(const QString &srce);

    void cmdDatabaseRESET_Click();
    void cmdRefreshDatasource_Click();
    void cmdResetMessageCounts_Click();
    void cmdSend_Click();
    void SSTab1_Click(int selectedTab);
    void Form_Resize();
    void mnuShowTCP_Click();
    void mnuRelayLog_Click();

    // When the next client availability check is due (0 before the first).
    double NextAvailCheck() const { return nextAvailCheck_; }
    // Where each queue tick reports its timings; none when null (not owned).
    void setTickTimes(TickTimes *times) { tickTimes_ = times; }

private:
    ConsoleParts p_;
    TickTimes *tickTimes_ = nullptr;
    double nextAvailCheck_ = 0.0;
    bool queueTickRunning_ = false;
    bool viewTickRunning_ = false;
};

// The count after one more received text, from the caption of labRecordsProcessed(0): 0
// after 999999999; a caption that is not a count starts again at 1.
std::int32_t nextRecordsProcessed(const QString &caption);

} // namespace zax
