/*
 * Runs the switch engine and its database gateway against a seeded test database, under a clock
 * the test moves by hand. Messages go in as text through arrive, which report and announce also
 * use, and come out as packets recorded by the hub, which the sent functions parse back into
 * records. tick moves time on and runs the routing passes between the two. Database queries and
 * walks over the input queue then let a scenario check the outcome.
 */
#include "tests/support/ScenarioRig.h"

#include "engine/Dispatcher.h"
#include "engine/QueueStore.h"
#include "engine/RoutingPass.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"

namespace zax::testsupport {

MessageType readMessageText(const QString &text)
{
    // The rig gives the engine default formats too, so both sides of the text conversion agree on
    // them.
    MessageType m;
    m.ConvertIntoMtype(text, RegionalFormats());
    return m;
}

ScenarioRig::ScenarioRig(TestEngine engineKind, EngineView *window, DatabaseView *hitsWindow)
    : db(engineKind, TestDatabase::Seed::Demo), settings(db.iniPath()),
      gateway(settings, clock, log, prompt, RegionalFormats(), grid, warnings, hitsWindow),
      engine(clock, RegionalFormats(), log, gateway.gateways(), hub, window ? *window : view, receiptRelay)
{
    // Attached before the set-up below, so that lines flushed from here on reach captured.
    log.addOutput(&captured);
    gateway.attachPortUse(engine.portUse);
    // What the start-up does with the seed's configuration.
    engine.vars.OwnDeviceId = QStringLiteral("s01");
    gateway.database().setOwnDeviceId(engine.vars.OwnDeviceId);
    // A failure ends the construction, so no scenario runs on a rig without a queue.
    if (!InitialiseInputQueue(engine))
        throw ZaxError(QStringLiteral("the input queue could not be created"));
    // The setting counts seconds and the engine keeps days, so 86400 becomes 1.0. Text that is not
    // a number makes toInt() return 0, hence an expiry of 0.
    engine.vars.MessExpiry = GetConfigValue(engine, QStringLiteral("SYSTEM_MESS_EXPIRY")).toInt() * oledate::kOneSecond;
    gateway.SetClientAvailability(engine.vars.OwnDeviceId, 1);
    gateway.clientState().ClearCurrentNetwork();
    // The output clients run (they set State themselves); each says it is ready when a
    // scenario wants it.
    db.sql().execute(QStringLiteral("UPDATE ZAXClient SET State = '1'"));
}

MessageType ScenarioRig::newMessage(std::int32_t messId, const QString &source, const QString &number,
                                    const QString &text, const QString &network) const
{
    MessageType m;
    m.MessId = messId;
    m.Created = clock.nowDays();
    m.source = source;
    m.destination = network;
    m.Number = number;
    m.Message = text;
    m.ComChannel = QStringLiteral("NEWMESS");
    return m;
}

void ScenarioRig::arrive(const MessageType &m)
{
    AddInputQStatus(engine, m.ConCatMe(engine.formats));
}

void ScenarioRig::report(const QString &device, std::int32_t messId, const QString &word)
{
    const QList<SentMessage> to = sentTo(device);
    // Walks from the newest packet to the oldest, so a message sent to the device several times is
    // echoed as it last went out.
    for (auto it = to.crbegin(); it != to.crend(); ++it) {
        if (it->message.MessId != messId)
            continue;
        MessageType m = it->message;
        m.source = device;
        // The delete's acknowledgement is itself the control word and leaves status as it was
        // sent; other words travel in status.
        if (word == QLatin1String("MESSDELETED")) {
            m.ComChannel = word;
        } else {
            m.ComChannel = QStringLiteral("UPDATE");
            m.status = word;
        }
        arrive(m);
        return;
    }
    // Reached when no packet to the device carries this id, so a scenario with a wrong expectation
    // stops here instead of going on without the report.
    throw ZaxError(QStringLiteral("%1 was never sent message %2").arg(device).arg(messId));
}

void ScenarioRig::announce(const QString &device, const QString &controlWord)
{
    MessageType m;
    m.Created = clock.nowDays();
    m.source = device;
    m.ComChannel = controlWord;
    arrive(m);
}

void ScenarioRig::tick(int seconds)
{
    for (int s = 0; s < seconds; ++s) {
        // The clock moves first, so the pass sees the new second. tick(3) runs passes at +1, +2
        // and +3 seconds, not one pass after a jump of three.
        clock.advanceSeconds(1);
        UpdateSwitch(engine);
        // Empties the pending lines before the clock moves again.
        while (log.pendingLines() > 0)
            log.FlushSystemLog();
    }
}

QList<SentMessage> ScenarioRig::sent() const
{
    return sentSince(0);
}

QList<SentMessage> ScenarioRig::sentSince(qsizetype n) const
{
    QList<SentMessage> out;
    // With 5 packets recorded and n = 3, indexes 3 and 4 are returned; an n at or past the size
    // gives an empty list.
    for (qsizetype k = n; k < hub.sent.size(); ++k)
        out.append(SentMessage{hub.sent[k].target, readMessageText(hub.sent[k].Message)});
    return out;
}

QList<SentMessage> ScenarioRig::sentTo(const QString &target) const
{
    QList<SentMessage> out;
    for (const SentMessage &s : sent())
        if (s.target == target)
            out.append(s);
    return out;
}

QStringList ScenarioRig::logLines()
{
    while (log.pendingLines() > 0)
        log.FlushSystemLog();
    return captured.lines;
}

QStringList ScenarioRig::logTexts()
{
    QStringList texts;
    // Cuts at the first bar only, so "7|a|b" gives "a|b". Without a bar indexOf returns -1, the
    // cut starts at 0 and the line stays whole.
    for (const QString &line : logLines())
        texts.append(line.mid(line.indexOf(QLatin1Char('|')) + 1));
    return texts;
}

RowSet ScenarioRig::archiveRow(std::int32_t messId)
{
    return db.sql().query(QStringLiteral("SELECT * FROM ZAXMessages WHERE MessID = ?"), {messId});
}

int ScenarioRig::archiveRows()
{
    return db.sql().query(QStringLiteral("SELECT COUNT(*) AS n FROM ZAXMessages")).int32(QStringLiteral("n"));
}

QString ScenarioRig::clientColumn(const QString &device, const QString &column)
{
    // A column name cannot be a bound parameter, so it goes into the statement text while the
    // device is bound.
    const RowSet rs = db.sql().query(QStringLiteral("SELECT %1 FROM ZAXClient WHERE Device = ?").arg(column), {device});
    return rs.atEnd() ? QString() : rs.textOrEmpty(column);
}

QList<std::int32_t> ScenarioRig::liveIds(const QString &number, const QString &network) const
{
    QList<std::int32_t> ids;
    // QueueSize is the highest index, not the number of entries, so the loop includes it: 20 means
    // entries 0 to 20.
    for (int i = 0; i <= engine.InputQ.QueueSize; ++i) {
        const QEntryType &e = engine.InputQ.entry(i);
        if (!e.Empty && e.QUe.Number == number && e.QUe.destination == network)
            ids.append(e.QUe.MessId);
    }
    return ids;
}

int ScenarioRig::liveCount() const
{
    int n = 0;
    for (int i = 0; i <= engine.InputQ.QueueSize; ++i)
        n += engine.InputQ.entry(i).Empty ? 0 : 1;
    return n;
}

} // namespace zax::testsupport
