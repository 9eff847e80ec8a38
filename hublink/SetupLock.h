#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace zax {

class Prompt;
class TCPSettings;

// How the password panel looks in one state: which of the three buttons and boxes show,
// which box takes input and the focus, the captions. Labels lblSetupPassword_i show with
// box i.
struct PasswordPanelLook {
    std::array<bool, 3> buttonVisible{};
    std::array<bool, 3> boxVisible{};
    std::array<bool, 3> boxEnabled{};
    QString button0Caption; // "&Lock" or "&UnLock"
    QString button2Caption; // "&Ok" or "&Cancel"
    QString label0;         // "Old Password" or "Enter Password"
    bool statusVisible = false;
    QString statusCaption; // lblSetupPasswordD: "LOCKED" or "UNLOCKED"
    bool clearBoxes = false;
    int focusBox = -1; // -1: the focus stays where it is
};

// The password panel and the two setup frames it locks, as the setup lock drives them.
class SetupLockView {
public:
    virtual ~SetupLockView() = default;
    virtual void showPasswordPanel(const PasswordPanelLook &look) = 0;
    // The text typed into txtSetupPassword_<box>.
    virtual QString passwordText(int box) const = 0;
    // frmSetup_1 and frmSetupTEST.
    virtual void setSetupFramesEnabled(bool enabled) = 0;
};

// The setup lock: the password panel's five states, locking at once, unlocking with the
// password, changing it (also while locked, which keeps the lock).
//   0 idle --button 0, locked--> 1 enter password --check--> 0 (unlocked when it matched)
//   0 idle --button 1--> 2 current password --match--> 3 new password --> 4 confirm --> 0
//   1..4 --button 2 (cancel)--> 0
// Each state checks its own box, once: Enter in the box, or leaving it. The boxes are
// emptied whenever the panel goes idle, so no typed password stays behind.
class SetupLock {
public:
    // Neither reference is owned.
    SetupLock(TCPSettings &settings, SetupLockView &view, Prompt &prompt);

    std::int16_t PasswordState = 0;

    static PasswordPanelLook panelFor(int state, bool locked);
    void SetPasswordState(int state);
    void SetSetupLock(bool locked);

    void cmdSetupPassword_Click(int index);
    void txtSetupPassword_KeyPress(int index, int keyAscii);
    void txtSetupPassword_LostFocus(int index);

private:
    void check(int index);
    void say(const QString &text);

    TCPSettings &settings_;
    SetupLockView &view_;
    Prompt &prompt_;
    QString NewPassword;
    bool checking_ = false;
};

// The enabling of the seven items of the "Comms" and "Comm Settings" menus, refreshed each
// time "Comms" opens.
struct CommsMenuLook {
    bool connect = true;                                 // mnuComms_0 "Connect"
    bool disconnect = true;                              // mnuComms_1
    bool setup = true;                                   // mnuComms_2 "Setup"
    bool autoConnect = true;                             // mnuCommsAutoConnect
    bool autoShow = true;                                // mnuCommsShow
    bool showCC = true;                                  // mnuCommsShowCC
    bool lockSetup = true;                               // mnuCommsLockSetup
    QString item1Caption = QStringLiteral("Disconnect"); // "Disconnect" while connected, else "Stop"
};

CommsMenuLook CommsMenuEnabling(bool setupLocked, bool commsLocked, bool connected);

} // namespace zax
