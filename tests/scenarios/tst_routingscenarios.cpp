#include "engine/Engine.h"
#include "engine/StatusRing.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"
#include "tests/support/DbRows.h"
#include "tests/support/ScenarioRig.h"
#include "tests/support/StatementLog.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace zax;
using namespace zax::testsupport;

namespace {

// The status words of an EventLog (" hh:mm:ss WORD ..."), in order.
QStringList eventWords(const QString &eventLog)
{
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QStringList words;
    for (const QString &part : eventLog.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (!time.match(part).hasMatch())
            words.append(part);
    return words;
}

QDateTime toSecond(const QDateTime &t)
{
    return t.addMSecs(-t.time().msec());
}

QStringList targets(const QList<SentMessage> &sent)
{
    QStringList out;
    for (const SentMessage &s : sent)
        out.append(s.target);
    return out;
}

// A message placed straight into `state` on `network`, as earlier passes leave it: "GETPORT"
// waits for its first try, "DONE" completes on `port` with "SMSACK".
int placeEntry(ScenarioRig &r, std::int32_t messId, const QString &state, const QString &network,
               const QString &portClass, const QString &port = QString())
{
    const int i = r.engine.InputQ.GetFreeQSlot();
    QEntryType &e = r.entry(i);
    e.QUe = r.newMessage(messId, QStringLiteral("a01"), QStringLiteral("1234567"), QStringLiteral("Muster"), network);
    e.QControl = state;
    e.PortClass = portClass;
    e.Port = port;
    if (state == QLatin1String("DONE"))
        e.DStatus = QStringLiteral("SMSACK");
    return i;
}

// One pass, in which `device` announces itself with `word` ("READY", "UNAVAIL") as soon as
// the pass lets pending events run; true when it came inside the pass.
bool tickAnnouncing(ScenarioRig &r, const QString &device, const QString &word)
{
    bool inside = false;
    QTimer::singleShot(0, [&] {
        r.announce(device, word);
        inside = r.engine.vars.RoutingPassRunning;
    });
    r.tick();
    return inside;
}

// A message on `port` for PAGENET whose client has reported `word`, waiting for the pass.
int placeReport(ScenarioRig &r, std::int32_t messId, const QString &port, const QString &word)
{
    const int i =
        placeEntry(r, messId, QStringLiteral("UPDATE"), QStringLiteral("PAGENET"), QStringLiteral("PAGING"), port);
    r.entry(i).RespDeadline = r.engine.now() + oledate::kOneMinute;
    AddStatus(r.engine, i, word);
    return i;
}

QStringList numbers(const QList<SentMessage> &sent)
{
    QStringList out;
    for (const SentMessage &s : sent)
        out.append(s.message.Number);
    out.sort();
    return out;
}

} // namespace

class TestRoutingScenarios : public EngineTestCase {
    Q_OBJECT
private Q_SLOTS:
    // A direct source's message to one SMS port, completed by the client's "SMSACK": the
    // archive row, the DELETE back to the source and the port's network freed.
    void directMessageCompletedBySmsAck()
    {
        ScenarioRig r(engine);
        insertClient(r.db.sql(), QStringLiteral("k01"), QStringLiteral("SOURCE"));
        r.announce(QStringLiteral("m01"), QStringLiteral("READY"));
        const QDateTime created = r.clock.now();
        r.arrive(r.newMessage(4001, QStringLiteral("k01"), QStringLiteral("0412345678"),
                              QStringLiteral("Fire at the depot")));
        const int i = r.entryOf(4001);
        QVERIFY(i >= 0);

        r.tick(); // resolved and given a port
        QCOMPARE(r.entry(i).QControl, QStringLiteral("OUTQ"));
        QCOMPARE(r.entry(i).Port.text(), QStringLiteral("m01"));
        QCOMPARE(r.entry(i).QUe.destination, QStringLiteral("SMSNET"));
        QCOMPARE(r.clientColumn(QStringLiteral("m01"), QStringLiteral("CurrentNet")), QStringLiteral("SMSNET"));
        QVERIFY(r.logTexts().contains(QStringLiteral(" AMP: Allocated from class[SMS] to single port [m01]")));

        r.tick(); // sent
        QCOMPARE(r.entry(i).QControl, QStringLiteral("WAIT"));
        const QList<SentMessage> toPort = r.sentTo(QStringLiteral("m01"));
        QCOMPARE(toPort.size(), 1);
        QCOMPARE(toPort[0].message.MessId, 4001);
        QCOMPARE(toPort[0].message.ComChannel, QStringLiteral("NEWMESS"));
        QCOMPARE(toPort[0].message.Number, QStringLiteral("0412345678"));
        QCOMPARE(toPort[0].message.destination, QStringLiteral("SMSNET"));
        QCOMPARE(toPort[0].message.source, QStringLiteral("k01"));
        QCOMPARE(toPort[0].message.Message, QStringLiteral("Fire at the depot"));
        QVERIFY(r.logTexts().contains(QStringLiteral(" CIS: Message sent to client. [m01]  Attempts [1]")));

        r.report(QStringLiteral("m01"), 4001, QStringLiteral("SMSSTX"));
        r.tick();
        QCOMPARE(r.entry(i).QControl, QStringLiteral("UPDATE"));
        const QString prefix = QStringLiteral("[k01] [%1] ").arg(i);
        QVERIFY(r.logTexts().contains(prefix + QStringLiteral("Message status is [SMSSTX]\t[m01]")));

        r.clock.advanceSeconds(3);
        const QDateTime acked = r.clock.now().addSecs(1);
        r.report(QStringLiteral("m01"), 4001, QStringLiteral("SMSACK"));
        r.tick();
        QCOMPARE(r.entry(i).QControl, QStringLiteral("DONE"));
        QVERIFY(r.logTexts().contains(prefix + QStringLiteral("Message status is [SMSACK] COMPLETED [m01]")));

        const qsizetype before = r.hub.sent.size();
        r.tick(); // completed
        QVERIFY(r.entry(i).Empty);
        const QList<SentMessage> back = r.sentSince(before);
        QCOMPARE(targets(back), QStringList{QStringLiteral("k01")});
        QCOMPARE(back[0].message.ComChannel, QStringLiteral("DELETE"));
        QCOMPARE(back[0].message.MessId, 4001);
        QVERIFY(r.logTexts().contains(QStringLiteral("CCR: VORQPage DIRECT Message complete. Send DELETE command.")));
        QVERIFY(r.logTexts().contains(QStringLiteral(" IMD: Message completed. added to database")));
        QCOMPARE(r.clientColumn(QStringLiteral("m01"), QStringLiteral("CurrentNet")), QString());
        QVERIFY(!r.clientColumn(QStringLiteral("k01"), QStringLiteral("Activity")).isEmpty());

        RowSet row = r.archiveRow(4001);
        QCOMPARE(row.rowCount(), 1);
        QCOMPARE(row.text(QStringLiteral("Source")), QStringLiteral("k01"));
        QCOMPARE(row.text(QStringLiteral("Destination")), QStringLiteral("SMSNET"));
        QCOMPARE(row.textOrEmpty(QStringLiteral("OriginalDest")), QString());
        QCOMPARE(row.text(QStringLiteral("Status")), QStringLiteral("SMSACK"));
        QCOMPARE(row.text(QStringLiteral("Number")), QStringLiteral("0412345678"));
        QCOMPARE(row.text(QStringLiteral("SrceNumber")), QStringLiteral("0412345678"));
        QCOMPARE(row.text(QStringLiteral("Message")), QStringLiteral("Fire at the depot"));
        QCOMPARE(row.int16(QStringLiteral("Priority")), std::int16_t(1));
        QCOMPARE(row.text(QStringLiteral("Region")), QStringLiteral("NORTH"));
        QCOMPARE(row.text(QStringLiteral("PType")), QStringLiteral("SMS"));
        QCOMPARE(row.dateTime(QStringLiteral("Created")), toSecond(created));
        QCOMPARE(row.dateTime(QStringLiteral("Sent")), toSecond(acked));
        QCOMPARE(row.dateTime(QStringLiteral("Finished")), toSecond(acked.addSecs(1)));
        QCOMPARE(eventWords(row.text(QStringLiteral("EventLog"))),
                 (QStringList{"INPUTQ", "PORTASSIG", "SMSSTX", "SMSACK", "DONE"}));
    }

