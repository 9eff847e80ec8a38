/*
 * Runs the password panel as a small state machine. A button click or a finished box picks the
 * next state, and SetPasswordState turns that state into a complete panel look for the view. Enter
 * and loss of focus both end in check, which reads the typed text and then unlocks, moves on or
 * goes back to idle. The lock flag lives in the settings, so SetSetupLock has to run before
 * SetPasswordState for the captions to show the new lock.
 */
#include "hublink/SetupLock.h"

#include "hublink/SetupPasswordHash.h"
#include "hublink/TCPSettings.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"

namespace zax {

namespace {

// The box whose check belongs to a state; -1 for the idle state.
int boxOfState(int state)
{
    switch (state) {
    case 1:
    case 2:
        return 0;
    case 3:
        return 1;
    case 4:
        return 2;
    default:
        return -1;
    }
}

} // namespace

SetupLock::SetupLock(TCPSettings &settings, SetupLockView &view, Prompt &prompt)
    : settings_(settings), view_(view), prompt_(prompt)
{}

PasswordPanelLook SetupLock::panelFor(int state, bool locked)
{
    PasswordPanelLook look;
    const bool active = state >= 1 && state <= 4;
    look.buttonVisible = {state == 0, state == 0, active};
    look.boxVisible = {active, state >= 2 && state <= 4, state >= 2 && state <= 4};
    look.boxEnabled = {state == 1 || state == 2, state == 3, state == 4};
    look.statusVisible = state == 0;
    look.button0Caption = locked ? QStringLiteral("&UnLock") : QStringLiteral("&Lock");
    look.statusCaption = locked ? QStringLiteral("LOCKED") : QStringLiteral("UNLOCKED");
    look.button2Caption = state == 0 ? QStringLiteral("&Ok") : QStringLiteral("&Cancel");
    look.label0 = (state == 1 || state == 2) ? QStringLiteral("Enter Password") : QStringLiteral("Old Password");
    // States 3 and 4 keep what was typed, so the new password stays in its box while the
    // confirmation is entered.
    look.clearBoxes = state == 0 || state == 1 || state == 2;
    look.focusBox = boxOfState(state);
    return look;
}

void SetupLock::SetPasswordState(int state)
{
    // The state is stored first, so that a box losing the focus to the new state's box is
    // not checked again under the old state.
    PasswordState = static_cast<std::int16_t>(state);
    // NewPassword is needed only from state 3 to state 4; going idle by any route forgets it.
    if (state == 0)
        NewPassword.clear();
    view_.showPasswordPanel(panelFor(state, settings_.SetupLocked));
}

void SetupLock::SetSetupLock(bool locked)
{
    settings_.SetupLocked = locked;
    view_.setSetupFramesEnabled(!locked);
}

void SetupLock::cmdSetupPassword_Click(int index)
{
    switch (index) {
    case 0:
        // Unlocking must first pass the password check of state 1, whereas locking takes effect at
        // once.
        if (settings_.SetupLocked) {
            SetPasswordState(1);
        } else {
            SetSetupLock(true);
            SetPasswordState(0);
        }
        break;
    case 1:
        SetPasswordState(2);
        break;
    case 2:
        // Cancel only cancels: no check runs on the way back.
        SetPasswordState(0);
        break;
    default:
        break;
    }
}

void SetupLock::txtSetupPassword_KeyPress(int index, int keyAscii)
{
    if (keyAscii == 13)
        check(index);
}

void SetupLock::txtSetupPassword_LostFocus(int index)
{
    check(index);
}

void SetupLock::say(const QString &text)
{
    prompt_.inform(TCPSettings::kProductTitle, text);
}

void SetupLock::check(int index)
{
    // A message box takes the focus from the box being checked: that is no second check.
    ReentryGuard guard(checking_);
    // Enter can move the state on before the old box loses the focus. Enter in box 1 during state
    // 3 leads to state 4, whose box is 2, so the late LostFocus(1) is ignored. In the idle state
    // boxOfState gives -1, which matches no box.
    if (!guard.entered() || index != boxOfState(PasswordState))
        return;
    const QString typed = view_.passwordText(index);
    const auto matchesStored = [&] {
        if (!setuppassword::matches(settings_.SetupPassword, typed))
            return false;
        // An old plain-text password is kept hashed from its first successful use on.
        if (!setuppassword::isHashed(settings_.SetupPassword))
            settings_.SetupPassword = setuppassword::hashedForm(typed);
        return true;
    };
    switch (PasswordState) {
    case 1:
        if (matchesStored()) {
            SetSetupLock(false);
            SetPasswordState(0);
        } else {
            say(QStringLiteral("Incorrect password"));
            SetPasswordState(0);
        }
        break;
    case 2:
        if (matchesStored()) {
            SetPasswordState(3);
        } else {
            say(QStringLiteral("Incorrect password"));
            SetPasswordState(0);
        }
        break;
    case 3:
        NewPassword = typed;
        SetPasswordState(4);
        break;
    case 4:
        // On a mismatch the stored password stays as it was and the panel goes idle, so the change
        // starts again from button 1.
        if (typed == NewPassword) {
            settings_.SetupPassword = setuppassword::hashedForm(NewPassword);
            say(QStringLiteral("Password Changed"));
        } else {
            say(QStringLiteral("New Password and Confirmed Password do not match"));
        }
        SetPasswordState(0);
        break;
    default:
        break;
    }
}

CommsMenuLook CommsMenuEnabling(bool setupLocked, bool commsLocked, bool connected)
{
    CommsMenuLook look;
    // The setup lock turns off all seven items. The comms lock alone leaves showCC and lockSetup
    // enabled, so the item that set it can also release it.
    const bool open = !setupLocked && !commsLocked;
    look.connect = open && !connected;
    look.disconnect = open;
    look.setup = open && !connected;
    look.autoConnect = open;
    look.autoShow = open;
    look.showCC = !setupLocked;
    look.lockSetup = !setupLocked;
    look.item1Caption = connected ? QStringLiteral("Disconnect") : QStringLiteral("Stop");
    return look;
}

} // namespace zax
