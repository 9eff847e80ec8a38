// The hub window as the operator sees it, offscreen: its controls by name, its texts whole,
// the password panel driven by keys and clicks, the menus, and the close that waits for the
// log-off.
#include "HubWindowFixture.h"

#include "hublink/SetupPasswordHash.h"
#include "hublink/windows/frmTCPHub.h"
#include "tests/support/WindowTexts.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

using namespace zax;
using namespace zax::test;

namespace {

// The window over the real link, its timers running, against a stand-in hub.
struct Window : HubWindowParts {
    // The rows go into the store after w is built, so they count because Form_Load reads the store
    // later. Further rows, such as SetupLocked, must likewise be inserted before a test calls
    // Form_Load. The store keeps flags as the texts "True" and "False".
    explicit Window(bool autoConnect = false) : w(rig.settings, codec, rig.log, ring, prompt, target, &linkWindow)
    {
        rig.store.rows.insert(QStringLiteral("Auto Connect"),
                              autoConnect ? QStringLiteral("True") : QStringLiteral("False"));
        rig.store.rows.insert(QStringLiteral("DisableCommSetup"), QStringLiteral("False"));
    }
    // Looks up by object name and type together: a control that has the name but another type
    // gives null.
    template <typename T> T *find(const QString &name) { return w.findChild<T *>(name); }
    // Box 0 takes the current password, box 1 the new one and box 2 its repetition.
    QLineEdit *box(int i) { return find<QLineEdit>(QStringLiteral("txtSetupPassword_%1").arg(i)); }
    // Button 0 starts the unlocking, button 1 a change of the password, and button 2 cancels.
    QPushButton *button(int i) { return find<QPushButton>(QStringLiteral("cmdSetupPassword_%1").arg(i)); }
    // A widget reports hasFocus() only in the active window, so tests that follow the focus start
    // here and not with a plain show().
    bool showActive()
    {
        w.show();
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w);
    }

    // As a member of the derived struct, w is built after the settings, log, prompt and link
    // window it refers to, and destroyed before them.
    frmTCPHub w;
};

} // namespace