    // A paging delivery: progress, acceptance, the delete handshake, then the archive row and
    // the delivery receipt; a source whose name does not begin with "k" gets no DELETE.
    void petDeliveryWithDeleteHandshake()
    {
        ScenarioRig r(engine);
        r.announce(QStringLiteral("p01"), QStringLiteral("READY"));
        MessageType m =
            r.newMessage(4002, QStringLiteral("a01"), QStringLiteral("1234567"), QStringLiteral("Call base"));
        m.Hash = QStringLiteral("h-77");
        m.InterfaceAddress = QStringLiteral("10.0.0.9:8000");
        m.Machine = QStringLiteral("DESK1");
        const double created = r.clock.nowDays();
        r.arrive(m);
        const int i = r.entryOf(4002);
        r.tick(2);
        QCOMPARE(r.sentTo(QStringLiteral("p01")).size(), 1);
        QCOMPARE(r.sentTo(QStringLiteral("p01"))[0].message.destination, QStringLiteral("PAGENET"));

        r.report(QStringLiteral("p01"), 4002, QStringLiteral("PETSTX"));
        r.report(QStringLiteral("p01"), 4002, QStringLiteral("PETACK"));
        const double accepted = r.clock.nowDays() + oledate::kOneSecond;
        r.tick();
        QCOMPARE(r.entry(i).QControl, QStringLiteral("WAITDONE"));
        QCOMPARE(r.entry(i).DStatus, QStringLiteral("PETACK"));
        const QList<SentMessage> toPort = r.sentTo(QStringLiteral("p01"));
        QCOMPARE(toPort.size(), 2);
        QCOMPARE(toPort[1].message.ComChannel, QStringLiteral("DELETE"));
        QCOMPARE(toPort[1].message.MessId, 4002);
        const QString prefix = QStringLiteral("[a01] [%1] ").arg(i);
        QStringList log = r.logTexts();
        QVERIFY(log.contains(prefix + QStringLiteral("Message status is [PETSTX]\t[p01]")));
        QVERIFY(log.contains(prefix + QStringLiteral("Message status is [PETACK]\t[p01]")));
        QVERIFY(log.contains(QStringLiteral(" SDC: Send a DELETE to client. Message terminated")));

        r.report(QStringLiteral("p01"), 4002, QStringLiteral("MESSDELETED"));
        r.tick();
        QCOMPARE(r.entry(i).QControl, QStringLiteral("DONE"));
        QVERIFY(r.logTexts().contains(
            QStringLiteral("SOSU: Client delete acknowledgement 4002 message to be removed from Q")));

        const qsizetype before = r.hub.sent.size();
        r.tick();
        QVERIFY(r.entry(i).Empty);
        QCOMPARE(r.hub.sent.size(), before); // no DELETE to a01
        QCOMPARE(r.clientColumn(QStringLiteral("p01"), QStringLiteral("CurrentNet")), QString());
        RowSet row = r.archiveRow(4002);
        QCOMPARE(row.rowCount(), 1);
        QCOMPARE(row.text(QStringLiteral("Status")), QStringLiteral("PETACK"));
        QCOMPARE(row.text(QStringLiteral("Destination")), QStringLiteral("PAGENET"));
        QCOMPARE(row.text(QStringLiteral("Source")), QStringLiteral("a01"));
        QCOMPARE(row.dateTime(QStringLiteral("Sent")), toSecond(oledate::toDateTime(accepted)));
        QCOMPARE(eventWords(row.text(QStringLiteral("EventLog"))),
                 (QStringList{"INPUTQ", "PORTASSIG", "PETSTX", "PETACK", "MESSDELETED", "DONE"}));
        const QString receipt = QStringList{"4002",
                                            "1234567",
                                            "h-77",
                                            "DESK1",
                                            "10.0.0.9:8000",
                                            "1",
                                            "Delivered to the pager network",
                                            QString::number(accepted, 'f', 8),
                                            "1",
                                            QString::number(created, 'f', 8)}
                                    .join(QLatin1Char('|'));
        QCOMPARE(r.receipts.receipts, QStringList{receipt});
    }

