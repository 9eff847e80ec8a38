/*
 * Builds the running switch as one Parts object and drives it from load to exit status. Parts
 * implements the interfaces through which the pieces call each other, so a call from the engine,
 * the console or the start-up comes back to Parts and is passed on to the member that does the
 * work. start() runs the lifecycle's load, run() adds an event loop that lasts until the main
 * window reports itself unloaded, and exit() asks for the close. The hub window and its link
 * window come and go meanwhile, so calls check for them first. Termination signals reach exit()
 * through a pipe.
 */
#include "console/SwitchProgram.h"

#include "console/GatewayConsoleDatabase.h"
#include "console/MessageBoxPrompt.h"
#include "console/QueueLog.h"
#include "console/SwitchConsole.h"
#include "console/SwitchLifecycle.h"
#include "console/SwitchVersion.h"
#include "console/TickTimes.h"
#include "console/frmQueueLog.h"
#include "console/frmSwitch.h"
#include "console/log/LogBackups.h"
#include "console/log/QtMessageRoute.h"
#include "console/log/StartUpEcho.h"
#include "console/log/SystemLogFiles.h"
#include "console/services/AnswerPort.h"
#include "console/services/ClientConfigSettingsStore.h"
#include "console/services/GatewayBackupDatabase.h"
#include "console/services/SwitchStartUp.h"
#include "console/services/SwitchWatchdog.h"
#include "console/services/SystemValuesHubVariables.h"
#include "console/services/XMLSender.h"
#include "database/DatabaseGateway.h"
#include "engine/Engine.h"
#include "engine/QueueViewRefresh.h"
#include "hublink/CommDisplay.h"
#include "hublink/LinkWindowVisibility.h"
#include "hublink/TCPSettings.h"
#include "hublink/codec/CommShared.h"
#include "hublink/windows/LinkWindow.h"
#include "hublink/windows/frmTCPHub.h"
#include "log/LogOutputs.h"
#include "log/SystemLog.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"
#include "platform/ZaxError.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace zax {

namespace {

// A control of the main window that a piece writes by its name.
template <typename T> T &control(QWidget &window, const char *name)
{
    // The search goes through all descendants and matches both the object name and the type T; a
    // control renamed or changed in type ends in the exception below, not in a null reference.
    T *c = window.findChild<T *>(QLatin1String(name));
    if (!c)
        throw ZaxError(QStringLiteral("The main window has no control ") + QLatin1String(name));
    return *c;
}

// The answer port log, lstTCPLOG on the main window's Watchdog tab.
class TcpLogList final : public AnswerPortLogView {
public:
    explicit TcpLogList(QListWidget &list) : list_(list) {}
    void insertLine(int index, const QString &text) override { list_.insertItem(index, text); }
    void selectLine(int index) override { list_.setCurrentRow(index); }
    int lineCount() const override { return list_.count(); }
    // takeItem() only detaches the line from the list and hands it to the caller, so it has to be
    // deleted here. An index outside the list gives null, and deleting null does nothing.
    void removeLine(int index) override { delete list_.takeItem(index); }

private:
    QListWidget &list_;
};

// The main window's lbTCPProgress, which mirrors the link's state caption.
class ProgressLabel final : public CaptionLabel {
public:
    // The label is looked up once and kept as a reference, so the window must already have its
    // controls: Parts declares progressLabel after window for this.
    explicit ProgressLabel(frmSwitch &window) : label_(control<QLabel>(window, "lbTCPProgress")) {}
    QString caption() const override { return label_.text(); }
    void setCaption(const QString &text) override { label_.setText(text); }

private:
    QLabel &label_;
};

// The receipt sender's controls on the main window's SMTP ACK tab.
class ReceiptTab final : public XMLSenderView {
public:
    explicit ReceiptTab(frmSwitch &window) : w_(window) {}
    void txbStatus(const QString &text) override { w_.setText(MainText::txbStatus, text); }
    void txbAckArraySize(const QString &text) override { w_.setText(MainText::txbAckArraySize, text); }
    void lbMaxQue(const QString &caption) override { control<QLabel>(w_, "lbMaxQue").setText(caption); }
    void txbXMLAddress(const QString &text) override { w_.setText(MainText::txbXMLAddress, text); }
    void txbXMLPort(const QString &text) override { w_.setText(MainText::txbXMLPort, text); }

private:
    frmSwitch &w_;
};

} // namespace