class TestFrmTCPHub : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theControlsCarryTheirNames()
    {
        Window f;
        // The caption from construction; Form_Load replaces it with kLoadedCaption.
        QCOMPARE(f.w.windowTitle(), QStringLiteral("TCP Setup"));
        QVERIFY(f.w.Form_Load());
        QCOMPARE(f.w.windowTitle(), TCPHub::kLoadedCaption);
        // Searched as plain QWidget because the names belong to controls of different types. The
        // name is also the failure message, so a missing control is told at once.
        for (const char *name : {"frameBanner", "tabTCP", "lstOutput", "frmSetupTEST", "frmSetupPassword", "frmSetup_1",
                                 "txtMaxOutputList", "lblSetupPasswordD", "Image1"})
            QVERIFY2(f.w.findChild<QWidget *>(QLatin1String(name)), name);
        QCOMPARE(f.find<QLabel>(QStringLiteral("Banner"))->text(), QStringLiteral("Starting"));
        QCOMPARE(f.find<QPushButton>(QStringLiteral("cmdHideTCP"))->text(), QStringLiteral("Hide"));
        QStringList menus;
        for (const QAction *a : f.w.findChild<QMenuBar *>()->actions())
            menus << a->text();
        QCOMPARE(menus, QStringList({QStringLiteral("Comms"), QStringLiteral("Comm Settings")}));
        QCOMPARE(f.find<QLabel>(QStringLiteral("lblVersion"))->text(), QStringLiteral("1.00.00 (08)"));
        QCOMPARE(f.find<QLabel>(QStringLiteral("labRecordsProcessed_0"))->text(), QStringLiteral("0"));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("txtMaxOutputList"))->text(), QStringLiteral("200"));
        // The first 22 characters of the row are skipped, so the comparison covers the message and
        // not what is written in front of it.
        QCOMPARE(f.find<QListWidget>(QStringLiteral("lstOutput"))->item(0)->text().mid(22),
                 QStringLiteral("System Initilized ... ok"));
        QCOMPARE(f.find<QLabel>(QStringLiteral("lblSetupPasswordD"))->text(), QStringLiteral("UNLOCKED"));
        QCOMPARE(f.button(0)->geometry(), QRect(8, 24, 57, 17));
        QCOMPARE(f.box(2)->geometry(), QRect(8, 104, 89, 19));
        QCOMPARE(f.box(0)->echoMode(), QLineEdit::Password);
        QVERIFY(f.find<QTimer>(QStringLiteral("tmrTCP"))->isActive());
        // The two intervals set the pace of the tests with real timers: the engine steps every 2
        // s, the hub state four times as often.
        QCOMPARE(f.find<QTimer>(QStringLiteral("Engine"))->interval(), 2000);
        QCOMPARE(f.find<QTimer>(QStringLiteral("tmr_HubState"))->interval(), 500);
        // The main window writes the counters through the hub window's logic.
        f.w.hub().setLabRecordsProcessed(1, QStringLiteral("10:15:30 17/12/2026"));
        QCOMPARE(f.find<QLabel>(QStringLiteral("labRecordsProcessed_1"))->text(),
                 QStringLiteral("10:15:30 17/12/2026"));
        f.w.hub().AddToOutputList(QStringLiteral("a received text"));
        QCOMPARE(f.find<QListWidget>(QStringLiteral("lstOutput"))->currentRow(), 0);
    }

    // Every text shows whole in its font on both tabs, the counters and the list size at
    // their highest, the password panel in each of its looks; every control lies inside its
    // frame or tab and none runs into another.
    void textsShowWhole_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("locked");
        // The numbers are PasswordState values: 0 at rest, 2 while box 0 asks for the current
        // password, 3 while box 1 asks for the new one.
        QTest::newRow("idle") << 0 << false;
        QTest::newRow("idle, locked") << 0 << true;
        QTest::newRow("change: the current password") << 2 << false;
        QTest::newRow("change: the new password") << 3 << false;
    }
    void textsShowWhole()
    {
        QFETCH(int, state);
        QFETCH(bool, locked);
        Window f;
        QVERIFY(f.w.Form_Load());
        // Wide values are set after the load, so that loading can't put the short starting texts
        // back before the widths are measured.
        f.w.hub().setLabRecordsProcessed(0, QString::number(999999999));
        f.w.hub().setLabRecordsProcessed(1, QStringLiteral("23:59:58 28/12/2026"));
        f.find<QLineEdit>(QStringLiteral("txtMaxOutputList"))->setText(QString::number(32767));
        QString banner;
        // Picks the banner with the most characters; on a tie the earlier one stays, since only a
        // longer text replaces it.
        for (const QString &text : TCPHub::BannerText())
            banner = text.size() > banner.size() ? text : banner;
        f.find<QLabel>(QStringLiteral("Banner"))->setText(banner);
        f.w.hub().lock().SetSetupLock(locked);
        f.w.hub().lock().SetPasswordState(state);
        f.w.show();
        // Sizes and positions are measured below, so the window must really be on the (offscreen)
        // display first.
        QVERIFY(QTest::qWaitForWindowExposed(&f.w));
        auto *tabs = f.find<QTabWidget>(QStringLiteral("tabTCP"));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            // A tab widget shows one page at a time. Each page is brought to the front and its
            // pending layout events run before its texts and positions are checked.
            tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            const QStringList cut = cutTexts(&f.w);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
            const QStringList misplaced = misplacedControls(&f.w);
            QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QStringLiteral(", "))));
        }
    }

    void thePanelUnlocksWithTheTypedPassword()
    {
        Window f;
        f.rig.store.rows.insert(QStringLiteral("SetupLocked"), QStringLiteral("True"));
        // The store holds the hashed form of the password, while the test types the plain text
        // further down.
        f.rig.store.rows.insert(QStringLiteral("SetupPassword"), setuppassword::hashedForm(QStringLiteral("Pass1")));
        QVERIFY(f.w.Form_Load());
        QVERIFY(f.showActive());
        // The password panel is on the second tab; controls on a page that isn't current are not
        // visible and can't take the focus.
        f.find<QTabWidget>(QStringLiteral("tabTCP"))->setCurrentIndex(1);
        QVERIFY(!f.find<QGroupBox>(QStringLiteral("frmSetup_1"))->isEnabled());
        QVERIFY(!f.find<QPushButton>(QStringLiteral("cmdHubSetup"))->isEnabled());
        // The ampersand marks the shortcut letter and is part of what text() returns.
        QCOMPARE(f.button(0)->text(), QStringLiteral("&UnLock"));
        QTest::mouseClick(f.button(0), Qt::LeftButton);
        QVERIFY(f.box(0)->isVisible() && !f.box(1)->isVisible());
        // The focus may arrive through the event loop, so it is waited for before keys are sent.
        QTRY_VERIFY(f.box(0)->hasFocus());
        QTest::keyClicks(f.box(0), QStringLiteral("Pass1"));
        QTest::keyClick(f.box(0), Qt::Key_Return);
        QCOMPARE(f.prompt.shown(), QStringList());
        QVERIFY(!f.rig.settings.SetupLocked);
        QVERIFY(f.find<QGroupBox>(QStringLiteral("frmSetup_1"))->isEnabled());
        QVERIFY(f.find<QGroupBox>(QStringLiteral("frmSetupTEST"))->isEnabled());
        QVERIFY(f.find<QPushButton>(QStringLiteral("cmdHubSetup"))->isEnabled());
        QCOMPARE(f.find<QLabel>(QStringLiteral("lblSetupPasswordD"))->text(), QStringLiteral("UNLOCKED"));
        // After the unlocking the box is hidden and also emptied, so the typed password doesn't
        // stay behind in the control.
        QVERIFY(!f.box(0)->isVisible());
        QCOMPARE(f.box(0)->text(), QString());
    }

    // Cancel is clicked with text still in box 0. The empty prompt list shows that leaving the box
    // this way brings up no message about the half typed password, and the setup stays locked.
    void cancelChecksNothing()
    {
        Window f;
        f.rig.store.rows.insert(QStringLiteral("SetupLocked"), QStringLiteral("True"));
        QVERIFY(f.w.Form_Load());
        QVERIFY(f.showActive());
        f.find<QTabWidget>(QStringLiteral("tabTCP"))->setCurrentIndex(1);
        QTest::mouseClick(f.button(0), Qt::LeftButton);
        QTRY_VERIFY(f.box(0)->hasFocus());
        QTest::keyClicks(f.box(0), QStringLiteral("half typed"));
        QCOMPARE(f.button(2)->text(), QStringLiteral("&Cancel"));
        QTest::mouseClick(f.button(2), Qt::LeftButton);
        QCOMPARE(f.prompt.shown(), QStringList());
        QVERIFY(f.rig.settings.SetupLocked);
        QCOMPARE(f.w.hub().lock().PasswordState, std::int16_t(0));
        QCOMPARE(f.box(0)->text(), QString());
    }

    // Walks PasswordState through 2, 3 and 4 to the end. Return in one box checks it and moves the
    // focus to the next, so the old box also loses the focus; a second check on that occasion
    // could advance the state or prompt again.
    void aChangeMovesTheFocusAndChecksEachBoxOnce()
    {
        Window f;
        QVERIFY(f.w.Form_Load());
        QVERIFY(f.showActive());
        f.find<QTabWidget>(QStringLiteral("tabTCP"))->setCurrentIndex(1);
        QTest::mouseClick(f.button(1), Qt::LeftButton);
        QTRY_VERIFY(f.box(0)->hasFocus());
        QTest::keyClick(f.box(0), Qt::Key_Return); // no password set: the empty one matches
        QCOMPARE(f.w.hub().lock().PasswordState, std::int16_t(3));
        QTRY_VERIFY(f.box(1)->hasFocus());
        QTest::keyClicks(f.box(1), QStringLiteral("New2"));
        QTest::keyClick(f.box(1), Qt::Key_Return);
        QCOMPARE(f.w.hub().lock().PasswordState, std::int16_t(4));
        QTRY_VERIFY(f.box(2)->hasFocus());
        QTest::keyClicks(f.box(2), QStringLiteral("New2"));
        QTest::keyClick(f.box(2), Qt::Key_Return);
        // The whole list is compared, so exactly one message may have been shown during the three
        // steps.
        QCOMPARE(f.prompt.shown(), QStringList{QStringLiteral("Vuviz ERU Zirez Idodir: Password Changed")});
        // The setting holds the hashed form, so it is compared through matches() and not as text.
        QVERIFY(setuppassword::matches(f.rig.settings.SetupPassword, QStringLiteral("New2")));
        QVERIFY(!f.box(2)->isVisible());
    }

    void theCommsMenuEnablesByTheLockAndTheLink()
    {
        Window f;
        QVERIFY(f.w.Form_Load());
        auto *comms = f.find<QMenu>(QStringLiteral("mnuComm"));
        QVERIFY(comms);
        // Qt emits aboutToShow just before a menu opens. Emitting it by hand lets the window bring
        // the items up to date without a popup on the screen.
        Q_EMIT comms->aboutToShow();
        QVERIFY(f.find<QAction>(QStringLiteral("mnuComms_0"))->isEnabled());
        QCOMPARE(f.find<QAction>(QStringLiteral("mnuComms_1"))->text(), QStringLiteral("Stop"));
        f.find<QAction>(QStringLiteral("mnuCommsLockSetup"))->trigger();
        QVERIFY(f.find<QAction>(QStringLiteral("mnuCommsLockSetup"))->isChecked());
        // The lock has changed since the last refresh, so the menu is "opened" again before its
        // items are read.
        Q_EMIT comms->aboutToShow();
        QVERIFY(!f.find<QAction>(QStringLiteral("mnuComms_0"))->isEnabled());
        QVERIFY(!f.find<QAction>(QStringLiteral("mnuCommsShow"))->isEnabled());
        // The lock disables the items for connecting and for showing the hub window's setup, yet
        // the link window can still be opened.
        QVERIFY(f.find<QAction>(QStringLiteral("mnuCommsShowCC"))->isEnabled());
        f.find<QAction>(QStringLiteral("mnuCommsShowCC"))->trigger();
        QVERIFY(f.linkWindow.visible);
        f.find<QAction>(QStringLiteral("mnuComms_0"))->trigger(); // a disabled item does nothing
        QVERIFY(!f.w.hub().connection().ConnectRequest);
    }

    // The close happens in two steps: the first close() is refused and starts the log-off, and the
    // window goes away by itself once the link is down.
    void closingWhileConnectedWaitsForTheLogOff()
    {
        Window f(true);
        QVERIFY(f.w.Form_Load());
        f.w.show();
        // The real timers: the engine connects within a few of its 2 s ticks.
        QTRY_VERIFY_WITH_TIMEOUT(f.w.hub().Connected() && f.hub.isMember(QStringLiteral("s01")), 15000);
        // close() answers false when the window ignores the close event, so the window has to be
        // still visible here.
        QVERIFY(!f.w.close());
        QVERIFY(f.w.isVisible());
        // No second close() is made; the state machine's timer has to finish the log-off and
        // unload the window.
        QTRY_VERIFY_WITH_TIMEOUT(!f.w.isVisible(), 30000);
        QVERIFY(f.w.windowTitle().endsWith(QStringLiteral("Terminating")));
        QVERIFY(!f.w.hub().loaded());
        QVERIFY(!f.hub.isMember(QStringLiteral("s01")));
        QCOMPARE(f.rig.store.rows.value(QStringLiteral("Load")), QStringLiteral("False"));
    }

    // Unlike a close, hiding leaves the hub window loaded, so the link can go on behind it.
    void hideOnlyHides()
    {
        Window f;
        QVERIFY(f.w.Form_Load());
        f.w.show();
        QTest::mouseClick(f.find<QPushButton>(QStringLiteral("cmdHideTCP")), Qt::LeftButton);
        QVERIFY(!f.w.isVisible());
        QVERIFY(f.w.hub().loaded());
    }
};

// The tests create widgets, which need the QApplication that this macro sets up.
QTEST_MAIN(TestFrmTCPHub)
#include "tst_frmtcphub.moc"
