/*
 * Turns one text from the hub into a queue change, a write to the client's row or a reply.
 * AddInputQStatus parses the text once and the control word picks one helper. For queued messages
 * the helpers mostly just leave a state in QControl or a word on the entry's status ring, which
 * later steps of the engine act on. Entries are looked up by MessId, while client rows and replies
 * go by the sender in source.
 */
#include "engine/Dispatcher.h"

#include "engine/EntrySteps.h"
#include "engine/NewEntries.h"
#include "engine/QueueStore.h"
#include "engine/QueueViewRefresh.h"
#include "engine/StatusRing.h"

namespace zax {

namespace {

// Two columns of the sender's row change together: the availability flag and the current network.
// A ready client gets 1 and an empty network, an unavailable one gets 0 and the word "UNAVAIL" in
// place of a network name.
void clientAvailability(EngineContext &engine, const MessageType &m, bool available)
{
    ClientStateGateway &clients = engine.gateways.clientState;
    if (available) {
        engine.log.AddToSystemLog(-1, QString(), QStringLiteral("AIQS: Client Available ") + m.source);
        engine.view.lbComchannelState(QStringLiteral("CLIENT READY ") + m.source);
        clients.SetClientAvailability(m.source, 1);
        clients.UpdateCurrentNetwork(m.source, QString());
    } else {
        engine.log.AddToSystemLog(-1, QString(), QStringLiteral("AIQS: Client Unavailable ") + m.source);
        engine.view.lbComchannelState(QStringLiteral("CLIENT UNAVAIL ") + m.source);
        clients.SetClientAvailability(m.source, 0);
        clients.UpdateCurrentNetwork(m.source, QStringLiteral("UNAVAIL"));
    }
}

// A full queue ends the work before any entry or client row is touched; the sender gets no reply
// from here, only a log line is written.
bool newMessage(EngineContext &engine, const QString &srce, const MessageType &m, const QString &id)
{
    engine.view.lbComchannelState(QStringLiteral("NEW MESSAGE ") + id);
    const int i = engine.InputQ.GetFreeQSlot();
    if (i == -1) {
        engine.log.AddToSystemLog(-1, QString(), QStringLiteral("AIQS: Unable to add new message. Q Full."));
        return false;
    }
    // Stamped only once a slot is found, so a message refused by a full queue does not count as
    // client activity.
    engine.gateways.clientState.UpdateActivity(m.source);
    QEntryType &e = engine.InputQ.entry(i);
    // The text is parsed a second time, directly into the slot's own message; m served only to
    // choose the branch.
    e.QUe.ConvertIntoMtype(srce, engine.formats);
    // The age counts from the message's Created stamp, not from its arrival, so a message can be
    // too old on entry. With the default limit of 600 seconds, one created 601 seconds ago takes
    // the else branch, one of exactly 600 seconds does not.
    e.TIQ = engine.now() - e.QUe.Created;
    if (!ageExceeds(e.TIQ, engine.vars.MessExpiry)) {
        UpdateStatusEventLog(engine, i, QStringLiteral("INPUTQ"));
        e.QControl = QStringLiteral("GROUPCHECK");
        engine.log.AddToSystemLog(i, id,
                                  QStringLiteral("AIQS: New message ") + id + QLatin1Char(' ') + e.QUe.Machine +
                                      QLatin1Char(' ') + e.QUe.InterfaceAddress);
    } else {
        // Taken all the same: the expiry step of the next routing pass ends it.
        engine.log.AddToSystemLog(i, id, QStringLiteral("AIQS: New message Expirey time exceeded message deleted"));
        UpdateStatusEventLog(engine, i, QStringLiteral("MESSEXP"));
        e.QUe.Finished = engine.now();
        e.QControl = QStringLiteral("GROUPCHECK");
    }
    AddActivityEntry(engine, i);
    return true;
}

// Takes m by non-const reference because an unknown message is answered with the same object.
void statusUpdate(EngineContext &engine, MessageType &m, const QString &id)
{
    engine.view.lbComchannelState(QStringLiteral("UPDATE ") + id);
    const int i = engine.InputQ.FindInQ(m.MessId);
    if (i == -1) {
        engine.log.AddToSystemLog(-1, id,
                                  QStringLiteral("AIQS: Not in Q, and not a new message so send DELETE command."));
        // Only the control word is replaced, so the reply carries the MessId and other fields as
        // received.
        m.ComChannel = QStringLiteral("DELETE");
        SendClientPacket(engine, m.ConCatMe(engine.formats), m.source);
        return;
    }
    QEntryType &e = engine.InputQ.entry(i);
    if (e.QControl == QLatin1String("WAITDELETE")) {
        // The client has been told to drop the message; only its acknowledgement counts.
        engine.log.AddToSystemLog(-1, id, QStringLiteral("AIQS: WAITING FOR DELETE so ignore."));
        return;
    }
    e.TIQ = engine.now() - e.QUe.Created;
    // A message that is finished or waits for the delete that ends it keeps its state: a
    // late report is recorded, but must not bring a delivered message back to be sent again.
    if (e.QControl != QLatin1String("WAITDONE") && e.QControl != QLatin1String("DONE"))
        e.QControl = QStringLiteral("UPDATE");
    // Reached for finished entries too: a report for an entry in "DONE" leaves QControl at "DONE",
    // yet its word goes on the ring and the wait of its port is extended.
    AddStatus(engine, i, m.status);
    ExtendWaitTimeout(engine, e.Port);
}

// Leaves the entry in the queue with QControl unchanged; the word on the ring is the only trace of
// the acknowledgement.
void deleteAcknowledged(EngineContext &engine, const MessageType &m, const QString &id)
{
    engine.view.lbComchannelState(QStringLiteral("MESSAGE DELETED ") + id);
    const int i = engine.InputQ.FindInQ(m.MessId);
    if (i != -1)
        AddStatus(engine, i, QStringLiteral("MESSDELETED"));
    else
        engine.log.AddToSystemLog(-1, id,
                                  QStringLiteral("AIQS: Message ") + id +
                                      QStringLiteral(" not in Q, DELETE not applicable ignoring acknowledgement."));
}

// Clears the entry whatever its QControl says, unlike statusUpdate, which respects the waiting and
// finished states.
void deleteCommand(EngineContext &engine, const MessageType &m, const QString &id)
{
    engine.view.lbComchannelState(QStringLiteral("DELETE ") + id);
    const int i = engine.InputQ.FindInQ(m.MessId);
    if (i != -1)
        engine.InputQ.ClearQEntry(i);
    else
        engine.log.AddToSystemLog(-1, id,
                                  QStringLiteral("AIQS: Message ") + id +
                                      QStringLiteral(" not in Q, DELETE not applicable ignoring command."));
}

} // namespace

bool AddInputQStatus(EngineContext &engine, const QString &srce)
{
    MessageType m;
    m.ConvertIntoMtype(srce, engine.formats);
    const QString id = QString::number(m.MessId);
    // A reference, not a copy: statusUpdate may change it to "DELETE". The branch is already
    // chosen by then, but code added after the chain must not test it.
    const QString &word = m.ComChannel;

    if (word == QLatin1String("WATCHDOG")) {
        engine.gateways.clientState.UpdateWatchdog(m.source);
        engine.view.lbComchannelState(QStringLiteral("WATCHDOG ") + m.source);
    } else if (word == QLatin1String("UNAVAIL")) {
        clientAvailability(engine, m, false);
    } else if (word == QLatin1String("DONE")) {
        engine.view.lbComchannelState(QStringLiteral("MESSAGE DONE ") + id);
    } else if (word == QLatin1String("READY")) {
        clientAvailability(engine, m, true);
    } else if (word == QLatin1String("NEWMESS")) {
        return newMessage(engine, srce, m, id);
    } else if (word == QLatin1String("UPDATE")) {
        statusUpdate(engine, m, id);
    } else if (word == QLatin1String("MESSDELETED")) {
        deleteAcknowledged(engine, m, id);
    } else if (word == QLatin1String("DELETE")) {
        deleteCommand(engine, m, id);
    }
    return false;
}

} // namespace zax