    // A group with mobile and pager members while the pagers' network is associated with the
    // SMS network: one group message to the group client and a copy per pager member, which
    // carries its network and so stays on it. A message to the same pager on its own is also
    // copied to the associated network. A port's network is freed only when its last
    // message ends.
    // A group whose test meets a failing read waits for the next pass and is paged then; it
    // is not taken for an unknown individual number.
    void groupTestFailingOnceWaits()
    {
        ScenarioRig r(engine);
        for (const char *device : {"g01", "p01"})
            r.announce(QString::fromLatin1(device), QStringLiteral("READY"));
        int failures = 0;
        r.gateway.database().setStatementObserver([&](const QString &statement, const SqlParams &) {
            if (failures == 0 && statement.contains(QLatin1String("SELECT GPUID FROM ZAXGroup WHERE GPUID = ?"))) {
                ++failures;
                throw ZaxError(QStringLiteral("server closed the connection unexpectedly"));
            }
        });
        r.arrive(
            r.newMessage(4020, QStringLiteral("a01"), QStringLiteral("9000001"), QStringLiteral("Muster at gate 2")));

        r.tick();
        QCOMPARE(failures, 1);
        const int i = r.entryOf(4020);
        QVERIFY(i >= 0);
        QCOMPARE(r.entry(i).QControl, QStringLiteral("GROUPCHECK"));
        QCOMPARE(r.archiveRows(), 0);
        QCOMPARE(r.liveCount(), 1); // no internal error message
        QCOMPARE(r.logTexts().filter(QStringLiteral("could not be read, checked again next pass")).size(), 1);

        r.tick(2);
        const QList<SentMessage> group = r.sentTo(QStringLiteral("g01"));
        QCOMPARE(group.size(), 1);
        QCOMPARE(group[0].message.MessId, 4020);
        QCOMPARE(group[0].message.destination, QStringLiteral("GPUID_HURN"));
        QCOMPARE(r.sentTo(QStringLiteral("p01")).size(), 2); // the pager members
        QCOMPARE(r.archiveRows(), 0);                        // nothing ended
    }

    void groupWithAssociatedNetworks()
    {
        ScenarioRig r(engine);
        r.db.sql().execute(QStringLiteral("UPDATE ZAXNetwork SET Network1 = 'SMSNET' WHERE Network = 'PAGENET'"));
        for (const char *device : {"g01", "p01", "m01"})
            r.announce(QString::fromLatin1(device), QStringLiteral("READY"));
        r.arrive(
            r.newMessage(4003, QStringLiteral("a01"), QStringLiteral("9000001"), QStringLiteral("Muster at gate 2")));
        r.arrive(r.newMessage(4013, QStringLiteral("a01"), QStringLiteral("1234567"), QStringLiteral("Bring the van")));

        r.tick(2); // expanded, resolved, allocated, then sent
        QCOMPARE(r.liveCount(), 5);
        QCOMPARE(r.sent().size(), 5);

        const QList<SentMessage> group = r.sentTo(QStringLiteral("g01"));
        QCOMPARE(group.size(), 1);
        QCOMPARE(group[0].message.MessId, 4003);
        QCOMPARE(group[0].message.Number, QStringLiteral("9000001"));
        QCOMPARE(group[0].message.SrceNumber, QStringLiteral("1"));
        QCOMPARE(group[0].message.destination, QStringLiteral("GPUID_HURN"));
        QCOMPARE(group[0].message.PType, QStringLiteral("GROUP"));

        QList<SentMessage> members;
        for (const SentMessage &s : r.sentTo(QStringLiteral("p01")))
            if (s.message.Message == QLatin1String("Muster at gate 2"))
                members.append(s);
        QCOMPARE(numbers(members), (QStringList{"1234567", "7654321"}));
        for (const SentMessage &s : members) {
            QCOMPARE(s.message.destination, QStringLiteral("PAGENET"));
            QCOMPARE(s.message.source, QStringLiteral("a01"));
            QVERIFY(s.message.MessId != 4003);
        }
        QCOMPARE(r.sentTo(QStringLiteral("p01")).size(), 3);
        const QList<SentMessage> copies = r.sentTo(QStringLiteral("m01"));
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].message.Number, QStringLiteral("1234567"));
        QCOMPARE(copies[0].message.Message, QStringLiteral("Bring the van"));
        QCOMPARE(copies[0].message.destination, QStringLiteral("SMSNET"));
        QCOMPARE(copies[0].message.source, QStringLiteral("s01"));
        QVERIFY(eventWords(copies[0].message.EventLog).contains(QStringLiteral("SRCEASSOCNET")));

