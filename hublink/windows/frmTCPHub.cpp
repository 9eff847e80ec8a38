/*
 * Builds the hub window's controls in code and connects them in two directions. Clicks, menu
 * actions, timer ticks and watched box events go through guarded() to the TCPHub or its setup
 * lock, and the TCPHub answers through the view methods at the end, which only read or change
 * widgets. The controls must be built before any view method is used, since those follow the
 * control pointers unchecked. Two flags are kept here: busy_ pairs each wait cursor with one
 * restore, and formLoaded_ lets the unload run once per load.
 */
#include "hublink/windows/frmTCPHub.h"

#include "hublink/TCPSettings.h"
#include "hublink/windows/CaptionFit.h"
#include "hublink/windows/frmHubSetup.h"
#include "log/SystemLog.h"

#include <QAction>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

namespace zax {

namespace {

// Twips to pixels: 15 twips a pixel.
QRect twips(int left, int top, int width, int height)
{
    // The division drops any remainder instead of rounding. The places used in this window are
    // multiples of 15, so nothing is lost: a button of 855 by 255 twips becomes 57 by 17 pixels.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// Hands back the same pointer with its own type, so a control can be made, named and stored or
// added in one expression.
template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

} // namespace

// The adapter refers to the window's lstOutput pointer itself, not to a copy of it. It is
// therefore made while that pointer is still null and finds the list once buildControls() has set
// it; its methods must not be called earlier.
int frmTCPHub::OutputListBox::count() const
{
    return list_->count();
}

void frmTCPHub::OutputListBox::removeItem(int index)
{
    // For an index outside the list takeItem() gives null, and nothing is deleted.
    std::unique_ptr<QListWidgetItem> taken(list_->takeItem(index)); // a taken item is the caller's
}

void frmTCPHub::OutputListBox::insertItem(int index, const QString &text)
{
    // QListWidget limits the index itself: one below 0 inserts at the front, one past the end
    // appends.
    list_->insertItem(index, text);
}

void frmTCPHub::OutputListBox::setCurrentRow(int index)
{
    list_->setCurrentRow(index);
}

// hub_ is the last member and receives this window as its view before the body runs, when the
// control pointers are still null. Its constructor must therefore not call back into the view;
// such calls have to wait until buildControls() has finished.
frmTCPHub::frmTCPHub(TCPSettings &settings, const CommShared &codec, SystemLog &log, ClientLogRing &clientLog,
                     Prompt &prompt, ReceivedTextTarget &mainForm, LinkWindowVisibility *linkWindow, QWidget *parent)
    : QWidget(parent), log_(log), prompt_(prompt),
      hub_(settings, codec, log, clientLog, prompt, mainForm, *this, linkWindow)
{
    setObjectName(QStringLiteral("frmTCPHub"));
    setWindowTitle(QStringLiteral("TCP Setup"));
    buildControls();

    // Setting an interval does not start a timer. All three stay still until the hub calls
    // setTimerTCPEnabled() or setLinkTimersEnabled().
    tmrTCP = named(new QTimer(this), QStringLiteral("tmrTCP"));
    tmrTCP->setInterval(500);
    connect(tmrTCP, &QTimer::timeout, this, [this] { guarded("tmrTCP_Timer", [this] { hub_.tmrTCP_Timer(); }); });
    Engine = named(new QTimer(this), QStringLiteral("Engine"));
    Engine->setInterval(2000);
    connect(Engine, &QTimer::timeout, this, [this] { guarded("Engine_Timer", [this] { hub_.Engine_Timer(); }); });
    tmr_HubState = named(new QTimer(this), QStringLiteral("tmr_HubState"));
    tmr_HubState->setInterval(500);
    connect(tmr_HubState, &QTimer::timeout, this,
            [this] { guarded("tmr_HubState_Timer", [this] { hub_.tmr_HubState_Timer(); }); });
}

frmTCPHub::~frmTCPHub()
{
    // The override cursor belongs to the whole application, so a window destroyed while busy would
    // otherwise leave the wait cursor behind for every other window.
    if (busy_)
        QGuiApplication::restoreOverrideCursor();
}

// Whatever the handler returns is dropped, so a caller that needs a result captures a variable and
// gives it the value to keep if the handler throws, as closeEvent() does. The procedure name only
// labels the log entry.
template <typename F> void frmTCPHub::guarded(const char *procedure, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        log_.AddToSystemLog(-1, QString(),
                            QLatin1String(procedure) + QStringLiteral(": Error: Windows reports ") +
                                QString::fromLocal8Bit(e.what()));
    } catch (...) {
        log_.AddToSystemLog(-1, QString(),
                            QLatin1String(procedure) + QStringLiteral(": Error: Windows reports unknown error"));
    }
}

// Sets every control pointer of the window; the timers are made afterwards by the constructor.
// Each widget gets a parent, which deletes it, so the stored pointers own nothing.
void frmTCPHub::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    // One statement each: the order of a call's arguments is the compiler's, that of the menus is not.
    QMenu *commsMenu = bar->addMenu(QStringLiteral("Comms"));
    QMenu *settingsMenu = bar->addMenu(QStringLiteral("Comm Settings"));
    buildMenus(commsMenu, settingsMenu);

