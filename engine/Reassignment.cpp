/*
 * Takes messages back from a client's port, tells clients to drop messages, and answers or extends
 * what a port still has outstanding. Both public reassignment calls share one scan, and both
 * public delete calls share one sender; they differ in the flag or the wait state they pass in.
 * The backup variant joins the two halves: it sends the delete first and then overwrites the state
 * that the delete left in the entry. Every scan runs up to and including index QueueSize.
 */
#include "engine/Reassignment.h"

#include "engine/EntryTrap.h"
#include "engine/NewEntries.h"
#include "engine/RoutingSteps.h"
#include "engine/StatusRing.h"
#include "platform/OleDate.h"

namespace zax {

namespace {

// Keeps the reassignment scan off entries whose delete is already under way, so a second call for
// the same port does not send their client another DELETE.
bool waitsForDeleteOrIsFinished(const QString &state)
{
    return state == QLatin1String("WAITDELETE") || state == QLatin1String("WAITDONE") || state == QLatin1String("DONE");
}

void reassign(EngineContext &engine, const QString &port, const QString &network, bool toBackup)
{
    const QString tag = toBackup ? QStringLiteral("RAMBUP") : QStringLiteral("RAMP");
    const QString trapLine = toBackup ? QStringLiteral("****** ReAllocateMessBackUpPort: Windows reports ")
                                      : QStringLiteral("****** ReAllocateMessPort: Windows reports ");
    const int last = engine.InputQ.QueueSize;
    for (int i = 0; i <= last; ++i) {
        // Each entry runs in its own trap, so the return statements inside the lambda only leave
        // that entry and the scan goes on.
        trapEntryError(engine, i, trapLine, [&] {
            QEntryType &e = engine.InputQ.entry(i);
            if (e.Empty || !(e.Port == port) || e.QUe.destination != network || waitsForDeleteOrIsFinished(e.QControl))
                return;
            // Must come before the changes below: the DELETE packet is built from the entry's
            // fields, and its ComChannel is set back to NEWMESS afterwards.
            if (toBackup)
                SendDeleteReassignClient(engine, i);
            // Zero stands for no deadline; ExtendPortTimeouts passes such entries over.
            e.RespDeadline = 0.0;
            ClearStatusQ(engine, i);
            AddStatus(engine, i, QStringLiteral("WAIT4PORT"));
            e.QUe.ComChannel = QStringLiteral("NEWMESS");
            logForEntry(engine, i,
                        QStringLiteral("[%1] %2: Message reassigned to input Queue. Failed to deliver on port %3")
                            .arg(QString::number(i), tag, e.Port.text()));
            if (toBackup) {
                // Replaces the WAITDELETE that the delete call has just set.
                e.Attempts = 1;
                e.QControl = QStringLiteral("WAITBACKUP"); // no wait for the delete acknowledgement
            }
        });
    }
}

void sendDelete(EngineContext &engine, int i, const QString &waitState, const QString &line)
{
    QEntryType &e = engine.InputQ.entry(i);
    const QString port = e.Port.text().trimmed();
    // A blank port field and the placeholder xxx are treated alike, and the entry finishes without
    // any packet.
    if (port.isEmpty() || port == QLatin1String("xxx")) {
        // No client holds the message.
        e.QControl = QStringLiteral("DONE");
        e.DStatus = QStringLiteral("QUEDELETE");
        return;
    }
    e.QUe.ComChannel = QStringLiteral("DELETE");
    e.QControl = waitState;
    // State and time limit are in place before the packet goes out.
    e.NextAction = engine.now() + 10 * oledate::kOneSecond;
    logForEntry(engine, i, line);
    // An unsent DELETE runs into the 10 s limit of the acknowledgement wait.
    SendClientPacket(engine, e.QUe.ConCatMe(engine.formats), e.Port);
}

} // namespace

void ReAllocateMessPort(EngineContext &engine, const QString &port, const QString &network)
{
    reassign(engine, port, network, false);
}

void ReAllocateMessBackUpPort(EngineContext &engine, const QString &port, const QString &network)
{
    reassign(engine, port, network, true);
}

void SendDeleteClient(EngineContext &engine, int i)
{
    sendDelete(engine, i, QStringLiteral("WAITDONE"),
               QStringLiteral(" SDC: Send a DELETE to client. Message terminated"));
}

void SendDeleteReassignClient(EngineContext &engine, int i)
{
    sendDelete(engine, i, QStringLiteral("WAITDELETE"),
               QStringLiteral("SDRC: Sending a DELETE to client. Ready for reassignment"));
}

bool PortNetIdle(const EngineContext &engine, const QString &port, const QString &network)
{
    const InputQueue &q = engine.InputQ;
    for (int i = 0; i <= q.QueueSize; ++i) {
        const QEntryType &e = q.entry(i);
        // An entry in WAITDONE or DONE still counts as using the port; WAITDELETE alone is
        // excepted.
        if (!e.Empty && e.Port == port && e.QUe.destination == network && e.QControl != QLatin1String("WAITDELETE"))
            return false;
    }
    return true;
}

void ExtendPortTimeouts(EngineContext &engine, const QString &device)
{
    InputQueue &q = engine.InputQ;
    for (int i = 0; i <= q.QueueSize; ++i) {
        QEntryType &e = q.entry(i);
        if (!e.Empty && e.Port == device && e.RespDeadline != 0.0)
            e.RespDeadline = engine.now() + oledate::kOneMinute;
    }
}

} // namespace zax