        const QStringList log = r.logTexts();
        QVERIFY(log.contains(QStringLiteral(" CFG: GPUID has been queued")));
        QCOMPARE(log.count(QStringLiteral(" CANQ: Individual Number has been queued")), 2);
        QCOMPARE(log.count(QStringLiteral("CFAN: Insert associated net message for net SMSNET")), 1);
        RowSet groupRow = r.db.sql().query(QStringLiteral("SELECT DT_LastSent FROM ZAXGroup WHERE GPSQLID = 1"));
        QCOMPARE(groupRow.dateTime(QStringLiteral("DT_LastSent")).date(), r.clock.now().date());

        // Every client finishes its messages; the paging messages wait for their deletes, so
        // p01 keeps serving PAGENET until the last of them ends.
        r.report(QStringLiteral("g01"), 4003, QStringLiteral("wHTTPOK"));
        r.report(QStringLiteral("m01"), copies[0].message.MessId, QStringLiteral("SMSACK"));
        const QList<SentMessage> paging = r.sentTo(QStringLiteral("p01"));
        for (const SentMessage &s : paging)
            r.report(QStringLiteral("p01"), s.message.MessId, QStringLiteral("PETACK"));
        r.tick();
        r.report(QStringLiteral("p01"), paging[0].message.MessId, QStringLiteral("MESSDELETED"));
        r.report(QStringLiteral("p01"), paging[1].message.MessId, QStringLiteral("MESSDELETED"));
        r.tick(2);
        QCOMPARE(r.liveCount(), 1);
        QCOMPARE(r.clientColumn(QStringLiteral("p01"), QStringLiteral("CurrentNet")), QStringLiteral("PAGENET"));
        QCOMPARE(r.clientColumn(QStringLiteral("g01"), QStringLiteral("CurrentNet")), QString());
        QCOMPARE(r.clientColumn(QStringLiteral("m01"), QStringLiteral("CurrentNet")), QString());
        r.report(QStringLiteral("p01"), paging[2].message.MessId, QStringLiteral("MESSDELETED"));
        r.tick(2);
        QCOMPARE(r.liveCount(), 0);
        QCOMPARE(r.clientColumn(QStringLiteral("p01"), QStringLiteral("CurrentNet")), QString());