    auto *top = new QHBoxLayout;
    auto *frameBanner = named(new QFrame(this), QStringLiteral("frameBanner"));
    frameBanner->setFrameShape(QFrame::Box);
    auto *bannerLayout = new QHBoxLayout(frameBanner);
    Banner = named(new QLabel(QStringLiteral("Starting"), frameBanner), QStringLiteral("Banner"));
    bannerLayout->addWidget(Banner);
    // The stretch of 1 gives the banner all spare width, and the "Hide" button keeps its own.
    top->addWidget(frameBanner, 1);
    auto *cmdHideTCP = named(new QPushButton(QStringLiteral("Hide"), this), QStringLiteral("cmdHideTCP"));
    connect(cmdHideTCP, &QPushButton::clicked, this,
            [this] { guarded("cmdHideTCP_Click", [this] { hub_.cmdHideTCP_Click(); }); });
    top->addWidget(cmdHideTCP);
    layout->addLayout(top);

    tabTCP = named(new QTabWidget(this), QStringLiteral("tabTCP"));
    layout->addWidget(tabTCP);

    // "Logs": the counters of received texts and the output list.
    auto *logs = new QWidget(tabTCP);
    auto *logsLayout = new QVBoxLayout(logs);
    auto *counts = new QHBoxLayout;
    counts->addWidget(named(new QLabel(QStringLiteral("Processed"), logs), QStringLiteral("Label1")));
    labRecordsProcessed[0] = named(new QLabel(logs), QStringLiteral("labRecordsProcessed_0"));
    counts->addWidget(labRecordsProcessed[0]);
    counts->addWidget(named(new QLabel(QStringLiteral("Last Processed"), logs), QStringLiteral("Label2")));
    labRecordsProcessed[1] = named(new QLabel(logs), QStringLiteral("labRecordsProcessed_1"));
    counts->addWidget(labRecordsProcessed[1]);
    counts->addStretch();
    logsLayout->addLayout(counts);
    lstOutput = named(new QListWidget(logs), QStringLiteral("lstOutput"));
    QFont fixed(QStringLiteral("Courier New"));
    // Where the named font is not installed, the hint asks for another fixed-pitch one, so that
    // text aligned by columns stays aligned.
    fixed.setStyleHint(QFont::Monospace);
    lstOutput->setFont(fixed);
    logsLayout->addWidget(lstOutput);
    tabTCP->addTab(logs, QStringLiteral("Logs"));

    // "Setup": the test frame, the password panel and the general setup.
    auto *setup = new QWidget(tabTCP);
    auto *setupLayout = new QGridLayout(setup);
    frmSetupTEST = named(new QGroupBox(QStringLiteral("Test"), setup), QStringLiteral("frmSetupTEST"));
    auto *testLayout = new QHBoxLayout(frmSetupTEST);
    auto *cmdMonitorTest =
        named(new QPushButton(QStringLiteral("Test"), frmSetupTEST), QStringLiteral("cmdMonitorTest"));
    connect(cmdMonitorTest, &QPushButton::clicked, this,
            [this] { guarded("cmdMonitorTest_Click", [this] { hub_.cmdMonitorTest_Click(); }); });
    testLayout->addWidget(cmdMonitorTest);
    testLayout->addWidget(
        named(new QLabel(QStringLiteral("Send Test Flag to Monitor"), frmSetupTEST), QStringLiteral("Label6")));
    setupLayout->addWidget(frmSetupTEST, 0, 0);

