#include "console/SwitchLifecycle.h"

#include "console/HandlerTrap.h"
#include "console/SwitchVersion.h"
#include "engine/Engine.h"
#include "engine/QueueStore.h"
#include "engine/RoutingPass.h"
#include "log/LogOutputs.h"
#include "platform/EventPump.h"
#include "platform/OleDate.h"
#include "platform/Prompt.h"
#include "platform/SingleInstanceLock.h"
#include "platform/StandardError.h"

namespace zax {

QString SwitchLifecycle::appTitle()
{
    return QStringLiteral("ZAX Switch");
}

QString SwitchLifecycle::anotherCopyText()
{
    return QStringLiteral("Another instance of ") + QStringLiteral("Vuviz ERU Zirez Idodir") +
           QStringLiteral(" is currently runnning on this PC.  Only one \r\n"
                          "instance of this client can run at any one time");
}

QString SwitchLifecycle::fatalText()
{
    return QStringLiteral("FATAL ERROR: Load function has failed to initialise, Terminating this application");
}

SwitchLifecycle::SwitchLifecycle(ConsoleParts parts, SwitchConsole &console, Prompt &prompt, QString lockFilePath,
                                 DbLogOutput *databaseLog, std::function<void(const QString &)> standardError)
    : p_(parts), console_(console), prompt_(prompt), lockFilePath_(std::move(lockFilePath)), databaseLog_(databaseLog),
      standardError_(standardError ? std::move(standardError) : writeToStandardError)
{}

SwitchLifecycle::~SwitchLifecycle() = default;

bool SwitchLifecycle::Form_Load()
{
    lock_ = std::make_unique<SingleInstanceLock>(lockFilePath_);
    const SingleInstanceLock::Result locked = lock_->tryAcquire();
    if (locked != SingleInstanceLock::Result::Acquired) {
        const QString text = locked == SingleInstanceLock::Result::HeldByOther
                                 ? anotherCopyText()
                                 : QStringLiteral("The single-copy lock cannot be taken: ") + lock_->errorText();
        lock_.reset();
        // Unattended, the box is only logged; standard error tells whoever started us.
        standardError_(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        prompt_.inform(appTitle(), text);
        exitStatus_ = 1;
        return false;
    }

    MainWindowView &v = p_.view;
    v.setCaption(QStringLiteral("Reseting Database Counters"));
    v.showWindow();
    pumpEvents();
    v.setText(MainText::lbClientStart, oledate::generalDateText(p_.engine.now(), p_.engine.formats));
    pumpEvents();
    v.setCaption(QStringLiteral("Initialising variables"));
    v.selectTab(0);

    if (!startUp()) {
        terminateFlag_ = 1;
        exitStatus_ = 1;
        prompt_.inform(appTitle(), fatalText());
    }
    v.Form_Resize();
    return true;
}

bool SwitchLifecycle::startUp()
{
    std::int16_t result = 1;
    // A step that fails ends the start-up as a failed one: the operator gets the fatal
    // message and the switch closes, rather than running half started.
    const bool ranThrough = trapHandler(p_.engine.log, QStringLiteral("Form_Load"), [&] {
        result = p_.services.InitialiseVariables();
        if (result != 0)
            return;
        MainWindowView &v = p_.view;
        console_.cmdDatabaseRESET_Click();
        v.setCaption(QStringLiteral("Initialising TCP comms to Hub"));
        p_.hub.load();
        terminateFlag_ = 0;
        v.enableTimer(MainTimer::tmrQUE, true);
        p_.engine.log.AddToSystemLog(-1, QString(),
                                     QStringLiteral("Main: Switch ") + p_.engine.vars.OwnDeviceId +
                                         QStringLiteral(" now operational using version ") + switchVersionText());
        v.setCaption(QStringLiteral("Initialising XML system"));
        p_.receipts.InitXMLAckArray();
        p_.receipts.loadSender();
        v.setCaption(QStringLiteral("SWITCH      VORQ    Version ") + switchVersionText());
    });
    return ranThrough && result == 0;
}

void SwitchLifecycle::Form_QueryUnload(std::int16_t &cancel, std::int16_t /*unloadMode*/)
{
    try {
        if (p_.hub.Connected()) {
            closeWithLinkUp();
            cancel = 1; // the system tick asks again once the link is down
        } else {
            closeWithLinkDown();
        }
    } catch (...) {
        forcedClose();
    }
}

void SwitchLifecycle::closeWithLinkUp()
{
    DoStatsReport(p_.engine, p_.view.text(MainText::txbDatabaseHits_0));
    p_.view.enableTimer(MainTimer::tmrQUE, false);
    p_.view.enableTimer(MainTimer::tmrQueView, false);
    // Refused while connected: the hub window logs off and then unloads itself.
    p_.hub.unload();
    p_.receipts.stopSender();
    p_.receipts.unloadSender();
    terminateFlag_ = 1;
}

void SwitchLifecycle::closeWithLinkDown()
{
    DoStatsReport(p_.engine, p_.view.text(MainText::txbDatabaseHits_0));
    // The hub window saves its settings through the database as it unloads, so it goes
    // while the connection and this switch's row are still there.
    if (p_.hub.isLoaded())
        p_.hub.unload();
    p_.db.SetUserIdInactive();
    dropTheQueue();
    flushWholeLog();
    if (p_.db.isOpen())
        p_.db.CloseSystemDatabase();
    p_.view.enableTimer(MainTimer::tmrQUE, false);
    p_.view.enableTimer(MainTimer::tmrQueView, false);
    p_.receipts.stopSender();
    p_.receipts.unloadSender();
    terminateFlag_ = 1;
    p_.windows.unloadAnswerPort();
    p_.windows.unloadQueueLog();
    flushWholeLog();
}

void SwitchLifecycle::forcedClose()
{
    // Each step on its own: the close must go through whatever state the switch is in.
    const auto step = [](auto &&f) {
        try {
            f();
        } catch (...) {
        }
    };
    step([&] { dropTheQueue(); });
    step([&] { flushWholeLog(); });
    step([&] {
        if (p_.db.isOpen())
            p_.db.CloseSystemDatabase();
    });
    step([&] { p_.view.enableTimer(MainTimer::tmrQUE, false); });
    step([&] { p_.view.enableTimer(MainTimer::tmrQueView, false); });
    step([&] { p_.view.enableTimer(MainTimer::tmrSystem, false); });
    terminateFlag_ = 1;
    step([&] { p_.windows.unloadAnswerPort(); });
    step([&] { p_.hub.unload(); });
    step([&] { p_.windows.unloadQueueLog(); });
    step([&] { flushWholeLog(); });
    step([&] { p_.view.unloadWindow(); });
}

void SwitchLifecycle::dropTheQueue()
{
    // The queue lives in memory only: what is still in it when the switch closes goes to
    // the archive as it stands, so that no message the switch took is lost without a trace.
    ArchiveAndDropLiveEntries(p_.engine, QStringLiteral("Main: "));
}

void SwitchLifecycle::flushWholeLog()
{
    // After the close the database log would open the connection again for its lines.
    if (databaseLog_ && !p_.db.isOpen())
        databaseLog_->setErrorLogging(false);
    SystemLog &log = p_.engine.log;
    // Bounded: an output that logs while it writes cannot keep the shutdown going.
    for (int round = 0; round < SystemLog::kRingSize && log.pendingLines() > 0; ++round)
        log.FlushSystemLog();
}

void SwitchLifecycle::mnuExit_Click()
{
    std::int16_t cancel = 0;
    Form_QueryUnload(cancel, 5);
    terminateFlag_ = 1;
}

void SwitchLifecycle::tmrSystem_Timer()
{
    try {
        p_.services.CheckXmlLogBackup();
    } catch (...) {
    }
    try {
        if (terminateFlag_ == 1)
            p_.view.closeWindow();
    } catch (...) {
    }
}

} // namespace zax
