#pragma once

#include "database/ClientState.h"
#include "engine/Engine.h"

#include <QString>

namespace zax {

class ClientLogRing;
class CommDisplay;

// What the switch watchdog needs of the hub link when its packet is refused: drop the
// connection, so that the link engine starts a new one.
class HubConnectionKiller {
public:
    virtual ~HubConnectionKiller() = default;
    virtual void KillConnection() = 0;
};

// The hub window's link object as the watchdog's killer.
class CommDisplayKiller final : public HubConnectionKiller {
public:
    explicit CommDisplayKiller(CommDisplay &link) : link_(link) {}
    void KillConnection() override;

private:
    CommDisplay &link_;
};

// The switch's own watchdog: a "WATCHDOG" message sent through the hub to this switch's
// own device, which the hub returns and the dispatcher stamps in the client table. The
// queue tick calls CheckApplWDog every second, link up or not; the link engine calls
// SendSwitchWatchdogDue when its socket connects. A refused packet is taken for a broken
// link: the waiting messages are archived and logged, the input queue is created afresh
// and the hub connection is dropped.
//
// The engine, the client log ring and the killer are not owned and must outlive it.
class SwitchWatchdog {
public:
    static constexpr std::int32_t kWatchdogMessId = 6666666;

    SwitchWatchdog(EngineContext &engine, ClientLogRing &clientLog, HubConnectionKiller &link);

    // The interval between attempts, in days; the start-up sets half of this switch's
    // WPeriod. 0 until then: every queue tick attempts one.
    void setWDogPeriod(double days) { WDogPeriod_ = days; }
    double WDogPeriod() const { return WDogPeriod_; }
    // When the next attempt is due (day count); 0 at start, so the first tick makes one.
    double NextWDog() const { return NextWDog_; }

    // The queue tick's check: once NextWDog is reached, sends one watchdog and marks this
    // switch's client row available (1) or not (0). True when a watchdog was sent in this
    // call. Traps every failure: one log line, false.
    bool CheckApplWDog();
    // Builds and sends one watchdog message; true when the link took it. No trap: a
    // failure goes to the caller.
    bool SendSwitchWatchdog();
    // The link engine's call (its socket has connected): SendSwitchWatchdog with the
    // watchdog's trap, for a signal handler.
    void SendSwitchWatchdogDue();

private:
    EngineContext &engine_;
    ClientLogRing &clientLog_;
    HubConnectionKiller &link_;
    double NextWDog_ = 0.0;
    double WDogPeriod_ = 0.0;
};

// Sets up the client watchdog grid fgWatchdog: 8 columns, 2 rows, the headings in row 0
// and each column's width (twips).
void InitWatchdogGrid(WatchdogGrid &grid);

// The warnings the client grid refresh hands over (WatchdogWarnings): kept as one text
// that nothing reads but the operator's debugger, at most its last 64 Ki characters so a
// long run does not grow it without end.
class WatchdogWarningText final : public WatchdogWarnings {
public:
    static constexpr int kMaxChars = 64 * 1024;

    // Appends `text` when `flag` is set; nothing else.
    void AddWatchdogWarning(bool flag, const QString &text) override;
    const QString &text() const { return text_; }

private:
    QString text_;
};

} // namespace zax