    frmSetupPassword =
        named(new QGroupBox(QStringLiteral("Setup Password Control"), setup), QStringLiteral("frmSetupPassword"));
    // The panel's children are placed by hand, without a layout, so the grid cannot work out how
    // much room they need. The minimum of 201 by 134 pixels tells it.
    frmSetupPassword->setMinimumSize(3015 / 15, 2010 / 15);
    // Each button is 855 twips wide, so the last one ends at 2040 + 855 = 2895. That leaves 120 of
    // the 3015 twips of the frame free at the right, the same margin as at the left.
    const std::array<int, 3> buttonLeft{120, 1080, 2040};
    // These are starting captions. showPasswordPanel() rewrites those of buttons 0 and 2, while
    // button 1 keeps "Change".
    const std::array<QString, 3> buttonCaption{QStringLiteral("&Lock"), QStringLiteral("Change"),
                                               QStringLiteral("&Ok")};
    const std::array<int, 3> boxTop{840, 1200, 1560};
    const std::array<QString, 3> labelCaption{QStringLiteral("Old Password"), QStringLiteral("New Password"),
                                              QStringLiteral("Confirm Password")};
    for (int i = 0; i < 3; ++i) {
        const auto n = static_cast<std::size_t>(i);
        cmdSetupPassword[n] =
            named(new QPushButton(buttonCaption[n], frmSetupPassword), QStringLiteral("cmdSetupPassword_%1").arg(i));
        cmdSetupPassword[n]->setGeometry(twips(buttonLeft[n], 360, 855, 255));
        // The index is captured by value, because the click comes long after the loop variable is
        // gone.
        connect(cmdSetupPassword[n], &QPushButton::clicked, this,
                [this, i] { guarded("cmdSetupPassword_Click", [this, i] { hub_.lock().cmdSetupPassword_Click(i); }); });
        txtSetupPassword[n] = named(new QLineEdit(frmSetupPassword), QStringLiteral("txtSetupPassword_%1").arg(i));
        txtSetupPassword[n]->setGeometry(twips(120, boxTop[n], 1335, 285));
        txtSetupPassword[n]->setEchoMode(QLineEdit::Password);
        // The property takes the code of the mask character; 42 is the asterisk.
        txtSetupPassword[n]->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
        txtSetupPassword[n]->installEventFilter(this);
        lblSetupPassword[n] =
            named(new QLabel(labelCaption[n], frmSetupPassword), QStringLiteral("lblSetupPassword_%1").arg(i));
        lblSetupPassword[n]->setGeometry(twips(1560, boxTop[n], 1335, 255));
    }
    // Cancel takes no focus, so pressing it checks no box on the way.
    cmdSetupPassword[2]->setFocusPolicy(Qt::NoFocus);
    lblSetupPasswordD =
        named(new QLabel(QStringLiteral("UNLOCKED"), frmSetupPassword), QStringLiteral("lblSetupPasswordD"));
    // The status label shares its room with the boxes: it spans 1050 to 1515 twips from the top,
    // across the boxes at 840 and 1200. Which of them is seen depends on the visibility flags
    // given to showPasswordPanel().
    lblSetupPasswordD->setGeometry(twips(435, 1050, 2295, 465));
    QFont status = lblSetupPasswordD->font();
    status.setBold(true);
    status.setPointSize(15);
    lblSetupPasswordD->setFont(status);
    // This has to follow the font and the places set above, since a caption's width depends on its
    // font and the frame is measured from the final places.
    showPanelCaptionsWhole();
    setupLayout->addWidget(frmSetupPassword, 0, 1, 2, 1);

