#pragma once

#include "hublink/HubConnection.h"
#include "hublink/HubSetup.h"
#include "hublink/RxRing.h"
#include "hublink/SetupLock.h"
#include "hublink/codec/CommType.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace zax {

class ClientLogRing;
class CommDisplay;
class CommShared;
class LinkWindowVisibility;
class ListBox;
class Prompt;
class SystemLog;
class TCPSettings;

// Where the hub window hands each received data text: the main window's DoRecievedData,
// one text per call.
class ReceivedTextTarget {
public:
    virtual ~ReceivedTextTarget() = default;
    virtual void DoRecievedData(const QString &srce) = 0;
};

// Everything the hub window shows: caption, labels, banner, output list, menus, the
// password panel, and its timers (tmrTCP, and the link object's Engine and tmr_HubState).
class HubWindowView : public HubStateView, public SetupLockView {
public:
    virtual void setVersionLabel(const QString &text) = 0; // lblVersion
    virtual void setBanner(const QString &text) = 0;
    virtual void setMaxOutputListText(const QString &text) = 0; // txtMaxOutputList
    // labRecordsProcessed_0 (count) and _1 (time of the last text).
    virtual QString recordsProcessed(int index) const = 0;
    virtual void setRecordsProcessed(int index, const QString &text) = 0;
    virtual ListBox &outputList() = 0; // lstOutput
    virtual void setTimerTCPEnabled(bool enabled) = 0;
    // The link object's Engine (2000 ms) and tmr_HubState (500 ms) timers.
    virtual void setLinkTimersEnabled(bool enabled) = 0;
    virtual void hideHubWindow() = 0;
    virtual void showCommsMenu(const CommsMenuLook &look) = 0;
    virtual void showMenuTicks(bool autoConnect, bool autoShow, bool commsLocked) = 0;
};

// The hub window's logic: starting the hub link, owning the link object `client`, keeping
// the data texts addressed to this switch in the receive ring and handing each on, the
// menus, the setup lock, and logging off before the window may close. The window (or a
// test) forwards its events and timer ticks here.
//
// Order of a run: Form_Load (start-up, link object and its timers) ... Form_QueryUnload
// (refused while connected: the state machine logs off, then unloads the window) ...
// Form_Unload (timers stopped, settings saved, link object gone).
class TCPHub : public QObject {
    Q_OBJECT

public:
    static inline const QString kLoadedCaption = QStringLiteral("TCP Connection V1.00");

    // None of the references is owned; all must outlive the hub window. `linkWindow` may be
    // null until the program has the link window (setLinkWindow).
    TCPHub(TCPSettings &settings, const CommShared &codec, SystemLog &log, ClientLogRing &clientLog, Prompt &prompt,
           ReceivedTextTarget &mainForm, HubWindowView &view, LinkWindowVisibility *linkWindow = nullptr,
           QObject *parent = nullptr);
    ~TCPHub() override;

    // Window events.
    bool Form_Load();
    // True when the close is refused (the link is logged in: it logs off first).
    bool Form_QueryUnload();
    void Form_Unload();
    void cmdHideTCP_Click();
    void cmdMonitorTest_Click();
    void txtMaxOutputList_GotFocus();

    // Timer ticks: tmrTCP (500 ms), the link object's Engine (2000 ms) and tmr_HubState
    // (500 ms). Each does nothing while its object is not loaded.
    void tmrTCP_Timer();
    void Engine_Timer();
    void tmr_HubState_Timer();

    // The link object's data event.
    void client_ReceivedData();
    void PassReceivedData();
    void CheckHubBuffer();

    // Start-up of the hub link, its settings load and save.
    bool InitialiseTCP();
    bool LoadTCPRegistry();
    bool SaveTCPRegistry();
    // A line on top of the output list (also the main window's received texts).
    void AddToOutputList(const QString &text);
    // The labels labRecordsProcessed_0 (count of received texts) and _1 (time of the last),
    // which the main window writes for every text it is handed.
    QString labRecordsProcessed(int index) const { return view_.recordsProcessed(index); }
    void setLabRecordsProcessed(int index, const QString &text) { view_.setRecordsProcessed(index, text); }

    // Menus.
    void mnuComm_Click();
    void mnuComms_Click(int index);
    void mnuCommsAutoConnect_Click();
    void mnuCommsShow_Click();
    void mnuCommsLockSetup_Click();
    void mnuCommsShowCC_Click();

    // The link is logged in (false without a link object).
    bool Connected() const;
    // The link object while loaded, else null.
    CommDisplay *client() const { return client_.get(); }
    bool TCPLoaded = false;
    // Between a Form_Load and the Form_Unload.
    bool loaded() const { return loaded_; }

    TCPSettings &settings() { return settings_; }
    HubConnection &connection() { return connection_; }
    SetupLock &lock() { return lock_; }
    // What the hub setup dialog edits: the identifier setting and the hub's address and port.
    HubSetupValues &hubSetup() { return hubSetup_; }
    RxRing &ring() { return RxRing_; }
    void setLinkWindow(LinkWindowVisibility *w);

    static const std::array<QString, 5> &BannerText();

Q_SIGNALS:
    // The link object was made (the link window shows it) and is about to go.
    void clientLoaded(zax::CommDisplay *client);
    void clientUnloading(zax::CommDisplay *client);

private:
    void logError(const QString &procedure, const std::exception *e);

    TCPSettings &settings_;
    const CommShared &codec_;
    SystemLog &log_;
    ClientLogRing &clientLog_;
    Prompt &prompt_;
    ReceivedTextTarget &mainForm_;
    HubWindowView &view_;
    LinkWindowVisibility *linkWindow_;

    CommDisplayControl control_;
    HubConnection connection_;
    SetupLock lock_;
    TCPSettingsHubSetup hubSetup_;
    std::unique_ptr<CommDisplay> client_;
    CommType HubPacket;
    RxRing RxRing_;
    int BannerIndex = 0;
    bool loaded_ = false;
    bool tcpTimerBusy_ = false;
};

} // namespace zax
