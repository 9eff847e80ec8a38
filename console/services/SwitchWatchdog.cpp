/*
 * Proves the link to the hub by sending a message to the switch itself, at intervals or on demand,
 * and clears the queue and the connection when the link refuses it. CheckApplWDog decides when,
 * SendSwitchWatchdog does the sending and the clean-up, and SendSwitchWatchdogDue runs the same
 * sending outside the timetable. The rest prepares the client grid and keeps its warnings.
 */
#include "console/services/SwitchWatchdog.h"

#include "console/services/ServiceTrap.h"
#include "engine/NewEntries.h"
#include "engine/QueueStore.h"
#include "engine/RoutingSteps.h"
#include "hublink/CommDisplay.h"
#include "hublink/codec/CommShared.h"
#include "platform/OleDate.h"

#include <array>

namespace zax {

namespace {

const QString kWatchdogTrap = QStringLiteral("CheckApplWDog: Error: Windows reports ");

struct GridColumn {
    const char *heading;
    int twips;
};

// The position in this table is the grid's column number, so an entry moved here moves its column.
constexpr std::array<GridColumn, WatchdogGrid::kColumns> kGridColumns{{
    {"Device", 800},
    {"Available", 800},
    {"State", 800},
    {"Watchdog", 2000},
    {"WPeriod", 1000},
    {"Activity", 2000},
    {"APeriod", 1000},
    {"MessCount", 1000},
}};

} // namespace

void CommDisplayKiller::KillConnection()
{
    link_.KillConnection();
}

SwitchWatchdog::SwitchWatchdog(EngineContext &engine, ClientLogRing &clientLog, HubConnectionKiller &link)
    : engine_(engine), clientLog_(clientLog), link_(link)
{}

// With a period of 30 seconds, an attempt at 10:00:00 makes the next one due at 10:00:30. A late
// tick makes one attempt and counts on from its own time; missed ones are not made up.
bool SwitchWatchdog::CheckApplWDog()
{
    bool ok = false;
    trapServiceError(engine_.log, kWatchdogTrap, [&] {
        if (isEarlierThan(engine_.now(), NextWDog_))
            return; // not due yet
        // Set before the sending, so that an attempt that raises an error also waits a full period
        // instead of failing again on the next tick.
        NextWDog_ = engine_.now() + WDogPeriod_;
        const bool sent = SendSwitchWatchdog();
        engine_.gateways.clientState.SetClientAvailability(engine_.vars.OwnDeviceId, sent ? 1 : 0);
        // Reached only when the client row was written too; an error raised there leaves the
        // answer false.
        ok = sent;
    });
    return ok;
}

bool SwitchWatchdog::SendSwitchWatchdog()
{
    MessageType m;
    m.Clear();
    m.MessId = kWatchdogMessId;
    m.Created = engine_.now();
    m.source = engine_.vars.OwnDeviceId;
    m.ComChannel = QStringLiteral("WATCHDOG");
    m.EventLog = oledate::format(engine_.now(), QStringLiteral("HH:mm:ss")) + QStringLiteral(" CREATED ");
    if (SendClientPacket(engine_, m.ConCatMe(engine_.formats), engine_.vars.WatchdogDeviceId)) {
        clientLog_.AddClientLog(QStringLiteral("-->SwitchWDG"));
        return true;
    }
    // The link is taken for broken and the queue starts afresh; what it held is archived
    // first, so that no accepted message goes without a trace.
    ArchiveAndDropLiveEntries(engine_, QStringLiteral("  SU: "));
    RecreateInputQueue(engine_);
    clientLog_.AddClientLog(QStringLiteral("-->SwitchWDG TCP Fail"));
    engine_.log.AddToSystemLog(0, QString(), QStringLiteral("  SU: Failed to send watchdog. Clearing Que."));
    link_.KillConnection();
    return false;
}

// Leaves NextWDog_ and the client row alone, so the regular timetable goes on as if this sending
// had not happened.
void SwitchWatchdog::SendSwitchWatchdogDue()
{
    trapServiceError(engine_.log, kWatchdogTrap, [&] { SendSwitchWatchdog(); });
}

void InitWatchdogGrid(WatchdogGrid &grid)
{
    grid.setColumnCount(WatchdogGrid::kColumns);
    grid.setRowCount(2);
    for (int col = 0; col < WatchdogGrid::kColumns; ++col) {
        const GridColumn &c = kGridColumns[static_cast<std::size_t>(col)];
        grid.setColumnWidth(col, c.twips);
        grid.setText(0, col, QString::fromLatin1(c.heading));
    }
}

void WatchdogWarningText::AddWatchdogWarning(bool flag, const QString &text)
{
    if (!flag)
        return;
    text_ += text;
    // Cuts from the front, so the newest text stays: 65,530 characters plus 10 new ones lose the
    // oldest 4.
    if (text_.size() > kMaxChars)
        text_.remove(0, text_.size() - kMaxChars);
}

} // namespace zax