// Every object of the running switch, in the order each needs the ones before it, and the
// small adapters that plug one piece into another's interface.
struct SwitchProgram::Parts : HubSender,
                              StartUpHooks,
                              SwitchServices,
                              ReceiptConsole,
                              QueueViewRoutines,
                              SideWindows,
                              HubWindow,
                              ReceivedTextTarget,
                              HubConnectionKiller {
    // The pieces are handed *this while Parts is still being built. They may keep it, but a call
    // back through it has to wait until the members it uses exist: Send(), for one, reads
    // hubWindow, which is declared near the end.
    Parts(const SettingsFile &settingsFile, bool unattended)
        : settings(settingsFile), formats(settings.regional()),
          prompt(unattended, settings.overrideClaim(),
                 [this](const QString &line) {
                     // This line is on standard error by another way already; Quiet keeps the echo
                     // from showing it a second time while the log takes it.
                     const StartUpEcho::Quiet onStandardErrorAlready(echo);
                     log.AddToSystemLog(-1, QString(), line);
                 }),
          codec(clock, formats.decimalSign, [this](const QString &line) { log.AddToSystemLog(-1, QString(), line); }),
          operatorList(clock), window(operatorList), progressLabel(window),
          files(clock, formats, log, settings.logDirectory(), switchVersion()),
          gateway(settings, clock, log, prompt, formats, window.watchdogGrid(), warnings, &window),
          dbLog(gateway.logWriter()), receiptTab(window),
          receipts(clock, formats, log, files.xmlLogWriter(), receiptTab),
          engine(clock, formats, log, gateway.gateways(), *this, window, receipts), backupDb(gateway),
          backups(clock, log, files.appLog(), files.xmlLog(), backupDb),
          startUp(engine, gateway, files, backups, *this, settings, &dbLog),
          tcpLog(control<QListWidget>(window, "lstTCPLOG")), answerPort(engine, tcpLog, settings.answerPort()),
          watchdog(engine, clientLog, *this), configStore(gateway.clientConfig()), hubVariables(gateway.systemValues()),
          tcpSettings(configStore, settings, hubVariables, clock, formats, log),
          consoleDb(gateway.database(), gateway.systemValues()), parts{engine, consoleDb, *this, *this,
                                                                       *this,  *this,     *this, window},
          console(parts), lifecycle(parts, console, prompt, settings.lockFilePath(), &dbLog),
          queueLog(log, [this] { return PrintQueue(engine); }), queueLogWindow(queueLog)
    {
        // Set before the first line logged in this body, so that the note on a missing settings
        // file is echoed too. start() ends the echo after the load.
        log.setTap(&echo);
        if (!settings.exists())
            log.AddToSystemLog(-1, QString(),
                               QStringLiteral("The settings file %1 does not exist: every setting takes its default.")
                                   .arg(settings.path()));
        // The port use belongs to the engine, which is built after the gateway and from it, so it
        // can be handed over only now.
        gateway.attachPortUse(engine.portUse);
        // The codec is built before the window that holds the label, hence the setter in place of
        // a constructor argument.
        codec.setProgressLabel(&progressLabel);
        log.addOutput(&dbLog);
        log.addOutput(&operatorList);
        log.addOutput(&files.appLogOutput());
        QObject::connect(&window, &frmSwitch::errorLoggingChanged, [this](bool on) { dbLog.setErrorLogging(on); });
        QObject::connect(&window, &frmSwitch::xmlLogChanged, [this](bool on) { files.xmlLogWriter().setEnabled(on); });
        // Only the interval is set here; the timer starts in loadSender(), once the start-up has
        // come that far.
        tmrEmail.setInterval(50);
        QObject::connect(&tmrEmail, &QTimer::timeout, &receipts, &XMLSender::tick);
        // Closes a circle: the console and the lifecycle are built on the window, so the window
        // can learn of them only when both exist.
        window.attach(console, lifecycle, log);
        // An empty path leaves tickTimes null and the console without a recorder. Otherwise Parts
        // owns the file and the console gets a plain pointer.
        if (const QString path = settings.tickTimesPath(); !path.isEmpty()) {
            tickTimes = std::make_unique<TickTimesFile>(path, log);
            console.setTickTimes(tickTimes.get());
        }
    }

    // The link object, while the hub window has one.
    CommDisplay *link() const { return hubWindow ? hubWindow->hub().client() : nullptr; }

    // HubSender: the engine's packets go out through the hub window's link object.
    bool Send(const CommType &packet) override
    {
        // Without a hub window or a link object the packet is not sent and the answer is false.
        CommDisplay *c = link();
        return c && c->Send(packet);
    }

    // StartUpHooks
    void LoadAnswerPort() override { answerPort.Load(); }
    // The zax:: prefix is needed here and in the other forwarders of this kind: inside the struct
    // the bare name finds the member, which hides the free function.
    void InitWatchdogGrid() override { zax::InitWatchdogGrid(window.watchdogGrid()); }
    void LayoutQueueView() override { zax::LayoutQueueView(engine); }
    void setWDogPeriod(double days) override { watchdog.setWDogPeriod(days); }
    void lbReallocateTime(const QString &caption) override
    {
        control<QLabel>(window, "lbReallocateTime").setText(caption);
    }
    void lbUpdateClient(const QString &caption) override { control<QLabel>(window, "lbUpdateClient").setText(caption); }
    void lbQueSize(const QString &caption) override { window.lbQueSize(caption); }
    void txbXMLAddress(const QString &text) override { window.setText(MainText::txbXMLAddress, text); }
    void txbXMLPort(const QString &text) override { window.setText(MainText::txbXMLPort, text); }

    // SwitchServices
    std::int16_t InitialiseVariables() override
    {
        // The values are copied whatever the result. They must be in tcpSettings before load()
        // passes it to the hub window, and the lifecycle calls load() only after a result of 0.
        const std::int16_t result = startUp.InitialiseVariables();
        // The hub link runs as the device the start-up found, with the link values it read.
        tcpSettings.OwnDeviceId = engine.vars.OwnDeviceId;
        takeLinkSettings(startUp.tcpValues(), tcpSettings.Variables);
        return result;
    }
    bool CheckApplWDog() override { return watchdog.CheckApplWDog(); }
    void TimeForBackup() override { backups.TimeForBackup(); }
    void CheckXmlLogBackup() override { backups.CheckXmlLogBackup(); }

    // ReceiptConsole: the sender runs on its 50 ms timer tmrEmail.
    void InitXMLAckArray() override { receipts.InitXMLAckArray(); }
    void loadSender() override { tmrEmail.start(); }
    void stopSender() override { tmrEmail.stop(); }
    // The same as stopSender(), as the timer is all there is to unload. The close calls both, and
    // stopping a stopped timer does nothing.
    void unloadSender() override { tmrEmail.stop(); }
    std::int16_t CountXMLAcks() const override { return receipts.CountXMLAcks(); }
    void AddXMLStatus(const QString &line) override { receipts.AddXMLStatus(line); }
    QString XMLStatusText() const override { return receipts.XMLStatusText(); }

    // QueueViewRoutines: the engine's own queue view.
    void AddActivityEntry(int index) override { zax::AddActivityEntry(engine, index); }
    void FillActivityList() override { zax::FillActivityList(engine); }
    void RefreshQueueView() override { zax::RefreshQueueView(engine); }

    // SideWindows
    void unloadAnswerPort() override { answerPort.Unload(); }
    void showQueueLog() override
    {
        // The window is a member made once with Parts; raise() brings it to the front when it is
        // already open behind another.
        queueLogWindow.show();
        queueLogWindow.raise();
    }
    void unloadQueueLog() override { queueLogWindow.close(); }

    // HubWindow: frmTCPHub, made at its load and gone once it has closed.
    bool Connected() const override
    {
        // Three cases: unloaded is false, loaded with a link object asks the hub, and loaded
        // without one throws. In Form_QueryUnload() that exception leads to the forced close.
        if (!isLoaded())
            return false; // unloaded: the link went with it
        if (!link())
            throw ZaxError(QStringLiteral("Object variable or With block variable not set"));
        return hubWindow->hub().Connected();
    }
    void load() override
    {
        // The window has no parent and deletes itself after an accepted close; the QPointer then
        // turns null by itself. It is given the address of linkWindow, which stays the same while
        // the window inside it changes.
        hubWindow = new frmTCPHub(tcpSettings, codec, log, clientLog, prompt, *this, &linkWindow);
        hubWindow->setAttribute(Qt::WA_DeleteOnClose);
        // Both connections are made before Form_Load(), so that a link object announced during the
        // load already gets its link window.
        QObject::connect(&hubWindow->hub(), &TCPHub::clientLoaded, [this](CommDisplay *c) { attachLink(*c); });
        // The link window was built on a reference to this link object, so it is dropped when the
        // hub announces the unloading.
        QObject::connect(&hubWindow->hub(), &TCPHub::clientUnloading,
                         [this](CommDisplay *) { linkWindow.window.reset(); });
        hubWindow->Form_Load();
    }
    // The pointer alone is not enough: Qt deletes a closed window later, from the event loop, and
    // until then only the hub can tell that it is unloaded.
    bool isLoaded() const override { return hubWindow && hubWindow->hub().loaded(); }
    void unload() override
    {
        // A close that the window refuses leaves it open and the pointer set, so unload() can be
        // called again later.
        if (hubWindow)
            hubWindow->close();
    }
    void show() override
    {
        if (hubWindow)
            hubWindow->show();
    }
    void AddToOutputList(const QString &text) override
    {
        // Text that comes when there is no hub window is dropped.
        if (hubWindow)
            hubWindow->hub().AddToOutputList(text);
    }
    QString labRecordsProcessed(int index) const override
    {
        // Without a hub window the caption reads as a null string, and the setter below does
        // nothing.
        return hubWindow ? hubWindow->hub().labRecordsProcessed(index) : QString();
    }
    void setLabRecordsProcessed(int index, const QString &caption) override
    {
        if (hubWindow)
            hubWindow->hub().setLabRecordsProcessed(index, caption);
    }

    // ReceivedTextTarget: each text for this switch goes to the main window.
    void DoRecievedData(const QString &srce) override { window.DoRecievedData(srce); }

    // HubConnectionKiller: the switch watchdog drops a broken link.
    void KillConnection() override
    {
        // With no link object there is nothing to drop, so the call does nothing.
        if (CommDisplay *c = link())
            c->KillConnection();
    }

    // The link window of the current link object, as the hub window shows and hides it.
    struct LinkWindowSlot final : LinkWindowVisibility {
        void show() override
        {
            if (window)
                window->show();
        }
        void hide() override
        {
            if (window)
                window->hide();
        }
        bool isVisible() const override { return window && window->isVisible(); }
        // Filled by attachLink() and emptied when the link object unloads; in between, show() and
        // hide() do nothing and isVisible() is false.
        std::unique_ptr<LinkWindow> window;
    };

    // Runs for each link object the hub window loads. The link object is also the context of the
    // connection, so the connection ends with it and the next one starts with its own.
    void attachLink(CommDisplay &c)
    {
        linkWindow.window = std::make_unique<LinkWindow>(c);
        // The switch watchdog's packet waits in the send buffer from the moment the socket
        // connects; it must run inside the link's own step.
        QObject::connect(
            &c, &CommDisplay::SwitchWatchdogDue, &c, [this] { watchdog.SendSwitchWatchdogDue(); },
            Qt::DirectConnection);
    }

    // Members are built in the order they stand here, whatever the order of the initialiser list,
    // and destroyed in reverse. Moving one can hand an unbuilt object to another's constructor.
    // The settings are held by reference, so the caller must keep them for as long as the program
    // object lives.
    const SettingsFile &settings;
    const RegionalFormats formats;
    SystemClock clock;
    StartUpEcho echo;
    SystemLog log;
    // After echo and log, because its line writer uses both.
    MessageBoxPrompt prompt;
    CommShared codec;
    ClientLogRing clientLog;
    OperatorLogList operatorList;
    // Before progressLabel, receiptTab and tcpLog, which are built on the window or on controls
    // found in it.
    frmSwitch window;
    ProgressLabel progressLabel;
    SystemLogFiles files;
    WatchdogWarningText warnings;
    DatabaseGateway gateway;
    DbLogOutput dbLog;
    ReceiptTab receiptTab;
    XMLSender receipts;
    EngineContext engine;
    GatewayBackupDatabase backupDb;
    LogBackups backups;
    SwitchStartUp startUp;
    TcpLogList tcpLog;
    AnswerPort answerPort;
    SwitchWatchdog watchdog;
    ClientConfigSettingsStore configStore;
    SystemValuesHubVariables hubVariables;
    TCPSettings tcpSettings;
    GatewayConsoleDatabase consoleDb;
    ConsoleParts parts;
    SwitchConsole console;
    SwitchLifecycle lifecycle;
    QueueLog queueLog;
    frmQueueLog queueLogWindow;
    std::unique_ptr<TickTimesFile> tickTimes;
    QTimer tmrEmail;
    QPointer<frmTCPHub> hubWindow;
    LinkWindowSlot linkWindow;
    // Null until routeQtMessages() is called; the destructor detaches the route only if there is
    // one.
    QtMessageRoute *qtMessages = nullptr;

    // This body runs before any member is destroyed, so the hub window goes while the settings,
    // codec, logs, prompt and link window slot it was given still exist. If it has closed and been
    // deleted already, the pointer is null and nothing happens.
    ~Parts() override
    {
        // Qt's messages from here on have no log to go to.
        if (qtMessages)
            qtMessages->detach();
        // A hub window still open when the program ends goes with it.
        std::unique_ptr<frmTCPHub> open(hubWindow.data());
    }
};