        QCOMPARE(r.archiveRows(), 5);
        RowSet row = r.archiveRow(4003);
        QCOMPARE(row.text(QStringLiteral("Status")), QStringLiteral("wHTTPOK"));
        QCOMPARE(row.text(QStringLiteral("Destination")), QStringLiteral("GPUID_HURN"));
        QCOMPARE(row.text(QStringLiteral("SrceNumber")), QStringLiteral("1"));
        QCOMPARE(row.text(QStringLiteral("PType")), QStringLiteral("GROUP"));
        RowSet copy = r.archiveRow(copies[0].message.MessId);
        QCOMPARE(copy.text(QStringLiteral("Status")), QStringLiteral("SMSACK"));
        QCOMPARE(copy.text(QStringLiteral("Source")), QStringLiteral("s01"));
        QCOMPARE(copy.text(QStringLiteral("Destination")), QStringLiteral("SMSNET"));
        for (const SentMessage &s : paging) {
            RowSet pagingRow = r.archiveRow(s.message.MessId);
            QCOMPARE(pagingRow.text(QStringLiteral("Status")), QStringLiteral("PETACK"));
            QCOMPARE(pagingRow.text(QStringLiteral("Destination")), QStringLiteral("PAGENET"));
        }
    }

    // The paging port fails the message: it is taken back, told to delete it, and moved to
    // the backup network, where it waits for a port until the SMS port comes up.
    void failingPortMovesToBackupNetwork()
    {
        ScenarioRig r(engine);
        r.announce(QStringLiteral("p01"), QStringLiteral("READY"));
        r.arrive(r.newMessage(4004, QStringLiteral("a01"), QStringLiteral("7654321"), QStringLiteral("Storm warning")));
        const int i = r.entryOf(4004);
        r.tick(2);
        QCOMPARE(r.entry(i).QControl, QStringLiteral("WAIT"));

        r.report(QStringLiteral("p01"), 4004, QStringLiteral("PETFAIL"));
        r.tick();
        QCOMPARE(r.entry(i).QControl, QStringLiteral("UPDATE"));
        QCOMPARE(r.entry(i).QUe.status, QStringLiteral("WAIT4PORT"));
        QCOMPARE(r.entry(i).DStatus, QStringLiteral("PETFAIL"));
        QVERIFY(r.logTexts().contains(QStringLiteral("[a01] [%1] PET Failed. Message reassigned [p01]").arg(i)));
        QVERIFY(r.logTexts().contains(
            QStringLiteral("[%1] RAMP: Message reassigned to input Queue. Failed to deliver on port p01").arg(i)));

        // Within 10 s of the send the re-check finds no client answer to wait for.
        const qsizetype before = r.hub.sent.size();
        for (int s = 0; s < 10 && r.entry(i).QControl != QLatin1String("WAITBACKUP"); ++s)
            r.tick();
        QCOMPARE(r.entry(i).QControl, QStringLiteral("WAITBACKUP"));
        const QList<SentMessage> deletes = r.sentSince(before);
        QCOMPARE(targets(deletes), QStringList{QStringLiteral("p01")});
        QCOMPARE(deletes[0].message.ComChannel, QStringLiteral("DELETE"));
        QVERIFY(r.logTexts().contains(
            QStringLiteral("SWQC: Client did not respond Reassign to the backup Q 4004 message to be reassigned")));

        r.tick(); // the SMS port is not up yet
        QCOMPARE(r.entry(i).QControl, QStringLiteral("WAITBACKUP"));
        QCOMPARE(r.entry(i).DStatus, QStringLiteral("WAIT4_BUPORT"));
        QCOMPARE(r.entry(i).QUe.destination, QStringLiteral("SMSNET"));
        QCOMPARE(r.entry(i).OriginalDest, QStringLiteral("PAGENET"));
        QVERIFY(r.logTexts().contains(
            QStringLiteral("ABUP: Found NO BACKUP ports for network SMSNET Wait for availability.")));

        r.announce(QStringLiteral("m01"), QStringLiteral("READY"));
        r.tick();
        QCOMPARE(r.entry(i).QControl, QStringLiteral("OUTQ"));
        QCOMPARE(r.entry(i).Port.text(), QStringLiteral("m01"));
        QCOMPARE(r.entry(i).DStatus, QStringLiteral("Q2BUPORT"));
        QVERIFY(r.logTexts().contains(
            QStringLiteral("ABUP: Found BACKUP port [m01] for network SMSNET for number 7654321")));
        r.tick();
        const QList<SentMessage> backup = r.sentTo(QStringLiteral("m01"));
        QCOMPARE(backup.size(), 1);
        QCOMPARE(backup[0].message.destination, QStringLiteral("SMSNET"));
        QCOMPARE(backup[0].message.Number, QStringLiteral("7654321"));

        r.report(QStringLiteral("m01"), 4004, QStringLiteral("SMSACK"));
        r.tick(2);
        QVERIFY(r.entry(i).Empty);
        RowSet row = r.archiveRow(4004);
        QCOMPARE(row.text(QStringLiteral("Status")), QStringLiteral("SMSACK"));
        QCOMPARE(row.text(QStringLiteral("Destination")), QStringLiteral("SMSNET"));
        QCOMPARE(row.text(QStringLiteral("OriginalDest")), QStringLiteral("PAGENET"));
        const QStringList words = eventWords(row.text(QStringLiteral("EventLog")));
        QCOMPARE(words.mid(0, 4), (QStringList{"INPUTQ", "PORTASSIG", "PETFAIL", "WAIT4PORT"}));
        QVERIFY(words.contains(QStringLiteral("WAIT4_BUPORT")));
        QCOMPARE(words.mid(words.size() - 3), (QStringList{"Q2BUPORT", "SMSACK", "DONE"}));
    }

    // A client that never answers gets the message every 10 s until it is older than the
    // expiry; then it is told to delete it and the message is archived as expired.
    void unansweredMessageResentUntilExpiry()
    {
        ScenarioRig r(engine);
        r.announce(QStringLiteral("p01"), QStringLiteral("READY"));
        r.arrive(r.newMessage(4005, QStringLiteral("a01"), QStringLiteral("1234567"), QStringLiteral("Anyone there?")));
        const int i = r.entryOf(4005);
        r.tick(2);   // first send at 2 s
        r.tick(598); // resends at 12 s, 22 s, ... 592 s; at 600 s the message is not yet over its age
        QVERIFY(!r.entry(i).Empty);
        QCOMPARE(r.sentTo(QStringLiteral("p01")).size(), 60);
        QVERIFY(r.logTexts().contains(QStringLiteral(" CIS:WAIT: Message sent to client. [p01]  Attempts [60]")));

        r.tick(); // 601 s: expired, told to delete, archived and cleared in the same pass
        QVERIFY(r.entry(i).Empty);
        const QList<SentMessage> toPort = r.sentTo(QStringLiteral("p01"));
        QCOMPARE(toPort.size(), 61);
        QCOMPARE(toPort.last().message.ComChannel, QStringLiteral("DELETE"));
        for (const SentMessage &s : toPort.mid(0, 60))
            QCOMPARE(s.message.ComChannel, QStringLiteral("NEWMESS"));
        QVERIFY(
            r.logTexts().contains(QStringLiteral("SWQC: Message 4005 has Q SYSTEM EXPIREY. Send delete to client")));
        RowSet row = r.archiveRow(4005);
        QCOMPARE(row.text(QStringLiteral("Status")), QStringLiteral("MESSEXPINQ"));
        QCOMPARE(row.dateTime(QStringLiteral("Sent")), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        QCOMPARE(eventWords(row.text(QStringLiteral("EventLog"))),
                 (QStringList{"INPUTQ", "PORTASSIG", "MESSEXPINQ", "DONE"}));
        QCOMPARE(r.clientColumn(QStringLiteral("p01"), QStringLiteral("CurrentNet")), QString());
    }

    // A number nobody has: the message ends "USERNOTINBASE" and an error message goes to the
    // error group, which reaches the group client and the group's pager member. Nothing
    // further is made about the error message.
    void unknownUserReportedToErrorGroup()
    {
        ScenarioRig r(engine);
        for (const char *device : {"g01", "p01"})
            r.announce(QString::fromLatin1(device), QStringLiteral("READY"));
        r.arrive(r.newMessage(4006, QStringLiteral("a01"), QStringLiteral("5550000"), QStringLiteral("Hello?")));

        r.tick(2);
        QCOMPARE(r.entryOf(4006), -1);
        RowSet row = r.archiveRow(4006);
        QCOMPARE(row.text(QStringLiteral("Status")), QStringLiteral("USERNOTINBASE"));
        QCOMPARE(row.textOrEmpty(QStringLiteral("Destination")), QString());
        QVERIFY(r.logTexts().contains(QStringLiteral("CFG: USER NOT in base and Network is empty for 5550000")));

        const QString errorText = QStringLiteral("From ZAX: User [5550000] is not in the base and Network is empty");
        const QList<SentMessage> group = r.sentTo(QStringLiteral("g01"));
        QCOMPARE(group.size(), 1);
        QCOMPARE(group[0].message.Number, QStringLiteral("ERRORGROUP"));
        QCOMPARE(group[0].message.destination, QStringLiteral("GPUID_HURN"));
        QCOMPARE(group[0].message.source, QStringLiteral("s01"));
        QCOMPARE(group[0].message.Message, errorText);
        const QList<SentMessage> member = r.sentTo(QStringLiteral("p01"));
        QCOMPARE(member.size(), 1);
        QCOMPARE(member[0].message.Number, QStringLiteral("1234567"));
        QCOMPARE(member[0].message.Message, errorText);
        QCOMPARE(r.liveCount(), 2); // the error message and its member copy, nothing more
    }

    // Values longer than the old archive columns held, quotes, and a number that is a whole
    // statement: each message is archived as it came, with its values bound, and leaves the
    // queue.
    void awkwardValuesAreArchived_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        const QString quoted = QStringLiteral("He said \"it's 'done'\"; O'Brien's crew. ").repeated(4).left(160);
        QTest::newRow("25-character number") << "a01"
                                             << "0412345678901234567890123"
                                             << "Hello?";
        QTest::newRow("30-character source") << "a01-console-of-the-north-wings"
                                             << "5550000"
                                             << "Hello?";
        QTest::newRow("160 characters with quotes") << "a01"
                                                    << "5550000" << quoted;
        QTest::newRow("statement as number") << "a01"
                                             << "1'); DELETE FROM ZAXMessages; --"
                                             << "Hello?";
    }
    void awkwardValuesAreArchived()
    {
        QFETCH(QString, source);
        QFETCH(QString, number);
        QFETCH(QString, text);
        ScenarioRig r(engine);
        r.arrive(r.newMessage(4010, source, number, text));

        r.tick(2);
        QCOMPARE(r.entryOf(4010), -1);
        RowSet row = r.archiveRow(4010);
        QCOMPARE(row.rowCount(), 1);
        QCOMPARE(row.text(QStringLiteral("Source")), source);
        QCOMPARE(row.text(QStringLiteral("Number")), number);
        QCOMPARE(row.text(QStringLiteral("Message")), text);
        QCOMPARE(row.text(QStringLiteral("Status")), QStringLiteral("USERNOTINBASE"));
        QVERIFY(r.logTexts().filter(QStringLiteral("IMD: Unable")).isEmpty());
    }

    // With no error group in the database, the error message is itself a number nobody has:
    // it ends "USERNOTINBASE" too, and no further error message is made about it.
    void errorMessageBreedsNoErrorMessage()
    {
        ScenarioRig r(engine);
        r.db.sql().execute(QStringLiteral("DELETE FROM ZAXGroup WHERE GPUID = 'ERRORGROUP'"));
        r.arrive(r.newMessage(4007, QStringLiteral("a01"), QStringLiteral("5550000"), QStringLiteral("Hello?")));

        r.tick(3);
        QCOMPARE(r.liveCount(), 0);
        QCOMPARE(r.archiveRows(), 2);
        RowSet rows = r.db.sql().query(QStringLiteral("SELECT * FROM ZAXMessages WHERE Number = 'ERRORGROUP'"));
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(rows.text(QStringLiteral("Status")), QStringLiteral("USERNOTINBASE"));
        QCOMPARE(rows.text(QStringLiteral("Source")), QStringLiteral("s01"));
        QCOMPARE(rows.text(QStringLiteral("Message")),
                 QStringLiteral("From ZAX: User [5550000] is not in the base and Network is empty"));
        const QStringList log = r.logTexts();
        QCOMPARE(log.filter(QStringLiteral("SIEM: Not queued, about an internal error message")).size(), 1);
        QVERIFY(r.hub.sent.isEmpty());
    }

    // Several free ports of a dedicated class: each message goes to the least used port (the
    // last of equally used ones), and a port's ready report starts its class counting afresh.
    void leastUsedBalancing()
    {
        ScenarioRig r(engine);
        insertRow(r.db.sql(), QStringLiteral("ZAXPortClass"),
                  {{"PortClass", "HTTP"}, {"Wait4Client", 60}, {"Wait4Port", 300}});
        insertRow(r.db.sql(), QStringLiteral("ZAXNetwork"), {{"Network", "WEBNET"}, {"PortClass", "HTTP"}});
        for (const char *device : {"w01", "w02", "w03"})
            insertClient(r.db.sql(), QString::fromLatin1(device), QStringLiteral("HTTP"),
                         {{"Destination", "DEDICATED"}, {"PortType", "HTTP"}});
        for (int k = 1; k <= 6; ++k)
            insertRow(r.db.sql(), QStringLiteral("ZAXUser"),
                      {{"PagerID", QStringLiteral("200000%1").arg(k)},
                       {"Network", "WEBNET"},
                       {"Priority", 1},
                       {"Protocol", "HTTP"},
                       {"Ptype", "HTTP"},
                       {"Region", "EAST"}});
        for (int k = 1; k <= 6; ++k)
            r.arrive(r.newMessage(4100 + k, QStringLiteral("a01"), QStringLiteral("200000%1").arg(k),
                                  QStringLiteral("Bulletin")));

        r.tick(2);
        QStringList chosen;
        for (int k = 1; k <= 6; ++k)
            chosen.append(r.entry(r.entryOf(4100 + k)).Port.text());
        // The ports come in the order the database answers (PostgreSQL moves updated rows),
        // so only the spread is certain: each round of three uses every port once.
        const QStringList all{"w01", "w02", "w03"};
        QStringList round1 = chosen.mid(0, 3), round2 = chosen.mid(3, 3);
        round1.sort();
        round2.sort();
        QCOMPARE(round1, all);
        QCOMPARE(round2, all);
        if (engine == TestEngine::Sqlite) // rows in the order they were added: the last of the ties wins
            QCOMPARE(chosen, (QStringList{"w03", "w02", "w01", "w03", "w02", "w01"}));
        QCOMPARE(r.sentTo(QStringLiteral("w01")).size(), 2);
        QCOMPARE(r.sentTo(QStringLiteral("w02")).size(), 2);
        QCOMPARE(r.sentTo(QStringLiteral("w03")).size(), 2);
        for (const char *device : {"w01", "w02", "w03"})
            QCOMPARE(r.engine.portUse.PortUseCount(QString::fromLatin1(device)), 2);
        QVERIFY(r.logTexts().contains(QStringLiteral(" AMP: Allocated from class[HTTP], to port [%1]").arg(chosen[0])));

        // w02 restarts: the counts of its class are reset through the gateway.
        r.announce(QStringLiteral("w02"), QStringLiteral("READY"));
        for (const char *device : {"w01", "w02", "w03"})
            QCOMPARE(r.engine.portUse.PortUseCount(QString::fromLatin1(device)), 0);
    }

    // p01 says it is ready while the pass lets pending events run (the completion before the
    // second entry): the second allocation of the pass sees it, the first one did not.
    void readyReportInsideThePassReachesTheNextAllocation()
    {
        ScenarioRig r(engine);
        const int before =
            placeEntry(r, 5001, QStringLiteral("GETPORT"), QStringLiteral("PAGENET"), QStringLiteral("PAGING"));
        placeEntry(r, 5002, QStringLiteral("DONE"), QStringLiteral("SMSNET"), QStringLiteral("SMS"),
                   QStringLiteral("m01"));
        const int after =
            placeEntry(r, 5003, QStringLiteral("GETPORT"), QStringLiteral("PAGENET"), QStringLiteral("PAGING"));
        QVERIFY(tickAnnouncing(r, QStringLiteral("p01"), QStringLiteral("READY")));
        QCOMPARE(r.entry(before).QControl, QStringLiteral("GETPORT"));
        QCOMPARE(r.entry(after).QControl, QStringLiteral("OUTQ"));
        QCOMPARE(r.entry(after).Port.text(), QStringLiteral("p01"));
        QCOMPARE(r.archiveRows(), 1);
        const QStringList lines = r.logLines();
        QVERIFY(lines.contains(QStringLiteral("5001| AMP: NO ports available for class PAGING")));
        QVERIFY(lines.contains(QStringLiteral("5003| AMP: Allocated from class[PAGING] to single port [p01]")));
    }

    // An allocation changes what its class offers to the rest of the pass: N2NET takes the
    // last idle port p02, PAGENET the other one, and the next N2NET message is given p02,
    // the port already serving N2NET, not the idle list read before.
    void allocationChangesWhatItsClassOffersLater()
    {
        ScenarioRig r(engine);
        insertRow(r.db.sql(), QStringLiteral("ZAXNetwork"), {{"Network", "N2NET"}, {"PortClass", "PAGING"}});
        r.db.sql().execute(QStringLiteral("UPDATE ZAXClient SET Available = '1' WHERE Device = 'p01'"));
        insertClient(r.db.sql(), QStringLiteral("p02"), QStringLiteral("PAGING"));
        const QList<int> entries{
            placeEntry(r, 5101, QStringLiteral("GETPORT"), QStringLiteral("N2NET"), QStringLiteral("PAGING")),
            placeEntry(r, 5102, QStringLiteral("GETPORT"), QStringLiteral("PAGENET"), QStringLiteral("PAGING")),
            placeEntry(r, 5103, QStringLiteral("GETPORT"), QStringLiteral("N2NET"), QStringLiteral("PAGING")),
            placeEntry(r, 5104, QStringLiteral("GETPORT"), QStringLiteral("SMSNET"), QStringLiteral("SMS"))};

        r.tick();
        QStringList ports;
        for (int i : entries)
            ports.append(r.entry(i).QControl + QLatin1Char(' ') + r.entry(i).Port.text());
        QCOMPARE(ports, (QStringList{"OUTQ p02", "OUTQ p01", "OUTQ p02", "GETPORT    "}));
        QCOMPARE(r.clientColumn(QStringLiteral("p01"), QStringLiteral("CurrentNet")), QStringLiteral("PAGENET"));
        QCOMPARE(r.clientColumn(QStringLiteral("p02"), QStringLiteral("CurrentNet")), QStringLiteral("N2NET"));
    }

    // Three messages for PAGENET on its one port: the port's network is written once a pass.
    void portNetworkWrittenOncePerPass()
    {
        ScenarioRig r(engine);
        r.announce(QStringLiteral("p01"), QStringLiteral("READY"));
        int writes = 0;
        r.gateway.database().setStatementObserver([&](const QString &statement, const SqlParams &) {
            writes += statement.startsWith(QLatin1String("UPDATE ZAXClient SET CurrentNet")) ? 1 : 0;
        });
        QList<int> entries;
        for (int k = 0; k < 3; ++k)
            entries.append(placeEntry(r, 5201 + k, QStringLiteral("GETPORT"), QStringLiteral("PAGENET"),
                                      QStringLiteral("PAGING")));

        r.tick();
        for (int i : entries) {
            QCOMPARE(r.entry(i).QControl, QStringLiteral("OUTQ"));
            QCOMPARE(r.entry(i).Port.text(), QStringLiteral("p01"));
        }
        QCOMPARE(writes, 1);
        QCOMPARE(r.clientColumn(QStringLiteral("p01"), QStringLiteral("CurrentNet")), QStringLiteral("PAGENET"));

        r.tick();            // a new pass writes it again, once
        QCOMPARE(writes, 1); // the entries are "OUTQ" now: sent, nothing allocated
    }

    // What a pass asks it asks once, unless a write since can have changed the answer: p01's
    // availability for its two reports, though the pass gives p01 a network between them; the
    // kind of the class whose lists that write drops; whether each new number is a group, by
    // GPUID and by alias in one statement.
    void passAsksEachQuestionOnce()
    {
        ScenarioRig r(engine);
        r.db.sql().execute(QStringLiteral("UPDATE ZAXClient SET Available = '1', State = '1' WHERE Device IN "
                                          "('p01', 'g01')"));
        for (const auto &[id, number] :
             {std::pair{5301, "9000001"}, std::pair{5302, "ERRORS"}, std::pair{5303, "1234567"}})
            r.arrive(r.newMessage(id, QStringLiteral("a01"), QString::fromLatin1(number), QStringLiteral("Muster")));
        const int report = placeReport(r, 5304, QStringLiteral("p01"), QStringLiteral("PETSTX"));
        const int first =
            placeEntry(r, 5305, QStringLiteral("GETPORT"), QStringLiteral("PAGENET"), QStringLiteral("PAGING"));
        const int again = placeReport(r, 5306, QStringLiteral("p01"), QStringLiteral("PETSTX"));
        const int second =
            placeEntry(r, 5307, QStringLiteral("GETPORT"), QStringLiteral("PAGENET"), QStringLiteral("PAGING"));
        StatementLog statements;
        r.gateway.database().setStatementObserver(statements.observer());

        r.tick();
        for (int i : {first, second})
            QCOMPARE(r.entry(i).QControl + QLatin1Char(' ') + r.entry(i).Port.text(), QStringLiteral("OUTQ p01"));
        for (int i : {report, again}) // both found p01 available
            QVERIFY(r.logTexts().contains(QStringLiteral("[a01] [%1] Message status is [PETSTX]\t[p01]").arg(i)));
        QCOMPARE(r.entry(r.entryOf(5301)).QControl, QStringLiteral("OUTQ")); // the groups on g01
        QCOMPARE(r.entry(r.entryOf(5302)).QControl, QStringLiteral("OUTQ"));
        QCOMPARE(statements.needlessRepeats(), QStringList());
        QCOMPARE(statements.count(QStringLiteral("SELECT Device FROM ZAXClient WHERE Enable = ?")), 1);
        QCOMPARE(statements.queriesOf(QStringLiteral("ZAXGroup"), QStringLiteral("1234567")), 1); // no group
    }

    // p01 reports itself unavailable while the pass lets pending events run after the first of
    // its two reports: the second one asks again, finds it gone and reassigns its message.
    void unavailableReportInsideThePassReachesTheNextReport()
    {
        ScenarioRig r(engine);
        r.db.sql().execute(QStringLiteral("UPDATE ZAXClient SET Available = '1', State = '1' WHERE Device = 'p01'"));
        placeReport(r, 5401, QStringLiteral("p01"), QStringLiteral("PETSTX"));
        placeReport(r, 5402, QStringLiteral("p01"), QStringLiteral("PETSTX"));
        StatementLog statements;
        r.gateway.database().setStatementObserver(statements.observer());
        QVERIFY(tickAnnouncing(r, QStringLiteral("p01"), QStringLiteral("UNAVAIL")));
        QCOMPARE(statements.count(QStringLiteral("SELECT Device FROM ZAXClient WHERE Enable = ?")), 2);
        const QStringList texts = r.logTexts();
        QVERIFY(!texts.contains(QStringLiteral("SWQC: Client now unavail during updates Reassign to the backup Q 5401 "
                                               "message to be reassigned")));
        QVERIFY(texts.contains(QStringLiteral("SWQC: Client now unavail during updates Reassign to the backup Q 5402 "
                                              "message to be reassigned")));
    }
};

ZAX_DB_TEST_MAIN(TestRoutingScenarios)
#include "tst_routingscenarios.moc"
