#pragma once

#include "hublink/codec/CommMemberType.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace zax {

class Clock;
class CommDisplay;
class CommShared;
class LinkWindowVisibility;
class SystemLog;
class TCPSettings;

// What the connection state machine needs of the link object.
class LinkControl {
public:
    virtual ~LinkControl() = default;
    virtual bool Connected() const = 0;
    virtual QString LocalHostName() const = 0;
    virtual bool Connect(CommMemberType &target) = 0;
    virtual bool Disconnect() = 0;
    // ThisMember.SystemState: 0 once the engine is idle.
    virtual std::int16_t SystemState() const = 0;
};

// The link object as LinkControl; with no link object loaded, never connected and idle.
class CommDisplayControl final : public LinkControl {
public:
    void attach(CommDisplay *link) { link_ = link; }
    bool Connected() const override;
    QString LocalHostName() const override;
    bool Connect(CommMemberType &target) override;
    bool Disconnect() override;
    std::int16_t SystemState() const override;

private:
    CommDisplay *link_ = nullptr;
};

// What the state machine shows: the hub window's caption and mouse pointer, and the
// unloading of the hub window once it has logged off for a close.
class HubStateView {
public:
    virtual ~HubStateView() = default;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString &text) = 0;
    virtual void setBusy(bool busy) = 0;
    // Unloads the hub window; called from inside tick(), so the window must do it after
    // the tick has returned.
    virtual void unloadHubWindow() = 0;
};

// The hub connection state machine: when to connect, how often to retry, when to give up
// and how to log off. One step per tick() (every 500 ms); requests come from the Comms menu
// and the hub window's close. Waits are counted in seconds of the clock, lowered at most
// once a tick:
//   1 rest --connect request--> 2 attempt --> 8 engine busy --> 3 grace --> 1 connected
//                                                                   \--> 4 failed --> 1 retry
//   1 rest --disconnect request--> 5 log off --> 6 engine busy --> 1 ("Disconnected", or
//                                                 "Terminating" and the window unloads)
class HubConnection {
public:
    enum State : std::int16_t {
        kInitialize = 0,
        kRest = 1,
        kAttempt = 2,
        kGrace = 3,
        kFailed = 4,
        kLogOff = 5,
        kWaitLogOff = 6,
        kUnused = 7,
        kWaitAttempt = 8,
    };

    // None of the references is owned; `linkWindow` may be null (no link window).
    HubConnection(LinkControl &client, TCPSettings &settings, const CommShared &codec, const Clock &clock,
                  HubStateView &view, LinkWindowVisibility *linkWindow);

    std::int16_t HubState = kInitialize;
    bool ConnectRequest = false;
    std::int16_t DisconnectRequest = 0; // 1 disconnect, 2 disconnect and close the hub window
    std::int16_t RetryCountdown = 0;    // seconds
    std::int16_t AttemptsLeft = 0;
    CommMemberType HubMember;

    // The tmr_HubState tick: one step, errors ignored, never nested.
    void tick();
    void ProcessHubState();
    void ShowHubStatus(const QString &text);
    void ConnectToHub();

    void setLinkWindow(LinkWindowVisibility *w) { linkWindow_ = w; }

private:
    // Lowers RetryCountdown by one when a second has passed since the last lowering.
    bool secondPassed();
    void startSeconds();
    void autoShow(bool show);

    LinkControl &client_;
    TCPSettings &settings_;
    const Clock &clock_;
    HubStateView &view_;
    LinkWindowVisibility *linkWindow_;
    QDateTime secondMark_;
    bool busy_ = false;
};

} // namespace zax