SwitchProgram::SwitchProgram(const SettingsFile &settings, bool unattended, QObject *parent)
    : QObject(parent), p_(std::make_unique<Parts>(settings, unattended))
{}

// Defaulted here and not in the header, because unique_ptr can delete Parts only where the struct
// is complete.
SwitchProgram::~SwitchProgram() = default;

bool SwitchProgram::start()
{
    // True also after a failed start-up: the window is then up, and the system tick closes it.
    const bool started = p_->lifecycle.Form_Load();
    // The start-up has said how it went; the close after a failed one adds nothing.
    p_->echo.stop();
    return started;
}

void SwitchProgram::routeQtMessages(QtMessageRoute &route)
{
    // The callbacks below keep this pointer, which is good until ~Parts() detaches the route. The
    // route must therefore outlive the program object.
    Parts *parts = p_.get();
    parts->qtMessages = &route;
    route.attach(
        [parts](const QString &line) {
            // Qt's messages belong in the log, not on standard error.
            const StartUpEcho::Quiet notShown(parts->echo);
            parts->log.AddToSystemLog(-1, QString(), line);
        },
        [parts] { return parts->log.flushing(); });
}

int SwitchProgram::run()
{
    // A refused start never enters the loop, as no window would be there to end it.
    if (!start())
        return p_->lifecycle.exitStatus();
    QEventLoop loop;
    QObject::connect(&p_->window, &frmSwitch::unloaded, &loop, &QEventLoop::quit);
    loop.exec();
    // After a failed start-up, for example, start() returned true with the status already 1; the
    // loop ran until the system tick closed the window, and 1 is returned here.
    return p_->lifecycle.exitStatus();
}

void SwitchProgram::exit()
{
    // In an ordinary close this does not end the loop itself: it sets the terminate flag, and a
    // later system tick closes the window, which makes run() return.
    p_->lifecycle.mnuExit_Click();
}

frmSwitch &SwitchProgram::mainWindow()
{
    return p_->window;
}

QWidget *SwitchProgram::hubWindow()
{
    return p_->hubWindow.data();
}

namespace {

// A signal handler can reach nothing but what is global, and may only write to a pipe: the
// one piece of global state of the program, written once before the handlers are set.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // write() is among the calls allowed in a signal handler. Its result is dropped because
    // nothing could be reported from here.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void routeTerminationSignals(SwitchProgram &program)
{
    // Without a pipe no handler is set, and both signals keep the action they had.
    if (::pipe(signalPipe) != 0)
        return;
    // A child of the program object, so it is deleted with it.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &program);
    QObject::connect(notifier, &QSocketNotifier::activated, &program, [&program] {
        char byte = 0;
        // One byte is taken for each activation. Two signals leave two bytes, so the notifier
        // fires again and exit() is called twice.
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        program.exit();
    });
    // The handlers are set last, when the pipe and its notifier are ready for the first byte.
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted go on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace zax