    frmSetup = named(new QGroupBox(QStringLiteral("General Setup"), setup), QStringLiteral("frmSetup_1"));
    auto *general = new QGridLayout(frmSetup);
    txtMaxOutputList = named(new QLineEdit(frmSetup), QStringLiteral("txtMaxOutputList"));
    // The filter is how the hub learns that this box gains the focus; no signal of the box is
    // connected.
    txtMaxOutputList->installEventFilter(this);
    general->addWidget(txtMaxOutputList, 0, 0);
    general->addWidget(
        named(new QLabel(QStringLiteral("Maximum List Size in Output Window"), frmSetup), QStringLiteral("Label5")), 0,
        1);
    general->addWidget(named(new QLabel(QStringLiteral("Version"), frmSetup), QStringLiteral("Label29")), 1, 0);
    lblVersion = named(new QLabel(frmSetup), QStringLiteral("lblVersion"));
    general->addWidget(lblVersion, 1, 1);
    general->addWidget(named(new QLabel(frmSetup), QStringLiteral("Image1")), 2, 0);
    auto *cmdHubSetup = named(new QPushButton(QStringLiteral("Hub Setup"), frmSetup), QStringLiteral("cmdHubSetup"));
    connect(cmdHubSetup, &QPushButton::clicked, this,
            [this] { guarded("cmdHubSetup_Click", [this] { cmdHubSetup_Click(); }); });
    general->addWidget(cmdHubSetup, 2, 1);
    setupLayout->addWidget(frmSetup, 1, 0);
    tabTCP->addTab(setup, QStringLiteral("Setup"));
}

