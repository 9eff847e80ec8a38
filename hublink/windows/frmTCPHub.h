#pragma once

#include "hublink/ListBox.h"
#include "hublink/TCPHub.h"

#include <QWidget>

#include <array>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;

namespace zax {

// The hub window: its tabs "Logs" and "Setup", the banner, the output list, the setup
// lock's password panel, the menus "Comms" and "Comm Settings" and its three timers. A
// thin shell: every event and tick goes to its TCPHub, which tells it what to show.
//
// The program makes it, calls Form_Load() (which starts the hub link) and later close()
// (refused while logged in: the link logs off, then the window closes itself).
class frmTCPHub final : public QWidget, private HubWindowView {
    Q_OBJECT

public:
    // Nothing is owned; everything must outlive the window. `linkWindow` may be null.
    frmTCPHub(TCPSettings &settings, const CommShared &codec, SystemLog &log, ClientLogRing &clientLog, Prompt &prompt,
              ReceivedTextTarget &mainForm, LinkWindowVisibility *linkWindow = nullptr, QWidget *parent = nullptr);
    ~frmTCPHub() override;

    bool Form_Load();
    TCPHub &hub() { return hub_; }
    // The button on the "Setup" tab: opens the hub setup dialog over the link's values,
    // modal to this window. It sits in the "General Setup" frame, so the setup lock
    // disables it with the frame.
    void cmdHubSetup_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class OutputListBox final : public ListBox {
    public:
        explicit OutputListBox(QListWidget *&list) : list_(list) {}
        int count() const override;
        void removeItem(int index) override;
        void insertItem(int index, const QString &text) override;
        void setCurrentRow(int index) override;

    private:
        QListWidget *&list_;
    };

    void buildControls();
    void buildMenus(QMenu *comms, QMenu *general);
    // Widens each label of the password panel to the widest caption it shows in any state
    // of the panel, and the frame with them, keeping the places of its layout.
    void showPanelCaptionsWhole();
    // Runs a handler; a failure is logged, never passed out of the event.
    template <typename F> void guarded(const char *procedure, F &&f);

    // HubWindowView
    QString caption() const override;
    void setCaption(const QString &text) override;
    void setBusy(bool busy) override;
    void unloadHubWindow() override;
    void showPasswordPanel(const PasswordPanelLook &look) override;
    QString passwordText(int box) const override;
    void setSetupFramesEnabled(bool enabled) override;
    void setVersionLabel(const QString &text) override;
    void setBanner(const QString &text) override;
    void setMaxOutputListText(const QString &text) override;
    QString recordsProcessed(int index) const override;
    void setRecordsProcessed(int index, const QString &text) override;
    ListBox &outputList() override { return outputListBox_; }
    void setTimerTCPEnabled(bool enabled) override;
    void setLinkTimersEnabled(bool enabled) override;
    void hideHubWindow() override;
    void showCommsMenu(const CommsMenuLook &look) override;
    void showMenuTicks(bool autoConnect, bool autoShow, bool commsLocked) override;

    SystemLog &log_;
    Prompt &prompt_;
    QLabel *Banner = nullptr;
    QTabWidget *tabTCP = nullptr;
    std::array<QLabel *, 2> labRecordsProcessed{};
    QListWidget *lstOutput = nullptr;
    QGroupBox *frmSetupTEST = nullptr;
    QGroupBox *frmSetupPassword = nullptr;
    QGroupBox *frmSetup = nullptr;
    QLineEdit *txtMaxOutputList = nullptr;
    QLabel *lblVersion = nullptr;
    std::array<QPushButton *, 3> cmdSetupPassword{};
    std::array<QLineEdit *, 3> txtSetupPassword{};
    std::array<QLabel *, 3> lblSetupPassword{};
    QLabel *lblSetupPasswordD = nullptr;
    std::array<QAction *, 3> mnuComms{};
    QAction *mnuCommsAutoConnect = nullptr;
    QAction *mnuCommsShow = nullptr;
    QAction *mnuCommsShowCC = nullptr;
    QAction *mnuCommsLockSetup = nullptr;
    QTimer *tmrTCP = nullptr;
    QTimer *Engine = nullptr;
    QTimer *tmr_HubState = nullptr;
    OutputListBox outputListBox_{lstOutput};
    bool busy_ = false;
    bool formLoaded_ = false; // between Form_Load and the unload
    TCPHub hub_;
};

} // namespace zax
