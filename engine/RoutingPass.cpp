/*
 * Drives one pass over the input queue and produces the periodic statistics. UpdateSwitch
 * refreshes the entry ages, expands groups, assigns users and networks, and then lets
 * SwitchOnQControl walk the entries. The order matters: a member copy that the group step leaves
 * in "GETASSOCN" can be resolved by the next step of the same pass. The steps share the engine's
 * queue and the lookups kept for the length of the pass. DoStatsReport stands apart from the pass
 * and reports the live count that the walk leaves in QLiveCount.
 */
#include "engine/RoutingPass.h"

#include <QScopeGuard>

#include "engine/EntrySteps.h"
#include "engine/EntryTrap.h"
#include "engine/Resolution.h"
#include "engine/RoutingSteps.h"
#include "platform/EventPump.h"
#include "platform/OleDate.h"

namespace zax {

void UpdateSwitch(EngineContext &engine)
{
    ReentryGuard guard(engine.vars.RoutingPassRunning);
    if (!guard.entered())
        return; // the queue timer fired while the pass let pending events run
    // Comes after the reentry test, so a refused call cannot restart or end the lookups of the
    // pass that is still running. The scope guard ends them on every way out, an exception
    // included.
    engine.passLookups.begin();
    const auto endOfPass = qScopeGuard([&] { engine.passLookups.end(); });
    // Each step traps the failures of its own entries; what is left is logged here and the
    // next step still runs, so that expiry and completion are never held up.
    trapEntryError(engine, -1, QStringLiteral("UpdateSwitch: gSWITCH.UpdateTIQ Error: Windows reports "),
                   [&] { UpdateTIQ(engine); });
    trapEntryError(engine, -1, QStringLiteral("UpdateSwitch: CheckForGroups Error: Windows reports "),
                   [&] { CheckForGroups(engine); });
    trapEntryError(engine, -1, QStringLiteral("UpdateSwitch: CheckAssocNets Error: Windows reports "),
                   [&] { CheckAssocNets(engine); });
    trapEntryError(engine, -1, QStringLiteral("UpdateSwitch: SwitchOnQControl Error: Windows reports "),
                   [&] { SwitchOnQControl(engine); });
}

void UpdateTIQ(EngineContext &engine)
{
    InputQueue &q = engine.InputQ;
    // The bound is inclusive: the entry at index QueueSize is visited too.
    for (int i = 0; i <= q.QueueSize; ++i) {
        trapEntryError(engine, i, QStringLiteral("UpdateSwitch: gSWITCH.UpdateTIQ Error: Windows reports "), [&] {
            QEntryType &e = q.entry(i);
            if (!e.Empty)
                e.TIQ = engine.now() - e.QUe.Created;
        });
    }
}

void SwitchOnQControl(EngineContext &engine)
{
    InputQueue &q = engine.InputQ;
    std::int16_t &count = engine.vars.QLiveCount;
    // A reference to QLiveCount, so the shared variable itself restarts at 0 and holds a partial
    // count until the walk is over.
    count = 0;
    // The queue view refresh of CheckClientResponse lets the dispatcher run, so whether an
    // entry is live is read again before each of its steps.
    const auto live = [&](int i) {
        // Stays false when the test itself fails, so an entry that cannot be read is skipped.
        bool isLive = false;
        trapEntryError(engine, i,
                       QStringLiteral("****** SwitchOnQControl: Testing .Empty flag Error: Windows reports "),
                       [&] { isLive = !q.entry(i).Empty; });
        return isLive;
    };
    for (int i = 0; i <= q.QueueSize; ++i) {
        if (!live(i))
            continue;
        // The running count goes in and the new one comes back; if the step fails, the assignment
        // is not made and the count keeps its former value.
        trapEntryError(engine, i, QStringLiteral("****** SwitchOnQControl: DoBasicStatsQ: Error Windows reports "),
                       [&] { count = DoBasicStatsQ(engine, count); });
        trapEntryError(engine, i,
                       QStringLiteral("****** SwitchOnQControl: CheckForExpiredMessages Error: Windows reports "),
                       [&] { CheckForExpiredMessages(engine, i); });
        if (!live(i))
            continue;
        // A failure in the independent step leaves this false, and an entry that is still live
        // then goes on to the client response step.
        bool handled = false;
        trapEntryError(engine, i,
                       QStringLiteral("****** SwitchOnQControl: CheckIndependentStates Error: Windows reports "),
                       [&] { handled = CheckIndependentStates(engine, i); });
        if (handled || !live(i))
            continue;
        trapEntryError(engine, i,
                       QStringLiteral("****** SwitchOnQControl: CheckClientResponse Error: Windows reports "),
                       [&] { CheckClientResponse(engine, i); });
    }
    engine.view.txbInQSize(QString::number(count));
}

void DoStatsReport(EngineContext &engine, const QString &databaseHits)
{
    EngineVariables &v = engine.vars;
    const double now = engine.now();
    if (isEarlierThan(v.NextStatsTime, now)) {
        // Counted from this report and not from the time it was due: a line due at 10:00 but
        // written at 10:07 makes the next one due at 11:07, and a long pause yields one line
        // instead of a backlog.
        v.NextStatsTime = now + oledate::kOneHour;
        engine.log.AddToSystemLog(
            -1, QStringLiteral("STATS"),
            QStringLiteral("  DR: Mess In Q: ") + QString::number(v.QLiveCount) + QStringLiteral("  Max In Q: ") +
                QString::number(v.QMaxCount) + QStringLiteral("  Total Database Hits: ") + databaseHits +
                QStringLiteral("  Total Outgoing Pkts: ") + QString::number(engine.InputQ.OutgoingPkts));
    }
    if (isEarlierThan(v.NextCountTime, now))
        DoMessCountStats(engine);
}

void DoMessCountStats(EngineContext &engine)
{
    EngineVariables &v = engine.vars;
    // Times are in days, so 1.0 is 24 hours.
    v.NextCountTime = engine.now() + 1.0;
    v.CountReportText.clear();
    const PortUse &use = engine.portUse;
    for (int k = 0; k < use.UseEntries; ++k)
        v.CountReportText +=
            use.UseDevice[k] + QLatin1Char(' ') + QString::number(use.UseCount[k]) + QStringLiteral("; ");
    engine.log.AddToSystemLog(-1, QStringLiteral("Message Count STATS"), QStringLiteral("  ") + v.CountReportText);
    // Only after the line is logged, since the reset clears the counts it was built from.
    engine.portUse.ResetPortUse();
}

QString RemoveSpaces(const QString &s)
{
    // Works on a copy because remove() changes the string in place. Only the space character goes;
    // tabs and other white space stay.
    QString out = s;
    return out.remove(QLatin1Char(' '));
}

void NoOpProc()
{}

void ResetMessCounts(EngineContext &engine)
{
    engine.InputQ.OutgoingPkts = 0;
}

} // namespace zax
