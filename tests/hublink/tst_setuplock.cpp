// The setup lock and the hub menus: the password panel's transitions, its looks, the
// enabling of the menus, and what each menu item asks of the link.
#include "HubWindowFixture.h"

#include "hublink/SetupPasswordHash.h"

using namespace zax;
using namespace zax::test;

namespace {

struct Panel {
    Panel() : lock(rig.settings, view, prompt) {}
    // Events: "click N", "enter N text" (Enter in box N), "leave N text" (box N loses the
    // focus); the text is typed into the box first.
    void run(const QStringList &events)
    {
        for (const QString &e : events) {
            // The second word is the button or box number; whatever follows it is the typed text.
            const QStringList w = e.split(QLatin1Char(' '));
            const int n = w.at(1).toInt();
            if (w.at(0) == QStringLiteral("click")) {
                lock.cmdSetupPassword_Click(n);
                continue;
            }
            // The text goes into the view before the event, since the lock is told just the box
            // number. Joining the remaining words keeps spaces in a password, and "enter 1" with
            // nothing after it types an empty one.
            view.boxes[static_cast<std::size_t>(n)] = w.mid(2).join(QLatin1Char(' '));
            // 13 is the character code of the Enter key. Any first word other than "click" or
            // "enter" counts as leaving the box.
            if (w.at(0) == QStringLiteral("enter"))
                lock.txtSetupPassword_KeyPress(n, 13);
            else
                lock.txtSetupPassword_LostFocus(n);
        }
    }
    SettingsRig rig;
    RecordingHubView view;
    ScriptedPrompt prompt;
    // Declared last because members are built in declaration order, and the constructor hands the
    // three above to the lock.
    SetupLock lock;
};

// Builds an entry as ScriptedPrompt::shown() returns it: the fixed lead, then the message.
QString shown(const QString &text)
{
    return QStringLiteral("Vuviz ERU Zirez Idodir: ") + text;
}

} // namespace

