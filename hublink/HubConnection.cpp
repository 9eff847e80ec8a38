/*
 * Runs the hub connection as a state machine that takes one step per tick and talks to the link
 * through LinkControl. ConnectRequest and DisconnectRequest are set from outside and acted on in
 * kRest, so a request raised during an attempt waits until the machine is back there.
 * RetryCountdown serves two waits, the grace time after an attempt and the pause before the next
 * one. AttemptsLeft feeds both the give-up rule and the caption.
 */
#include "hublink/HubConnection.h"

#include "hublink/CommDisplay.h"
#include "hublink/LinkWindowVisibility.h"
#include "hublink/TCPSettings.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/OleDate.h"

namespace zax {

namespace {

// Format(n, "00").
QString twoDigits(int n)
{
    // The sign goes on after padding, so -5 gives "-05"; padding the signed number to width 2
    // would give "-5".
    const QString s = QStringLiteral("%1").arg(n < 0 ? -n : n, 2, 10, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + s : s;
}

} // namespace

bool CommDisplayControl::Connected() const
{
    return link_ && link_->Connected();
}

QString CommDisplayControl::LocalHostName() const
{
    return link_ ? link_->LocalHostName() : QString();
}

bool CommDisplayControl::Connect(CommMemberType &target)
{
    return link_ && link_->Connect(target);
}

// With no link this answers true and SystemState() answers 0, so a log-off still runs through to
// its end.
bool CommDisplayControl::Disconnect()
{
    return !link_ || link_->Disconnect();
}

std::int16_t CommDisplayControl::SystemState() const
{
    return link_ ? link_->ThisMember.SystemState : std::int16_t(0);
}

HubConnection::HubConnection(LinkControl &client, TCPSettings &settings, const CommShared &codec, const Clock &clock,
                             HubStateView &view, LinkWindowVisibility *linkWindow)
    : HubMember(codec), client_(client), settings_(settings), clock_(clock), view_(view), linkWindow_(linkWindow)
{}

void HubConnection::tick()
{
    // A tick that arrives while a step is still running returns at once, so no state is handled
    // twice or half done.
    ReentryGuard guard(busy_);
    if (!guard.entered())
        return;
    try {
        ProcessHubState();
    } catch (...) {
        // A step that fails is ignored; the next tick starts afresh.
    }
}

void HubConnection::ShowHubStatus(const QString &text)
{
    // With HubAttempts 10 and AttemptsLeft 8 the caption counts "(03/10)". AttemptsLeft must be
    // filled first, which is why kInitialize sets it before showing its text.
    const HubLinkVariables &v = settings_.Variables;
    const QString caption = settings_.TCPTitle + QStringLiteral("  -  (") +
                            twoDigits(v.HubAttempts - AttemptsLeft + 1) + QLatin1Char('/') + twoDigits(v.HubAttempts) +
                            QStringLiteral(") ") + text;
    if (view_.caption() != caption)
        view_.setCaption(caption);
}

void HubConnection::ConnectToHub()
{
    if (client_.Connected())
        return;
    // The settings are read anew for each attempt, so a changed address or port takes effect at
    // the next one.
    const HubLinkVariables &v = settings_.Variables;
    HubMember.Identifier = settings_.OwnDeviceId;
    HubMember.Mode = kSwitchConnectMode;
    HubMember.Description = QStringLiteral("SWITCH") + QStringLiteral(" Client on machine ") + QLatin1Char('"') +
                            client_.LocalHostName() + QLatin1Char('"') + QStringLiteral(" (ASYNC)");
    HubMember.BufferMax = v.HubMaxBuffer;
    HubMember.RemoteBuffer = v.RemoteBuffer;
    HubMember.ServerAddress = v.RemoteAddress;
    HubMember.ServerPort = v.RemotePort;
    HubMember.MemberExpire = oledate::kOneHour;
    HubMember.WatchDog = v.CCWatchdog;
    HubMember.port = 0;
    view_.setBusy(true);
    client_.Connect(HubMember);
    view_.setBusy(false);
}

void HubConnection::startSeconds()
{
    secondMark_ = clock_.now();
}

bool HubConnection::secondPassed()
{
    const QDateTime now = clock_.now();
    if (!secondMark_.isValid()) {
        secondMark_ = now;
        return false;
    }
    if (secondMark_.msecsTo(now) < 1000)
        return false;
    // Moving the mark by exactly one second carries the remainder over: a call 1300 ms after the
    // mark counts one second and leaves 300 ms towards the next.
    secondMark_ = secondMark_.addMSecs(1000);
    // After a stall (a busy window thread) the count goes on from now, one second a tick.
    if (secondMark_.msecsTo(now) >= 1000)
        secondMark_ = now;
    return true;
}

// The window appears for an attempt or a log-off and is hidden on success; after a failed attempt
// it stays visible.
void HubConnection::autoShow(bool show)
{
    if (!settings_.AutoShow || !linkWindow_)
        return;
    if (show)
        linkWindow_->show();
    else
        linkWindow_->hide();
}

void HubConnection::ProcessHubState()
{
    const std::int16_t attempts = settings_.Variables.HubAttempts;
    switch (HubState) {
    case kInitialize:
        RetryCountdown = 0;
        AttemptsLeft = attempts;
        HubState = kRest;
        ShowHubStatus(QStringLiteral("Initialize"));
        break;
    case kRest:
        // Disconnecting goes before connecting, and ConnectRequest is cleared so that the machine
        // does not reconnect once logged off.
        if (DisconnectRequest != 0) {
            ShowHubStatus(QStringLiteral("Disconnecting"));
            ConnectRequest = false;
            autoShow(true);
            view_.setBusy(true);
            HubState = kLogOff;
        } else if (ConnectRequest && !client_.Connected()) {
            if (RetryCountdown > 0) {
                if (secondPassed()) {
                    --RetryCountdown;
                    ShowHubStatus(QStringLiteral("Retry in ") + twoDigits(RetryCountdown) + QStringLiteral(" seconds"));
                }
            } else {
                HubState = kAttempt;
            }
        } else {
            // Reached when connected or when nothing is requested. ConnectRequest survives a
            // successful connection, so a lost link is tried again at once with the full number of
            // attempts.
            RetryCountdown = 0;
            AttemptsLeft = attempts;
        }
        break;
    case kAttempt:
        ShowHubStatus(QStringLiteral("Attempting Connection"));
        autoShow(true);
        ConnectToHub();
        RetryCountdown = settings_.Variables.HubWait;
        HubState = kWaitAttempt;
        break;
    case kWaitAttempt:
        // An idle engine means only that the attempt is over; kGrace judges the outcome by
        // Connected(). Seconds start counting here, so the engine's own time does not use up
        // HubWait.
        if (client_.SystemState() == 0) {
            HubState = kGrace;
            startSeconds();
        }
        break;
    case kGrace:
        if (client_.Connected()) {
            ShowHubStatus(QStringLiteral("Connected"));
            autoShow(false);
            HubState = kRest;
        } else if (RetryCountdown > 0) {
            if (secondPassed())
                --RetryCountdown;
        } else {
            ShowHubStatus(QStringLiteral("Failed to Connect"));
            RetryCountdown = settings_.Variables.HubWait;
            HubState = kFailed;
        }
        break;
    case kFailed:
        HubState = kRest;
        startSeconds();
        // A limit of 0 or less skips the count and retries go on. With a limit of 1 the first
        // failure withdraws the request.
        if (attempts > 0) {
            --AttemptsLeft;
            if (AttemptsLeft < 1) {
                ConnectRequest = false;
                RetryCountdown = 0;
                AttemptsLeft = attempts;
            }
        }
        break;
    case kLogOff:
        client_.Disconnect();
        HubState = kWaitLogOff;
        break;
    case kWaitLogOff:
        if (client_.SystemState() == 0) {
            view_.setBusy(false);
            autoShow(false);
            // Read only now, so a request raised from 1 to 2 during the log-off still closes the
            // window; it is cleared after this test.
            if (DisconnectRequest == 2) {
                ShowHubStatus(QStringLiteral("Terminating"));
                view_.unloadHubWindow();
            } else {
                ShowHubStatus(QStringLiteral("Disconnected"));
            }
            DisconnectRequest = 0;
            HubState = kRest;
        }
        break;
    default:
        break;
    }
}

} // namespace zax
