/*
 * Drives a queue entry through its states, with QControl as the state word that the steps read and
 * rewrite. CheckIndependentStates sends an OUTQ entry, resends a WAIT entry and passes port
 * searches on; CheckClientResponse acts on what the client reported or failed to report, and
 * archives and clears an entry once it is DONE. CheckForExpiredMessages only marks an old entry
 * DONE, so its archiving falls to a later CheckClientResponse call. Between calls the progress is
 * kept in the entry, mainly in QControl, NextAction and RespDeadline.
 */
#include "engine/EntrySteps.h"

#include "engine/EntryTrap.h"
#include "engine/NewEntries.h"
#include "engine/PortAllocation.h"
#include "engine/QueueStore.h"
#include "engine/QueueViewRefresh.h"
#include "engine/Reassignment.h"
#include "engine/RoutingSteps.h"
#include "engine/StatusHandling.h"
#include "platform/OleDate.h"

namespace zax {

namespace {

constexpr double kTenSeconds = 10 * oledate::kOneSecond;

const QString kCompletionTrap = QStringLiteral("****** SwitchOnQControl: CheckClientResponse Error: Windows reports ");

bool is(const QString &state, const char *word)
{
    return state == QLatin1String(word);
}

// `when` is now or earlier.
bool isDue(const EngineContext &engine, double when)
{
    // A NextAction of 0, as ClearQEntry leaves it, is due at once.
    return !isEarlierThan(engine.now(), when);
}

QString idOf(const QEntryType &e)
{
    return QString::number(e.QUe.MessId);
}

// Touches only the port's availability, not the entry, which stays in WAIT and is tried again
// until its RespDeadline passes.
void sendFailed(EngineContext &engine, const QString &port)
{
    engine.log.AddToSystemLog(-1, QString(), QStringLiteral(" CIS: TCP failed to Client. Make Unavailable ") + port);
    engine.view.lbComchannelState(QStringLiteral("CLIENT UNAVAIL ") + port);
    engine.gateways.clientState.SetClientAvailability(port, 0);
    engine.gateways.clientState.UpdateCurrentNetwork(port, QStringLiteral("UNAVAIL"));
}

// Sends the message of entry `i` to its port; the entry stays "WAIT" on that port either way.
void sendToClient(EngineContext &engine, int i, const QString &text, const QString &sentLine)
{
    QEntryType &e = engine.InputQ.entry(i);
    if (!SendClientPacket(engine, text, e.Port)) {
        sendFailed(engine, e.Port);
        return;
    }
    // Only a send that succeeded is counted; a failed one has returned above.
    IncIntCounter(e.Attempts);
    logForEntry(engine, i,
                sentLine + QStringLiteral("[") + e.Port.text() + QStringLiteral("]  Attempts [") +
                    QString::number(e.Attempts) + QStringLiteral("]"));
}

// Starts two clocks: resends every ten seconds and one minute for an answer. Sent at 12:00:00, the
// message is due again from 12:00:10, and from 12:01:00 CheckClientResponse gives it to the backup
// unless ExtendWaitTimeout moved the deadline.
void firstSend(EngineContext &engine, int i, int &step)
{
    QEntryType &e = engine.InputQ.entry(i);
    e.RespDeadline = engine.now() + oledate::kOneMinute;
    e.QControl = QStringLiteral("WAIT"); // before the send: a failed send is retried by the WAIT step
    // Must be set before ConCatMe, which writes ComChannel as the last field of the packet.
    e.QUe.ComChannel = QStringLiteral("NEWMESS");
    const QString text = e.QUe.ConCatMe(engine.formats);
    // Reported by CheckIndependentStates as the exit number: 5 means the failure came after the
    // packet text was built.
    step = 5;
    e.NextAction = engine.now() + kTenSeconds;
    sendToClient(engine, i, text, QStringLiteral(" CIS: Message sent to client. "));
}

void resendWhenDue(EngineContext &engine, int i)
{
    QEntryType &e = engine.InputQ.entry(i);
    if (!isDue(engine, e.NextAction))
        return;
    // Moved on before the send, so a failing send waits ten seconds too. RespDeadline is left
    // alone: resending does not prolong the wait for an answer.
    e.NextAction = engine.now() + kTenSeconds;
    e.QUe.ComChannel = QStringLiteral("NEWMESS");
    sendToClient(engine, i, e.QUe.ConCatMe(engine.formats), QStringLiteral(" CIS:WAIT: Message sent to client. "));
}

void recheckWhenDue(EngineContext &engine, int i)
{
    QEntryType &e = engine.InputQ.entry(i);
    if (!isDue(engine, e.NextAction))
        return;
    e.NextAction = engine.now() + kTenSeconds;
    if (e.QUe.status == QLatin1String("WAIT4PORT"))
        e.QControl = QStringLiteral("WAIT"); // taken back from its port: CheckClientResponse moves it on
}

void reassignToBackup(EngineContext &engine, int i, const QString &line)
{
    const QEntryType &e = engine.InputQ.entry(i);
    ReAllocateMessBackUpPort(engine, e.Port, e.QUe.destination);
    logForEntry(engine, i, line.arg(idOf(e)));
}

// Archives first and clears last. While the archive refuses, the entry stays DONE and the next
// CheckClientResponse call starts again from the top.
void Complete(EngineContext &engine, int i)
{
    QEntryType &e = engine.InputQ.entry(i);
    // Stamped before the insert so that the archived row carries it; each retry stamps it anew.
    e.QUe.Finished = engine.now();
    UpdateStatusEventLog(engine, i, QStringLiteral("DONE"));
    if (!engine.gateways.archive.InsertMessageDatabase(e)) {
        // Kept as it is: nothing of the completion runs twice once the row is written.
        logForEntry(engine, i,
                    QStringLiteral("CCR: Message ") + idOf(e) +
                        QStringLiteral(" not archived, kept in the queue to be archived on a later pass."));
        RefreshQueueView(engine);
        return;
    }
    // The row is written: from here on every step runs, and the entry is cleared whatever
    // fails, so that no step is repeated on a later pass.
    trapEntryError(engine, i, kCompletionTrap, [&] {
        if (!e.QUe.source.startsWith(QLatin1Char('k')))
            return; // only direct sources are told
        // Changed only now that the row is written, so the archive keeps the earlier ComChannel.
        e.QUe.ComChannel = QStringLiteral("DELETE");
        if (SendClientPacket(engine, e.QUe.ConCatMe(engine.formats), e.QUe.source))
            engine.log.AddToSystemLog(-1, idOf(e),
                                      QStringLiteral("CCR: VORQPage DIRECT Message complete. Send DELETE command."));
    });
    trapEntryError(engine, i, kCompletionTrap, [&] {
        if (e.QUe.Hash.isEmpty())
            return;
        // Needs DStatus, which ClearQEntry empties, so the receipt has to come before the
        // clearing.
        const MStatusRec status = engine.gateways.routing.GetMessageStatus(e.DStatus);
        const MessageType &m = e.QUe;
        engine.receipts.StoreXMLPacket(m.MessId, m.Number, m.Hash, m.Machine, m.InterfaceAddress, status.DescriptNo,
                                       status.VCDescription, m.Sent, status.Success, m.Created);
    });
    // Copied because ClearQEntry resets Port to "xxx" and empties the message, while the idle
    // check after it still needs both values.
    const QString port = e.Port.text();
    const QString network = e.QUe.destination;
    engine.InputQ.ClearQEntry(i);
    trapEntryError(engine, i, kCompletionTrap, [&] {
        if (PortNetIdle(engine, port, network))
            writeCurrentNetwork(engine, port, QString()); // the client may serve other networks
    });
    RefreshQueueView(engine);
}

} // namespace

// Adds one to the caller's own counter, which the caller has to reset between counts. With
// QMaxCount 4, a count going from 4 to 5 sets a new maximum and its time; going from 3 to 4 does
// not.
std::int16_t DoBasicStatsQ(EngineContext &engine, std::int16_t &count)
{
    ++count;
    engine.view.txbInQSize(QString::number(count));
    if (count > engine.vars.QMaxCount) {
        engine.vars.QMaxCount = count;
        engine.view.txbMaxInQ(QString::number(count));
        engine.view.lbMaxInQ(QStringLiteral("MaxQ ") + oledate::generalDateText(engine.now(), engine.formats));
    }
    return count;
}

void CheckForExpiredMessages(EngineContext &engine, int i)
{
    QEntryType &e = engine.InputQ.entry(i);
    if (!ageExceeds(e.TIQ, engine.vars.MessExpiry))
        return;
    // A copy, because QControl is overwritten below and the last test needs the state from before.
    const QString state = e.QControl;
    if (is(state, "DONE"))
        return;
    if (is(state, "WAITDELETE") || is(state, "WAITDONE")) {
        if (!isEarlierThan(e.NextAction, engine.now()))
            return; // the delete already sent is waited for
        // If sending the delete throws, the entry is still in its waiting state, and this keeps
        // the next try ten seconds away.
        e.NextAction = engine.now() + kTenSeconds;
    }
    SendDeleteClient(engine, i);
    e.QControl = QStringLiteral("DONE");
    logForEntry(engine, i,
                QStringLiteral("SWQC: Message ") + idOf(e) +
                    QStringLiteral(" has Q SYSTEM EXPIREY. Send delete to client"));
    UpdateStatusEventLog(engine, i, QStringLiteral("MESSEXPINQ"));
    // The archive and the receipt tell the message expired, not how far it got; a message
    // its client accepted or rejected already ("WAITDONE") keeps that result.
    if (!is(state, "WAITDONE"))
        e.DStatus = QStringLiteral("MESSEXPINQ");
}

// Returns true when the state's step ran here or was put off by a lookup. A step that failed
// otherwise returns false, since handled is set only after the step comes back.
bool CheckIndependentStates(EngineContext &engine, int i)
{
    // Passed by reference into the longer steps, so the log line can tell how far they got before
    // an exception.
    int step = 0;
    bool handled = false;
    try {
        const QString state = engine.InputQ.entry(i).QControl;
        if (is(state, "OUTQ")) {
            firstSend(engine, i, step);
            handled = true;
        } else if (is(state, "WAIT")) {
            resendWhenDue(engine, i);
            handled = true;
        } else if (is(state, "UPDATE")) {
            // Leaves handled false, even when the recheck has just turned the entry to WAIT.
            recheckWhenDue(engine, i);
        } else if (is(state, "GETPORT")) {
            step = 1;
            CheckGetPort(engine, i, step);
            handled = true;
        } else if (is(state, "WAITBACKUP")) {
            step = 2;
            CheckWaitBackup(engine, i);
            handled = true;
        }
    } catch (const LookupNotReady &e) {
        // This handler must stand before the std::exception one, which would also catch
        // LookupNotReady and log it as an error.
        logPutOff(engine, i, e.description());
        handled = true;
    } catch (const std::exception &error) {
        logTrappedError(
            engine, i,
            QStringLiteral("****** CheckIndependentStates: x is %1 error exit is %2 Windows reports ").arg(i).arg(step),
            trappedErrorDescription(error));
    }
    return handled;
}

void CheckClientResponse(EngineContext &engine, int i)
{
    QEntryType &e = engine.InputQ.entry(i);
    const QString state = e.QControl;
    if (is(state, "WAITDELETE") || is(state, "WAITDONE")) {
        // NextAction serves here as the limit for the delete acknowledgement. Once it has passed,
        // the entry becomes DONE without one and is completed by the next call.
        if (isEarlierThan(e.NextAction, engine.now())) {
            e.QControl = QStringLiteral("DONE");
            logForEntry(engine, i, QStringLiteral("SWQC: Message ") + idOf(e) + QStringLiteral(" failed delete ACK."));
        } else {
            SwitchOnStatusUpdate(engine, i);
        }
    } else if (is(state, "WAIT")) {
        // With a deadline of 12:01:00, status words are still taken at 12:00:50, but at 12:01:05
        // the message is reassigned even if a word is pending.
        if (isEarlierThan(engine.now(), e.RespDeadline))
            SwitchOnStatusUpdate(engine, i);
        else
            reassignToBackup(engine, i,
                             QStringLiteral("SWQC: Client did not respond Reassign to the backup Q %1 message to be "
                                            "reassigned"));
    } else if (is(state, "UPDATE")) {
        // An UPDATE entry has no response deadline here; only the loss of its client moves it to
        // the backup.
        switch (lookUpAvailability(engine, e.Port)) {
        case ClientAvailabilityGateway::Availability::Available:
            SwitchOnStatusUpdate(engine, i);
            break;
        case ClientAvailabilityGateway::Availability::NotAvailable:
            reassignToBackup(engine, i,
                             QStringLiteral("SWQC: Client now unavail during updates Reassign to the backup Q %1 "
                                            "message to be reassigned"));
            break;
        case ClientAvailabilityGateway::Availability::Unknown:
            break; // the database could not tell: asked again on the next pass
        }
    } else if (is(state, "DONE")) {
        Complete(engine, i);
        // Complete refreshes the view on both of its paths, so the refresh below is skipped.
        return;
    } else {
        return;
    }
    RefreshQueueView(engine);
}

void ExtendWaitTimeout(EngineContext &engine, const QString &device)
{
    InputQueue &q = engine.InputQ;
    for (int i = 0; i <= q.QueueSize; ++i) {
        QEntryType &e = q.entry(i);
        // Port holds exactly three characters, so device must be padded the same way: "A1" does
        // not match a stored "A1 ". NextAction is not moved, so the ten-second resends go on.
        if (!e.Empty && e.Port == device && e.QControl == QLatin1String("WAIT"))
            e.RespDeadline = engine.now() + oledate::kOneMinute;
    }
}

} // namespace zax
