/*
 * Ties the hub window to the link: it loads the settings, creates the link object and turns
 * timers, menus and link signals into calls on them. Form_Load creates the client only after
 * InitialiseTCP succeeds and Form_Unload destroys it, so handlers test client_ before using it.
 * Received texts go from the client into the ring and from there, one per call, to the main form.
 * Connect, disconnect and a close while connected only leave requests in connection_, whose tick
 * runs from tmr_HubState_Timer.
 */
#include "hublink/TCPHub.h"

#include "hublink/CommDisplay.h"
#include "hublink/LinkWindowVisibility.h"
#include "hublink/ListBox.h"
#include "hublink/TCPSettings.h"
#include "hublink/codec/ControlCodes.h"
#include "log/SystemLog.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"

#include <exception>

namespace zax {

TCPHub::TCPHub(TCPSettings &settings, const CommShared &codec, SystemLog &log, ClientLogRing &clientLog, Prompt &prompt,
               ReceivedTextTarget &mainForm, HubWindowView &view, LinkWindowVisibility *linkWindow, QObject *parent)
    : QObject(parent), settings_(settings), codec_(codec), log_(log), clientLog_(clientLog), prompt_(prompt),
      mainForm_(mainForm), view_(view), linkWindow_(linkWindow),
      connection_(control_, settings, codec, settings.clock(), view, linkWindow), lock_(settings, view, prompt),
      hubSetup_(settings)
{}

TCPHub::~TCPHub()
{
    // The body runs before the members are destroyed, so control_ lets go of the client while it
    // still exists, even if Form_Unload never ran.
    control_.attach(nullptr);
}

const std::array<QString, 5> &TCPHub::BannerText()
{
    static const std::array<QString, 5> texts{
        QStringLiteral("DIV Ezevo Vuzeru"),
        QStringLiteral("Version ") + TCPSettings::kVersion,
        QStringLiteral("Released 2023"),
        QStringLiteral("Made by VORQ for the ZAX network"),
        QStringLiteral("Hub link of the message switch"),
    };
    return texts;
}

void TCPHub::setLinkWindow(LinkWindowVisibility *w)
{
    linkWindow_ = w;
    // connection_ was handed the earlier pointer at construction, so it has to be told of the
    // change as well.
    connection_.setLinkWindow(w);
}

void TCPHub::logError(const QString &procedure, const std::exception *e)
{
    // A null `e` stands for an exception that is not derived from std::exception and so has no
    // text to log.
    log_.AddToSystemLog(-1, QString(),
                        procedure + QStringLiteral(": Error: Windows reports ") +
                            (e ? QString::fromLocal8Bit(e->what()) : QStringLiteral("unknown error")));
}

bool TCPHub::Connected() const
{
    return client_ && client_->Connected();
}

// ---------------------------------------------------------------- start-up and settings

bool TCPHub::LoadTCPRegistry()
{
    if (settings_.OwnDeviceId == QStringLiteral("xxx"))
        return false;
    view_.setVersionLabel(TCPSettings::kVersion);
    const bool ok = settings_.LoadTCPRegistry();
    // These two calls run even when the load failed, so the frames and menu ticks follow whatever
    // the settings then hold.
    lock_.SetSetupLock(settings_.SetupLocked);
    view_.showMenuTicks(settings_.AutoConnect, settings_.AutoShow, settings_.DisableCommSetup);
    return ok;
}

bool TCPHub::SaveTCPRegistry()
{
    return settings_.SaveTCPRegistry();
}

void TCPHub::AddToOutputList(const QString &text)
{
    settings_.AddToOutputList(view_.outputList(), text);
}

bool TCPHub::InitialiseTCP()
{
    if (!LoadTCPRegistry()) {
        prompt_.inform(TCPSettings::kProductTitle, QStringLiteral("Failed to load TCP registry "));
        view_.unloadHubWindow();
        return false;
    }
    const QString title = TCPSettings::kProductTitle + QStringLiteral(" - V") + TCPSettings::kVersion;
    if (settings_.Load) {
        settings_.TCPTitle = title;
        view_.setCaption(settings_.TCPTitle);
        mnuComms_Click(2);
        settings_.OwnDeviceId = settings_.SetupUserId;
    }
    // A rejected id ends start-up before the timer is enabled, and Form_Load then creates no
    // client.
    if (!settings_.CheckUserId(settings_.OwnDeviceId))
        return false;
    AddToOutputList(QStringLiteral("Setting User Id ... ok"));
    const QString id = QStringLiteral(" (") + settings_.OwnDeviceId + QLatin1Char(')');
    settings_.TCPTitle = title + id;
    view_.setCaption(settings_.TCPTitle + QStringLiteral(" - Version ") + TCPSettings::kVersion + id);
    AddToOutputList(QStringLiteral("Loading System Locale Date Format ... ok"));
    settings_.GetLocaleDateOrder();
    view_.setBusy(true);
    view_.setRecordsProcessed(0, QStringLiteral("0"));
    view_.setTimerTCPEnabled(true);
    view_.setBusy(false);
    AddToOutputList(QStringLiteral("Restoring form postion ... ok"));
    // Runs after the settings are loaded, because the panel's captions depend on SetupLocked.
    lock_.SetPasswordState(0);
    if (settings_.AutoConnect) {
        AddToOutputList(QStringLiteral("Automaticly connecting to DRIQ Hub"));
        // This only sets ConnectRequest. The client does not exist yet during start-up, so the
        // request waits until tmr_HubState_Timer finds one.
        mnuComms_Click(0);
    }
    AddToOutputList(QStringLiteral("System Initilized ... ok"));
    return true;
}

// ---------------------------------------------------------------- load and unload

bool TCPHub::Form_Load()
{
    try {
        if (!InitialiseTCP()) {
            TCPLoaded = false;
            return false;
        }
        // Replaces the caption InitialiseTCP has set; settings_.TCPTitle keeps the title with the
        // user id.
        view_.setCaption(kLoadedCaption);
        txtMaxOutputList_GotFocus();
        client_ = std::make_unique<CommDisplay>(codec_, log_, clientLog_, settings_.formats());
        control_.attach(client_.get());
        connect(client_.get(), &CommDisplay::ReceivedData, this, [this] { client_ReceivedData(); });
        // Declared by the link object, never raised by it; client_Disconnection does nothing.
        connect(client_.get(), &CommDisplay::Overflow, this,
                [this] { prompt_.inform(TCPSettings::kProductTitle, QStringLiteral("TCP Overflow")); });
        connect(client_.get(), &CommDisplay::TCPBad, this,
                [this] { prompt_.inform(TCPSettings::kProductTitle, QStringLiteral("TCP Bad")); });
        // The link timers start only once the client is attached and its signals are connected, so
        // data found by the first tick reaches client_ReceivedData.
        view_.setLinkTimersEnabled(true);
        loaded_ = true;
        TCPLoaded = true;
        Q_EMIT clientLoaded(client_.get());
    } catch (const std::exception &e) {
        logError(QStringLiteral("Form_Load"), &e);
    } catch (...) {
        logError(QStringLiteral("Form_Load"), nullptr);
    }
    return TCPLoaded;
}

bool TCPHub::Form_QueryUnload()
{
    if (!Connected())
        return false;
    // While connected, the request is recorded as 2, distinct from the 1 of the menu's disconnect,
    // and the result is true. Without a connection the request is left alone.
    connection_.DisconnectRequest = 2;
    return true;
}

void TCPHub::Form_Unload()
{
    try {
        view_.setTimerTCPEnabled(false);
        SaveTCPRegistry();
        if (client_) {
            view_.setLinkTimersEnabled(false);
            // Listeners are told while the client is still alive, so they can drop their pointers
            // before reset() destroys it.
            Q_EMIT clientUnloading(client_.get());
            if (linkWindow_)
                linkWindow_->hide();
            // Detached before the client is stopped and destroyed, so control_ is not left
            // pointing at a dead object.
            control_.attach(nullptr);
            client_->StopCommDisplay();
            client_.reset();
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("Form_Unload"), &e);
    } catch (...) {
        logError(QStringLiteral("Form_Unload"), nullptr);
    }
    loaded_ = false;
}

void TCPHub::cmdHideTCP_Click()
{
    view_.hideHubWindow();
}

void TCPHub::cmdMonitorTest_Click()
{
    TCPSettings::SendMonitorMessage(2, QString(), QString());
}

void TCPHub::txtMaxOutputList_GotFocus()
{
    view_.setMaxOutputListText(QString::number(settings_.DFMaxDisplayEntries));
}

// ---------------------------------------------------------------- ticks

void TCPHub::tmrTCP_Timer()
{
    // A tick that arrives while an earlier one is still running, for instance from a nested event
    // loop, is dropped whole.
    ReentryGuard guard(tcpTimerBusy_);
    if (!guard.entered())
        return;
    // Each statement on its own: a failing one does not stop the others.
    try {
        if (client_)
            client_->GetNextPktBuffer();
    } catch (...) {
    }
    try {
        // Handing on one text per tick empties the ring gradually even when no further packet
        // arrives.
        PassReceivedData();
    } catch (...) {
    }
    try {
        // From 4 the index goes to (4 + 1) % 5 = 0, so it stays within the five banner texts; both
        // counts must change together.
        BannerIndex = (BannerIndex + 1) % 5;
        view_.setBanner(BannerText()[static_cast<std::size_t>(BannerIndex)]);
    } catch (...) {
    }
}

void TCPHub::Engine_Timer()
{
    if (client_)
        client_->tick();
}

void TCPHub::tmr_HubState_Timer()
{
    // Without a client the tick is skipped and the requests in connection_ stay pending.
    if (client_)
        connection_.tick();
}

// ---------------------------------------------------------------- receive and hand-over

void TCPHub::client_ReceivedData()
{
    try {
        if (!client_)
            return;
        const bool ok = client_->Receive(HubPacket);
        // The target is compared exactly, letter case included. The hub's own packets that
        // take the data path (its watchdog, a log-off acknowledgement) carry no message text:
        // handed on, each would only end in the dispatcher's error line.
        if (ok && HubPacket.target == settings_.OwnDeviceId && !IsControlCode(HubPacket.Mtype)) {
            // A full ring hands on its oldest text first, so that no unread text is lost.
            if (RxRing_.full())
                PassReceivedData();
            // put() does not check for room. With the out index at 0 and the in index at 99, one
            // more text would bring both to 0 and make the full ring look empty.
            RxRing_.put(HubPacket.Message);
        }
        // Runs also when the packet was not kept, so each signal hands on one waiting text, the
        // oldest first.
        PassReceivedData();
    } catch (const std::exception &e) {
        logError(QStringLiteral("client_ReceivedData"), &e);
    } catch (...) {
        logError(QStringLiteral("client_ReceivedData"), nullptr);
    }
}

void TCPHub::PassReceivedData()
{
    if (RxRing_.empty())
        return;
    // The text leaves the ring before it is handed on, so a nested call during DoRecievedData gets
    // the next text and not the same one again. It is not put back if that call throws.
    const QString text = RxRing_.take();
    mainForm_.DoRecievedData(text);
}

void TCPHub::CheckHubBuffer()
{
    // SetRequest gets the packet only when Request returns false; without a client nothing
    // happens.
    if (client_ && !client_->Request(HubPacket))
        client_->SetRequest(HubPacket, true);
}

// ---------------------------------------------------------------- menus

void TCPHub::mnuComm_Click()
{
    view_.showCommsMenu(CommsMenuEnabling(settings_.SetupLocked, settings_.DisableCommSetup, Connected()));
}

void TCPHub::mnuComms_Click(int index)
{
    switch (index) {
    case 0:
        connection_.ConnectRequest = true;
        // Connecting withdraws a pending disconnect, while item 1 below leaves ConnectRequest as
        // it is.
        connection_.DisconnectRequest = 0;
        break;
    case 1:
        connection_.DisconnectRequest = 1;
        break;
    case 2:
        settings_.SetupUserId = settings_.OwnDeviceId;
        break;
    default:
        break;
    }
}

void TCPHub::mnuCommsAutoConnect_Click()
{
    // Changes the settings object only; Form_Unload calls SaveTCPRegistry later. The ticks are
    // redrawn from the settings, so the menu cannot drift from them.
    settings_.AutoConnect = !settings_.AutoConnect;
    view_.showMenuTicks(settings_.AutoConnect, settings_.AutoShow, settings_.DisableCommSetup);
}

void TCPHub::mnuCommsShow_Click()
{
    settings_.AutoShow = !settings_.AutoShow;
    view_.showMenuTicks(settings_.AutoConnect, settings_.AutoShow, settings_.DisableCommSetup);
}

void TCPHub::mnuCommsLockSetup_Click()
{
    // mnuComm_Click passes this flag on as the comms lock, so the change shows in the menu's
    // enabling the next time that handler runs.
    settings_.DisableCommSetup = !settings_.DisableCommSetup;
    view_.showMenuTicks(settings_.AutoConnect, settings_.AutoShow, settings_.DisableCommSetup);
}

void TCPHub::mnuCommsShowCC_Click()
{
    if (!linkWindow_)
        return;
    if (linkWindow_->isVisible())
        linkWindow_->hide();
    else
        linkWindow_->show();
}

} // namespace zax
