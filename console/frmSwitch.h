#pragma once

#include "console/SwitchConsole.h"
#include "console/WatchdogGridTable.h"
#include "database/SystemDatabase.h"
#include "engine/EngineView.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace zax {

class LogLineDelegate;
class OperatorLogList;
class SwitchLifecycle;
class SystemLog;

// The main window: the operator's console of the switch. It shows what the engine, the
// database and the console logic tell it and forwards the operator's clicks and its three
// timers to SwitchConsole and SwitchLifecycle. Controls carry the system's names as their
// objectName (txbQueue_0 ... txbQueue_25, txbDatabaseHits_0 and _1, fgWatchdog, mnuExit).
//     frmSwitch window(logList);                  // the switch log's list output
//     ... engine, gateway (window, window.watchdogGrid()), console, lifecycle on it ...
//     window.attach(console, lifecycle, log);
//     lifecycle.Form_Load();
// The window emits unloaded() once when it has closed for good.
//
// The routing pass writes the queue view and the counters many times and lets pending
// events run in between: once one of them is written the window is repainted at the end
// of a hold of kRepaintHoldMs, not at every such run. A queue row takes the last text
// written into it at the end of the hold, and one whose text has not changed is not
// written again.
class frmSwitch final : public QMainWindow, public MainWindowView, public EngineView, public DatabaseView {
    Q_OBJECT
public:
    static constexpr int kQueueRows = 26;
    static constexpr int kRepaintHoldMs = 100;
    // The message characters a queue row shows beside its fixed columns in the window's
    // first size.
    static constexpr int kMessageCharsShown = 48;

    explicit frmSwitch(OperatorLogList &logList, QWidget *parent = nullptr);
    ~frmSwitch() override;

    // Starts the system timer and forwards the handlers; until then the window shows only.
    void attach(SwitchConsole &console, SwitchLifecycle &lifecycle, SystemLog &log);

    WatchdogGrid &watchdogGrid() { return *grid_; }

    // Public procedures of the window.
    void DoRecievedData(const QString &srce);
    void cmdRefreshDatasource_Click();
    void SendLogToMain(const QString &text);
    void UpdateTCPMain(const QString &value);

    // MainWindowView
    QString text(MainText control) const override;
    void setText(MainText control, const QString &text) override;
    void setCaption(const QString &caption) override;
    void showWindow() override;
    void selectTab(int index) override;
    void enableTimer(MainTimer timer, bool enabled) override;
    void closeWindow() override;
    void unloadWindow() override;
    void Form_Resize() override;
    bool isMinimised() const override;
    MainWindowGeometry geometryTwips() const override;
    void applyLayout(const MainWindowLayout &layout) override;

    // EngineView
    void lbComchannelState(const QString &caption) override;
    void lbQueSize(const QString &caption) override;
    void txbOutgoingPkts(const QString &text) override;
    void txbInQSize(const QString &text) override;
    void txbMaxInQ(const QString &text) override;
    void lbMaxInQ(const QString &caption) override;

    // QueueViewDisplay
    void txbQueue(int index, const QString &text) override;
    void showQueueRows(int count) override;
    Frames queueViewFrames() const override;
    void placeQueueControl(const QString &objectName, const QRect &twips) override;
    int captionTwips(const QString &objectName, const QString &caption) const override;

    // DatabaseView
    void showDataSource(const QString &text) override;
    void showInitialCatalog(const QString &text) override;
    void showDatabaseHits(std::int32_t hits) override;

signals:
    void errorLoggingChanged(bool ticked); // cbxErrorLogging
    void xmlLogChanged(bool ticked);       // chkEnableXmlLog
    void unloaded();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildQueueTab(QWidget *page);
    void buildWatchdogTab(QWidget *page);
    // The Watchdog tab's frames are placed from the top of the whole tab control, its strip
    // of tabs included; a page begins below that strip.
    int pageTop(int tabTop) const;
    void buildStatusTab(QWidget *page);
    void buildReceiptTab(QWidget *page);
    void buildMenus();
    void buildTimers();
    QLineEdit *box(MainText control) const;
    // Starts the hold, unless it runs (see the class comment).
    void holdRepaints();
    void releaseRepaints();
    void showLogLines();
    // Runs a handler with the last-resort trap: a failure is logged and goes no further.
    template <typename Handler> void handle(const char *name, Handler &&handler);

    OperatorLogList &logList_;
    SwitchConsole *console_ = nullptr;
    SwitchLifecycle *lifecycle_ = nullptr;
    SystemLog *log_ = nullptr;
    bool closing_ = false;   // inside the close request
    bool unloading_ = false; // closes without asking
    bool unloaded_ = false;

    QTabWidget *SSTab1_ = nullptr;
    QGroupBox *frmeQue_ = nullptr;
    QGroupBox *frmeQueStatus_ = nullptr;
    std::array<QLineEdit *, kQueueRows> txbQueue_{};
    QLineEdit *txbInQSize_ = nullptr;
    QLineEdit *txbMaxInQ_ = nullptr;
    std::array<QLineEdit *, 2> txbDatabaseHits_{};
    QLineEdit *txbOutgoingPkts_ = nullptr;
    QLabel *lbMaxInQ_ = nullptr;
    QListView *lbxSystemLog_ = nullptr;
    QGroupBox *frmeWatchdog_ = nullptr;
    QTableWidget *fgWatchdog_ = nullptr;
    QGroupBox *frmeTCPInput_ = nullptr;
    QListWidget *lstTCPLOG_ = nullptr;
    QCheckBox *cbxErrorLogging_ = nullptr;
    QLabel *lbClientStart_ = nullptr;
    QLabel *lbLastTimeResetDBH_ = nullptr;
    QLineEdit *txbDataSource_ = nullptr;
    QLineEdit *txbInitialCatalog_ = nullptr;
    QLabel *lbQueSize_ = nullptr;
    QLabel *lbReallocateTime_ = nullptr;
    QLabel *lbUpdateClient_ = nullptr;
    QLineEdit *txbSocketBuffer_ = nullptr;
    QCheckBox *chkEnableXmlLog_ = nullptr;
    QLineEdit *txbXMLAddress_ = nullptr;
    QLineEdit *txbXMLPort_ = nullptr;
    QLineEdit *txbAckArraySize_ = nullptr;
    QLabel *lbMaxQue_ = nullptr;
    QPlainTextEdit *txbStatus_ = nullptr;
    QLabel *lbComchannelState_ = nullptr;
    QLabel *lbTCPProgress_ = nullptr;
    QTimer *tmrQUE_ = nullptr;
    QTimer *tmrQueView_ = nullptr;
    QTimer *tmrSystem_ = nullptr;
    QTimer *repaintHold_ = nullptr;
    bool repaintDue_ = false; // a repaint was asked for during the hold
    std::array<std::optional<QString>, kQueueRows> heldRows_{};
    LogLineDelegate *logLines_ = nullptr;
    std::unique_ptr<WatchdogGridTable> grid_;
};

} // namespace zax