// Asks the setup lock for its look in each of the states 0 to 4, unlocked and locked, ten looks in
// all, and fits the changing labels to the captions collected. Repeated captions do no harm. A
// state added to the lock must be added to this loop too, or its captions may be cut. Labels 1 and
// 2 keep one caption, so their present text is enough.
void frmTCPHub::showPanelCaptionsWhole()
{
    QStringList label0Captions;
    QStringList statusCaptions;
    for (int state = 0; state <= 4; ++state) {
        for (const bool locked : {false, true}) {
            const PasswordPanelLook look = SetupLock::panelFor(state, locked);
            label0Captions << look.label0;
            statusCaptions << look.statusCaption;
        }
    }
    fitCaptions(lblSetupPassword[0], label0Captions);
    fitCaption(lblSetupPassword[1]);
    fitCaption(lblSetupPassword[2]);
    fitCaptions(lblSetupPasswordD, statusCaptions);

    // The frame keeps the margin its layout gives at the right of the buttons and labels.
    constexpr int kRightMargin = 120 / 15;
    // Finds the right edge of the outermost child, hidden ones included. Without any growth that
    // is 193 pixels, and with the margin of 8 it gives the 201 already set. A label at 104 that
    // grew to 110 wide would end at 214 and push the minimum to 222.
    int right = 0;
    for (const QWidget *c : frmSetupPassword->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        right = std::max(right, c->geometry().x() + c->width());
    const QSize least = frmSetupPassword->minimumSize();
    // Taking the larger width means the frame can grow here but not shrink; its height stays.
    frmSetupPassword->setMinimumSize(std::max(least.width(), right + kRightMargin), least.height());
}

void frmTCPHub::buildMenus(QMenu *comms, QMenu *general)
{
    comms->setObjectName(QStringLiteral("mnuComm"));
    // The signal comes just before the menu opens, so the hub can still bring the items up to date
    // through showCommsMenu().
    connect(comms, &QMenu::aboutToShow, this, [this] { guarded("mnuComm_Click", [this] { hub_.mnuComm_Click(); }); });
    const std::array<QString, 3> captions{QStringLiteral("Connect"), QStringLiteral("Disconnect"),
                                          QStringLiteral("Setup")};
    for (int i = 0; i < 3; ++i) {
        QAction *a = comms->addAction(captions[static_cast<std::size_t>(i)]);
        a->setObjectName(QStringLiteral("mnuComms_%1").arg(i));
        connect(a, &QAction::triggered, this,
                [this, i] { guarded("mnuComms_Click", [this, i] { hub_.mnuComms_Click(i); }); });
        mnuComms[static_cast<std::size_t>(i)] = a;
    }
    general->setObjectName(QStringLiteral("mnuCommGeneral"));
    // Makes one checkable item whose action is a TCPHub method given by pointer. The handler
    // copies that pointer, because the connection outlives this call.
    const auto tick = [&](const QString &name, const QString &caption, void (TCPHub::*toggle)()) {
        QAction *a = general->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        // triggered is sent when the user picks the item, not when setChecked() is called.
        // showMenuTicks() can therefore set the ticks without setting off the toggles again. Qt
        // has already flipped the tick by the time the handler runs.
        connect(a, &QAction::triggered, this,
                [this, toggle] { guarded("mnuComms_Tick", [this, toggle] { (hub_.*toggle)(); }); });
        return a;
    };
    mnuCommsAutoConnect =
        tick(QStringLiteral("mnuCommsAutoConnect"), QStringLiteral("Auto Connect"), &TCPHub::mnuCommsAutoConnect_Click);
    mnuCommsShow = tick(QStringLiteral("mnuCommsShow"), QStringLiteral("Auto Show"), &TCPHub::mnuCommsShow_Click);
    // This item carries no tick, so it is connected directly and not through the helper.
    mnuCommsShowCC = general->addAction(QStringLiteral("Show Comms Class"));
    mnuCommsShowCC->setObjectName(QStringLiteral("mnuCommsShowCC"));
    connect(mnuCommsShowCC, &QAction::triggered, this,
            [this] { guarded("mnuCommsShowCC_Click", [this] { hub_.mnuCommsShowCC_Click(); }); });
    mnuCommsLockSetup =
        tick(QStringLiteral("mnuCommsLockSetup"), QStringLiteral("Comms Locked"), &TCPHub::mnuCommsLockSetup_Click);
}

bool frmTCPHub::Form_Load()
{
    // Set before the hub is called, so that closing still runs the unload when loading returns
    // false or throws. The call is not guarded, and an exception reaches the caller.
    formLoaded_ = true;
    return hub_.Form_Load();
}

void frmTCPHub::cmdHubSetup_Click()
{
    // open() returns at once, so the dialog must live on the heap. The attribute deletes it when
    // it is accepted or rejected, and the parent deletes it if the window goes first.
    auto *dialog = new frmHubSetup(hub_.hubSetup(), prompt_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void frmTCPHub::closeEvent(QCloseEvent *event)
{
    // If the question itself throws, this stays false and the window closes, so a failing handler
    // cannot keep it open for good.
    bool refused = false;
    guarded("Form_QueryUnload", [&] { refused = hub_.Form_QueryUnload(); });
    if (refused) {
        event->ignore();
        return;
    }
    if (formLoaded_) {
        // Cleared before the unload runs, so a further close, even one made during the unload,
        // does not repeat it. A window that was never loaded skips the unload.
        formLoaded_ = false;
        guarded("Form_Unload", [this] { hub_.Form_Unload(); });
    }
    event->accept();
}

// Watches the three password boxes and the list size box. It only passes news on and never
// swallows an event, so the boxes go on handling keys and focus as usual.
bool frmTCPHub::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtMaxOutputList && event->type() == QEvent::FocusIn)
        guarded("txtMaxOutputList_GotFocus", [this] { hub_.txtMaxOutputList_GotFocus(); });
    for (int i = 0; i < 3; ++i) {
        if (watched != txtSetupPassword[static_cast<std::size_t>(i)])
            continue;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Return and the keypad's Enter both reach the lock as 13, the carriage return code.
            // No other key is passed on.
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                guarded("txtSetupPassword_KeyPress", [this, i] { hub_.lock().txtSetupPassword_KeyPress(i, 13); });
        } else if (event->type() == QEvent::FocusOut) {
            guarded("txtSetupPassword_LostFocus", [this, i] { hub_.lock().txtSetupPassword_LostFocus(i); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- what the logic shows

QString frmTCPHub::caption() const
{
    return windowTitle();
}

void frmTCPHub::setCaption(const QString &text)
{
    setWindowTitle(text);
}

void frmTCPHub::setBusy(bool busy)
{
    // Qt stacks override cursors, so each set needs its own restore. Ignoring a repeated state
    // keeps at most one on the stack from this window: two calls with true followed by one with
    // false still bring the normal cursor back.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

// The queued close() passes through closeEvent(), so the hub is asked again and can still refuse.
// With the window as its context, the call is dropped if the window is destroyed first.
void frmTCPHub::unloadHubWindow()
{
    // Asked from inside a tick of the link: the window closes once that tick is over.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

// Hiding or disabling the box that has the focus can send it a FocusOut, which eventFilter()
// passes to the lock while this method is still running. The lock must bear being called back at
// that point.
void frmTCPHub::showPasswordPanel(const PasswordPanelLook &look)
{
    for (std::size_t i = 0; i < 3; ++i) {
        if (look.clearBoxes)
            txtSetupPassword[i]->clear();
        cmdSetupPassword[i]->setVisible(look.buttonVisible[i]);
        txtSetupPassword[i]->setEnabled(look.boxEnabled[i]);
        txtSetupPassword[i]->setVisible(look.boxVisible[i]);
        // A box and its label always appear and vanish together.
        lblSetupPassword[i]->setVisible(look.boxVisible[i]);
    }
    cmdSetupPassword[0]->setText(look.button0Caption);
    cmdSetupPassword[2]->setText(look.button2Caption);
    lblSetupPassword[0]->setText(look.label0);
    lblSetupPasswordD->setText(look.statusCaption);
    lblSetupPasswordD->setVisible(look.statusVisible);
    // A negative number leaves the focus alone. This comes last because a box that is still
    // disabled cannot take the focus.
    if (look.focusBox >= 0)
        txtSetupPassword[static_cast<std::size_t>(look.focusBox)]->setFocus();
}

QString frmTCPHub::passwordText(int box) const
{
    // The number must be 0, 1 or 2, as the array does not check it.
    return txtSetupPassword[static_cast<std::size_t>(box)]->text();
}

void frmTCPHub::setSetupFramesEnabled(bool enabled)
{
    // The password panel is left out on purpose of this switch: it stays usable while the other
    // two frames are disabled.
    frmSetup->setEnabled(enabled);
    frmSetupTEST->setEnabled(enabled);
}

void frmTCPHub::setVersionLabel(const QString &text)
{
    lblVersion->setText(text);
}

void frmTCPHub::setBanner(const QString &text)
{
    Banner->setText(text);
}

void frmTCPHub::setMaxOutputListText(const QString &text)
{
    txtMaxOutputList->setText(text);
}

QString frmTCPHub::recordsProcessed(int index) const
{
    // The label's text is the stored value: the hub reads back what setRecordsProcessed() last
    // wrote, and an empty text before that. Index 0 is "Processed" and 1 is "Last Processed".
    return labRecordsProcessed[static_cast<std::size_t>(index)]->text();
}

void frmTCPHub::setRecordsProcessed(int index, const QString &text)
{
    labRecordsProcessed[static_cast<std::size_t>(index)]->setText(text);
}

void frmTCPHub::setTimerTCPEnabled(bool enabled)
{
    // Starting a timer that already runs begins its interval anew, so enabling it again within 500
    // ms puts the next tick off.
    if (enabled)
        tmrTCP->start();
    else
        tmrTCP->stop();
}

void frmTCPHub::setLinkTimersEnabled(bool enabled)
{
    // These two are switched together but tick at their own pace, every 2000 and every 500 ms;
    // enabling them again restarts both intervals.
    for (QTimer *t : {Engine, tmr_HubState}) {
        if (enabled)
            t->start();
        else
            t->stop();
    }
}

void frmTCPHub::hideHubWindow()
{
    // Hiding sends no close event, so neither the unload question nor the unload runs, and the
    // timers keep ticking.
    hide();
}

void frmTCPHub::showCommsMenu(const CommsMenuLook &look)
{
    mnuComms[0]->setEnabled(look.connect);
    mnuComms[1]->setEnabled(look.disconnect);
    // Item 1 is the only one whose caption changes along with its state.
    mnuComms[1]->setText(look.item1Caption);
    mnuComms[2]->setEnabled(look.setup);
    mnuCommsAutoConnect->setEnabled(look.autoConnect);
    mnuCommsShow->setEnabled(look.autoShow);
    mnuCommsShowCC->setEnabled(look.showCC);
    mnuCommsLockSetup->setEnabled(look.lockSetup);
}

void frmTCPHub::showMenuTicks(bool autoConnect, bool autoShow, bool commsLocked)
{
    mnuCommsAutoConnect->setChecked(autoConnect);
    mnuCommsShow->setChecked(autoShow);
    mnuCommsLockSetup->setChecked(commsLocked);
}

} // namespace zax