// The tests work at three levels: the bare functions panelFor() and CommsMenuEnabling(), the lock
// alone through Panel, and the lock with menus and link through HubWindowFixture.
class TestSetupLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a starting lock and password, the events, and what must hold afterwards. The
    // states are 0 idle, 1 unlock, 2 current password, 3 new password and 4 confirmation. Button 0
    // locks or starts unlocking, button 1 starts a password change and button 2 cancels.
    void transitions_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("stored"); // "hash:<pw>" for the hashed form, else plain text
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("lockedAfter");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<QString>("unlocksWith"); // the password stored afterwards

        const QString pw = QStringLiteral("hash:Pass1");
        const QStringList none;
        QTest::newRow("locking needs no password")
            << false << pw << QStringList{"click 0"} << 0 << true << none << "Pass1";
        QTest::newRow("button 0 while locked asks for the password")
            << true << pw << QStringList{"click 0"} << 1 << true << none << "Pass1";
        QTest::newRow("the password unlocks")
            << true << pw << QStringList{"click 0", "enter 0 Pass1"} << 0 << false << none << "Pass1";
        QTest::newRow("leaving the box checks too")
            << true << pw << QStringList{"click 0", "leave 0 Pass1"} << 0 << false << none << "Pass1";
        // A wrong password does not leave the box open for another try: the panel goes back to
        // idle, still locked.
        QTest::newRow("a wrong password") << true << pw << QStringList{"click 0", "enter 0 nope"} << 0 << true
                                          << QStringList{shown("Incorrect password")} << "Pass1";
        QTest::newRow("letter case counts") << true << pw << QStringList{"click 0", "enter 0 pass1"} << 0 << true
                                            << QStringList{shown("Incorrect password")} << "Pass1";
        // The full change: click 1 gives state 2, the right password state 3, the new one state 4,
        // and an equal confirmation stores it and returns to 0. Knowing the password here does not
        // open the lock.
        QTest::newRow("a change while locked keeps the lock")
            << true << pw << QStringList{"click 1", "enter 0 Pass1", "enter 1 New2", "enter 2 New2"} << 0 << true
            << QStringList{shown("Password Changed")} << "New2";
        QTest::newRow("a change checks the current password first")
            << false << pw << QStringList{"click 1", "enter 0 wrong"} << 0 << false
            << QStringList{shown("Incorrect password")} << "Pass1";
        QTest::newRow("a confirmation that differs changes nothing")
            << false << pw << QStringList{"click 1", "enter 0 Pass1", "enter 1 New2", "enter 2 New3"} << 0 << false
            << QStringList{shown("New Password and Confirmed Password do not match")} << "Pass1";
        // After the change the first "click 0" locks, the second asks for the password, and the
        // empty text in box 0 unlocks.
        QTest::newRow("an empty new password is taken")
            << false << pw
            << QStringList{"click 1", "enter 0 Pass1", "enter 1", "enter 2", "click 0", "click 0", "enter 0"} << 0
            << false << QStringList{shown("Password Changed")} << "";
        // Enter in box 1 moves the panel to state 4, which disables that box, so a focus loss for
        // it can follow. State 4 listens to box 2, so the second event must neither move the panel
        // on nor raise a prompt.
        QTest::newRow("each state checks its own box once")
            << false << pw << QStringList{"click 1", "enter 0 Pass1", "enter 1 New2", "leave 1 New2"} << 4 << false
            << none << "Pass1";
        QTest::newRow("a box of another state is not checked")
            << true << pw << QStringList{"click 0", "leave 1 Pass1", "leave 2 Pass1"} << 1 << true << none << "Pass1";
        // Cancels from each state in turn. State 1 is reached by "click 0"; the others take the
        // first from - 1 events of the change, so from = 3 runs "click 1" and "enter 0 Pass1"
        // before "click 2".
        for (int from = 1; from <= 4; ++from) {
            QStringList events{"click 1", "enter 0 Pass1", "enter 1 New2"};
            if (from == 1)
                events = QStringList{"click 0"};
            events = events.mid(0, from == 1 ? 1 : from - 1);
            events << QStringLiteral("click 2");
            QTest::addRow("cancel from state %d", from) << true << pw << events << 0 << true << none << "Pass1";
        }
        // The empty box would match the empty password, so a cancel that checked it would open the
        // lock.
        QTest::newRow("cancel checks nothing, also with no password set")
            << true << "" << QStringList{"click 0", "click 2"} << 0 << true << none << "";
        QTest::newRow("a plain-text password unlocks once, then is kept hashed")
            << true << "Legacy" << QStringList{"click 0", "enter 0 Legacy"} << 0 << false << none << "Legacy";
        QTest::newRow("index 3 of the buttons does nothing")
            << true << pw << QStringList{"click 3"} << 0 << true << none << "Pass1";
    }
    void transitions()
    {
        QFETCH(bool, locked);
        QFETCH(QString, stored);
        QFETCH(QStringList, events);
        QFETCH(int, state);
        QFETCH(bool, lockedAfter);
        QFETCH(QStringList, prompts);
        QFETCH(QString, unlocksWith);

        Panel p;
        // The "hash:" mark is 5 characters long; the text behind it is the password to hash. Rows
        // without the mark store their text as it is.
        p.rig.settings.SetupPassword =
            stored.startsWith(QStringLiteral("hash:")) ? setuppassword::hashedForm(stored.mid(5)) : stored;
        // The lock is set through SetSetupLock() and not by writing the setting, because the state
        // of the view's frames is compared with it below.
        p.lock.SetSetupLock(locked);
        p.lock.SetPasswordState(0);
        p.run(events);
        QCOMPARE(int(p.lock.PasswordState), state);
        QCOMPARE(p.rig.settings.SetupLocked, lockedAfter);
        QCOMPARE(p.view.framesEnabled, !lockedAfter);
        QCOMPARE(p.prompt.shown(), prompts);
        // A password in plain text may remain just where it was left untouched; one that has been
        // used or changed must be in hashed form.
        QVERIFY(setuppassword::isHashed(p.rig.settings.SetupPassword) || p.rig.settings.SetupPassword == stored);
        // matches() is asked instead of comparing stored text, so the check works for a hashed and
        // for a plain password.
        QVERIFY(setuppassword::matches(p.rig.settings.SetupPassword, unlocksWith));
        if (state == 0) // nothing typed stays in a box of the idle panel
            QCOMPARE(p.view.boxes, (std::array<QString, 3>{}));
    }

    void aPlainPasswordIsHashedAfterItsFirstUse()
    {
        Panel p;
        p.rig.settings.SetupPassword = QStringLiteral("Legacy");
        p.lock.SetSetupLock(true);
        p.run({QStringLiteral("click 0"), QStringLiteral("enter 0 Legacy")});
        QVERIFY(setuppassword::isHashed(p.rig.settings.SetupPassword));
        // A hashed form that carried the password inside it would pass isHashed() but fail here.
        QVERIFY(!p.rig.settings.SetupPassword.contains(QStringLiteral("Legacy")));
        // The settings are saved explicitly, to show that the hash and not the plain text is what
        // reaches the store.
        QVERIFY(p.rig.settings.SaveTCPRegistry());
        QCOMPARE(p.rig.store.rows.value(QStringLiteral("SetupPassword")), p.rig.settings.SetupPassword);
    }

    // A hash naming a bound of the round count, 10,000 or 300,000, unlocks as any other.
    void aHashAtTheBoundsUnlocks_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::newRow("10,000") << 10000;
        QTest::newRow("300,000") << 300000;
    }
    void aHashAtTheBoundsUnlocks()
    {
        QFETCH(int, rounds);
        Panel p;
        p.rig.settings.SetupPassword = hashWithRounds(QStringLiteral("Pass1"), rounds);
        p.lock.SetSetupLock(true);
        p.run({QStringLiteral("click 0"), QStringLiteral("enter 0 Pass1")});
        // Both bounds are inclusive: a refused hash would show "Incorrect password" and leave the
        // lock closed.
        QCOMPARE(p.prompt.shown(), QStringList());
        QVERIFY(!p.rig.settings.SetupLocked);
    }

    // In the texts of 0 and 1 the character at position n belongs to button or box n. A focus of
    // -1 means that no box gets the focus.
    void looks_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("label0");
        QTest::addColumn<int>("focus");
        // With the panel idle, buttons 0 and 1 are offered and the boxes are hidden.
        QTest::newRow("0 idle") << 0 << "110"
                                << "000"
                                << "000"
                                << "Old Password" << -1;
        QTest::newRow("1 unlock") << 1 << "001"
                                  << "100"
                                  << "100"
                                  << "Enter Password" << 0;
        // A password change shows the three boxes from the start but enables one at a time: box 0
        // here, box 1 in state 3 and box 2 in state 4. That forces the order of entry.
        QTest::newRow("2 current") << 2 << "001"
                                   << "111"
                                   << "100"
                                   << "Enter Password" << 0;
        QTest::newRow("3 new") << 3 << "001"
                               << "111"
                               << "010"
                               << "Old Password" << 1;
        QTest::newRow("4 confirm") << 4 << "001"
                                   << "111"
                                   << "001"
                                   << "Old Password" << 2;
    }
    void looks()
    {
        QFETCH(int, state);
        QFETCH(QString, buttons);
        QFETCH(QString, boxes);
        QFETCH(QString, enabled);
        QFETCH(QString, label0);
        QFETCH(int, focus);
        const auto bits = [](const std::array<bool, 3> &a) {
            QString s;
            for (bool b : a)
                s += b ? QLatin1Char('1') : QLatin1Char('0');
            return s;
        };
        // The lock affects the caption of button 0 and the status text alone, so each row's
        // expectations must hold for both values.
        for (bool locked : {false, true}) {
            const PasswordPanelLook look = SetupLock::panelFor(state, locked);
            QCOMPARE(bits(look.buttonVisible), buttons);
            QCOMPARE(bits(look.boxVisible), boxes);
            QCOMPARE(bits(look.boxEnabled), enabled);
            QCOMPARE(look.label0, label0);
            QCOMPARE(look.focusBox, focus);
            QCOMPARE(look.statusVisible, state == 0);
            // In the idle state button 2 is hidden, so its "&Ok" is set but not seen.
            QCOMPARE(look.button2Caption, state == 0 ? QStringLiteral("&Ok") : QStringLiteral("&Cancel"));
            QCOMPARE(look.button0Caption, locked ? QStringLiteral("&UnLock") : QStringLiteral("&Lock"));
            QCOMPARE(look.statusCaption, locked ? QStringLiteral("LOCKED") : QStringLiteral("UNLOCKED"));
            // States 3 and 4 leave the boxes as they are, so the new password in box 1 is still
            // there while box 2 is filled in. Returning to 0 wipes what was typed.
            QCOMPARE(look.clearBoxes, state <= 2);
        }
    }

    // The setup lock wins and turns every item off. Without it, the comms lock leaves ShowCC and
    // LockSetup. With neither, being connected turns off Connect and Setup. The caption of item 1
    // follows the connection alone, even while the item is disabled.
    void commsMenuEnabling_data()
    {
        QTest::addColumn<bool>("setupLocked");
        QTest::addColumn<bool>("commsLocked");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("enabled"); // Connect, item 1, Setup, AutoConnect, AutoShow, ShowCC, LockSetup
        QTest::addColumn<QString>("item1");
        QTest::newRow("open, not connected") << false << false << false << "1111111"
                                             << "Stop";
        QTest::newRow("open, connected") << false << false << true << "0101111"
                                         << "Disconnect";
        QTest::newRow("comms locked") << false << true << false << "0000011"
                                      << "Stop";
        QTest::newRow("comms locked, connected") << false << true << true << "0000011"
                                                 << "Disconnect";
        QTest::newRow("setup locked") << true << false << false << "0000000"
                                      << "Stop";
        QTest::newRow("setup locked, connected") << true << false << true << "0000000"
                                                 << "Disconnect";
        QTest::newRow("both locked") << true << true << false << "0000000"
                                     << "Stop";
        QTest::newRow("both locked, connected") << true << true << true << "0000000"
                                                << "Disconnect";
    }
    void commsMenuEnabling()
    {
        QFETCH(bool, setupLocked);
        QFETCH(bool, commsLocked);
        QFETCH(bool, connected);
        QFETCH(QString, enabled);
        QFETCH(QString, item1);
        const CommsMenuLook l = CommsMenuEnabling(setupLocked, commsLocked, connected);
        QString bits;
        // The order must be that of the "enabled" column, as the flags are compared by position.
        for (bool b : {l.connect, l.disconnect, l.setup, l.autoConnect, l.autoShow, l.showCC, l.lockSetup})
            bits += b ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(bits, enabled);
        QCOMPARE(l.item1Caption, item1);
    }

    void theMenusAskTheLinkAndFlipTheirTicks()
    {
        HubWindowFixture f;
        // Auto Connect starts as False, so the flip further down has to give True.
        f.rig.store.rows = {{QStringLiteral("Auto Connect"), QStringLiteral("False")}};
        QVERIFY(f.tcp.Form_Load());
        HubConnection &c = f.tcp.connection();
        f.tcp.mnuComms_Click(1); // "Stop" while not connected
        // QCOMPARE needs both sides to have the same type, hence the cast.
        QCOMPARE(c.DisconnectRequest, std::int16_t(1));
        // Asking to connect also withdraws the pending request to disconnect; the two must not
        // stand together.
        f.tcp.mnuComms_Click(0);
        QVERIFY(c.ConnectRequest);
        QCOMPARE(c.DisconnectRequest, std::int16_t(0));
        // A user id that is only in the settings is overwritten when Setup is opened, which puts
        // "s01" back.
        f.rig.settings.SetupUserId = QStringLiteral("zzz");
        f.tcp.mnuComms_Click(2);
        QCOMPARE(f.rig.settings.SetupUserId, QStringLiteral("s01"));
        // No menu item has this index; the checks that follow must hold in spite of the call.
        f.tcp.mnuComms_Click(7);

        f.tcp.mnuCommsAutoConnect_Click();
        f.tcp.mnuCommsShow_Click();
        f.tcp.mnuCommsLockSetup_Click();
        // One click flips each tick once. Lock Setup ends up false, so it was on after a load that
        // found no row for it, while Auto Show was off.
        QCOMPARE(f.view.ticks, (std::array<bool, 3>{true, true, false}));
        QCOMPARE(f.rig.settings.AutoConnect, true);
        // The rows are read after Form_Unload(), when the flipped ticks must be in the store as
        // "True" or "False".
        f.tcp.Form_Unload();
        QCOMPARE(f.rig.store.rows.value(QStringLiteral("Auto Connect")), QStringLiteral("True"));
        QCOMPARE(f.rig.store.rows.value(QStringLiteral("Auto Show CommClass")), QStringLiteral("True"));
        QCOMPARE(f.rig.store.rows.value(QStringLiteral("DisableCommSetup")), QStringLiteral("False"));
    }

    void theMenusFollowTheLockOnlyWhenCommsOpens()
    {
        HubWindowFixture f;
        // DisableCommSetup must be False here: with comms locked, Connect would be off whatever
        // the setup lock says.
        f.rig.store.rows = {{QStringLiteral("Auto Connect"), QStringLiteral("False")},
                            {QStringLiteral("DisableCommSetup"), QStringLiteral("False")}};
        QVERIFY(f.tcp.Form_Load());
        f.tcp.mnuComm_Click();
        QVERIFY(f.view.menu.connect);
        // The setup starts unlocked, so one click locks it without a password. The menu look is
        // worked out in mnuComm_Click(), so it stays old until the next call.
        f.tcp.lock().cmdSetupPassword_Click(0); // locks
        QVERIFY(f.view.menu.connect);           // "Comm Settings" keeps the last enabling
        f.tcp.mnuComm_Click();
        QVERIFY(!f.view.menu.connect && !f.view.menu.showCC && !f.view.menu.lockSetup);
    }

    void showCommsClassShowsAndHidesTheLinkWindow()
    {
        HubWindowFixture f;
        // The same item shows the link window and, on the second click, hides it again.
        f.tcp.mnuCommsShowCC_Click();
        QVERIFY(f.linkWindow.visible);
        f.tcp.mnuCommsShowCC_Click();
        QVERIFY(!f.linkWindow.visible);
    }
};

// The window and prompt are recorders and not widgets, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestSetupLock)
#include "tst_setuplock.moc"
