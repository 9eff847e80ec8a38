/*
 * Puts new messages into the input queue and sends texts straight to devices over the hub link.
 * The three queueing routines ask InputQ for a slot and give up when it answers -1; otherwise
 * NewMessage resets and numbers the record before the remaining fields are filled in. "GROUPCHECK"
 * in QControl then marks the entry for its next step. SendClientPacket takes no queue entry: it
 * refills the one shared engine.packet on each call.
 */
#include "engine/NewEntries.h"

#include "engine/QueueStore.h"
#include "platform/OleDate.h"

namespace zax {

namespace {

// The time of day in the regional long time format: the first word of a new EventLog.
QString timeOfDayText(const EngineContext &engine)
{
    return oledate::format(engine.now(), engine.formats.longTime);
}

// A text from the switch or the answer port, set up as a new "NEWMESS" entry.
MessageType &startOwnMessage(EngineContext &engine, int i, const QString &text, const QString &number)
{
    QEntryType &e = engine.InputQ.entry(i);
    e.Empty = false;
    e.QControl = QStringLiteral("GROUPCHECK");
    e.PortClass = QStringLiteral("INPUTQ");
    MessageType &m = e.QUe;
    // NewMessage clears the record, so the fields below must be set after it; set earlier, they
    // would be lost.
    m.NewMessage(engine.gateways.systemValues, engine.clock, engine.vars.OwnDeviceId);
    m.ComChannel = QStringLiteral("NEWMESS");
    m.EventLog = timeOfDayText(engine);
    m.Message = text;
    m.Number = number;
    m.status = QStringLiteral("PORTASSIG");
    return m;
}

} // namespace

std::int16_t AddInputQGroup(EngineContext &engine, int src)
{
    const std::int16_t i = engine.InputQ.GetFreeQSlot();
    if (i == -1) {
        engine.log.AddToSystemLog(-1, QString(), QStringLiteral("Unable to add message from group to input que. Full"));
        return -1;
    }
    const MessageType &from = engine.InputQ.entry(src).QUe;
    QEntryType &e = engine.InputQ.entry(i);
    MessageType &m = e.QUe;
    m.NewMessage(engine.gateways.systemValues, engine.clock, engine.vars.OwnDeviceId);
    // Replaces the creation time NewMessage has just set, so that the copy ages from the original
    // message: copied 6 minutes after creation, it starts with a TIQ of 6/1440, about 0.0042 days.
    m.Created = from.Created;
    m.source = from.source;
    m.Priority = from.Priority;
    m.Message = from.Message;
    m.EventLog = from.EventLog;
    m.ComChannel = from.ComChannel;
    e.TIQ = engine.now() - from.Created;
    const QString id = QString::number(m.MessId);
    if (!ageExceeds(e.TIQ, engine.vars.MessExpiry)) {
        e.QControl = QStringLiteral("GROUPCHECK");
        engine.log.AddToSystemLog(i, id, QStringLiteral("AIQG: New message ") + id);
    } else {
        engine.log.AddToSystemLog(i, id, QStringLiteral("AIQG: New message Expirey time exceeded message deleted"));
    }
    return i;
}

void SendInternalErrorMess(EngineContext &engine, QString &text)
{
    // Cut before the slot search, so the caller's text is shortened even when the queue turns out
    // to be full.
    text.truncate(kMaxQueuedText);
    const int i = engine.InputQ.GetFreeQSlot();
    if (i == -1) {
        engine.log.AddToSystemLog(-1, QString(), QStringLiteral("SIEM: Que full"));
        return;
    }
    const MessageType &m = startOwnMessage(engine, i, text, QStringLiteral("ERRORGROUP"));
    engine.log.AddToSystemLog(i, QString::number(m.MessId), QStringLiteral("SIEM: Adding new mess "));
}

bool StoreMessSocketData(EngineContext &engine, QString &pmessage, const QString &pnumber)
{
    engine.view.lbComchannelState(QStringLiteral("NEW MESSAGE Socket"));
    // The slot is looked for before `pmessage` is touched: when the answer is false, the caller
    // still has its full text.
    const int i = engine.InputQ.GetFreeQSlot();
    if (i == -1)
        return false;
    pmessage.truncate(kMaxQueuedText);
    // A "|" would shift every later field of the message's text form at the client.
    pmessage.replace(QLatin1Char('|'), QLatin1Char('/'));
    const MessageType &m = startOwnMessage(engine, i, pmessage, pnumber);
    engine.log.AddToSystemLog(i, QString::number(m.MessId), QStringLiteral("SMSD: Adding new mess "));
    // Replaces the "PORTASSIG" that startOwnMessage wrote as the status; an internal error message
    // keeps that word.
    UpdateStatusEventLog(engine, i, QStringLiteral("INPUTQ"));
    return true;
}

bool SendClientPacket(EngineContext &engine, const QString &text, const QString &device)
{
    CommType &p = engine.packet;
    p.Clear();
    p.Userid = engine.vars.OwnDeviceId;
    p.source = engine.vars.OwnDeviceId;
    p.target = device;
    p.SDate = engine.now();
    p.EDate = 1.0 / 48.0; // a lifetime of 30 minutes
    p.Message = text;
    const bool sent = engine.hub.Send(p);
    if (sent) {
        IncLongCounter(engine.InputQ.OutgoingPkts);
        engine.view.txbOutgoingPkts(QString::number(engine.InputQ.OutgoingPkts));
    }
    return sent;
}

} // namespace zax
