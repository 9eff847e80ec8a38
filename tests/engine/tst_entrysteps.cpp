/*
 * Drives the steps that take a queue entry from its first send to the archive. Tests place entries
 * in a chosen state, move the fixture's clock and run UpdateSwitch, which is one pass over the
 * queue, or call a single step directly. An entry goes from OUTQ to WAIT when its message is sent,
 * reaches DONE through a reply, an expiry or an unanswered DELETE, and is then archived and
 * emptied. The state left in QControl decides what the next pass does, so the order of passes and
 * clock steps matters. Results are read from the entry, the packets, the recorded gateway calls
 * and the log.
 */
#include "engine/EntrySteps.h"
#include "engine/QueueStore.h"
#include "engine/RoutingPass.h"
#include "engine/StatusRing.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"
#include "tests/support/EngineFixture.h"

#include <QTest>

using namespace zax;

namespace {

using Availability = ClientAvailabilityGateway::Availability;
// Times are OLE dates, counted in days, so a second is a small fraction of 1 and 10 * kSecond can
// be added to a time directly.
constexpr double kSecond = oledate::kOneSecond;

// Packets sent so far as "target:ComChannel of the carried text".
QStringList packets(const EngineFixture &f)
{
    QStringList out;
    // Fields of the packed text are separated by bars, and field 17, counted from 0, is
    // ComChannel; a first send to p01 reads "p01:NEWMESS".
    for (const CommType &p : f.hub.sent)
        out.append(p.target + QLatin1Char(':') + p.Message.section(QLatin1Char('|'), 17, 17));
    return out;
}

// A hub link that refuses, with an error, every packet carrying one message.
class ThrowingHubSender final : public HubSender {
public:
    // The id whose packets fail. The ids in use start at 41, so -1 matches none of them and lets
    // the packets through.
    std::int32_t failFor = -1;
    QStringList sent; // "target:ComChannel" of the packets it took
    bool Send(const CommType &packet) override
    {
        // The packet is read before it is recorded, so one that fails leaves no trace in sent.
        const MessageType m = readBack(packet);
        if (m.MessId == failFor)
            throw ZaxError(QStringLiteral("The hub link is gone"));
        sent.append(packet.target + QLatin1Char(':') + m.ComChannel);
        return true;
    }
    // Unpacks the carried text with default RegionalFormats, the same that the engine context
    // using this hub is built with; the two must agree for the date fields to be read back.
    static MessageType readBack(const CommType &packet)
    {
        MessageType m;
        m.ConvertIntoMtype(packet.Message, RegionalFormats());
        return m;
    }
};

// The engine's view, failing when the live count reaches one value.
class ThrowingView final : public EngineView {
public:
    QString failAtCount;
    QStringList counts;
    void lbComchannelState(const QString &) override {}
    void lbQueSize(const QString &) override {}
    void txbOutgoingPkts(const QString &) override {}
    void txbInQSize(const QString &text) override
    {
        // The count is compared as text, and the throw comes before the append, so the failing
        // value is missing from counts.
        if (text == failAtCount)
            throw ZaxError(QStringLiteral("The window is gone"));
        counts.append(text);
    }
    void txbMaxInQ(const QString &) override {}
    void lbMaxInQ(const QString &) override {}
    void txbQueue(int, const QString &) override {}
    void showQueueRows(int) override {}
    Frames queueViewFrames() const override { return {}; }
    void placeQueueControl(const QString &, const QRect &) override {}
};

} // namespace

// Entries are emptied in place, so a reference from placeLiveEntry can still be read after the
// passes that archived its message.
class TestEntrySteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One entry's failure in the expiry step, the live count or the completion's DELETE is
    // logged for that entry (with its id, not as a line of no entry) and costs the other entries none of their
    // steps; a completed entry is cleared, archived once.
    void failingEntryCostsTheOthersNothing_data()
    {
        // "failing" names the step that breaks, and "line" is the log text expected for it,
        // without the id in front.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("line");
        QTest::newRow("expiry's DELETE") << "expiry"
                                         << "****** SwitchOnQControl: CheckForExpiredMessages Error: "
                                            "Windows reports The hub link is gone";
        QTest::newRow("live count") << "count"
                                    << "****** SwitchOnQControl: DoBasicStatsQ: Error Windows reports The "
                                       "window is gone";
        QTest::newRow("completion's DELETE")
            << "completion"
            << "****** SwitchOnQControl: CheckClientResponse Error: Windows reports The hub link is gone";
    }
    void failingEntryCostsTheOthersNothing()
    {
        QFETCH(QString, failing);
        QFETCH(QString, line);
        // A second engine context is built on the fixture's clock, log and gateways, with the hub
        // and the view replaced by the throwing ones. The fixture's own engine lends its vars.
        EngineFixture f;
        ThrowingHubSender hub;
        ThrowingView view;
        EngineContext engine(f.clock, RegionalFormats(), f.systemLog,
                             EngineGateways{f.db, f.db, f.db, f.routing, f.delivery, f.delivery}, hub, view,
                             f.delivery);
        engine.vars = f.engine.vars; // this switch, s01
        // The size has to be in the configuration before InitialiseInputQueue runs; 4 gives room
        // for entries 1 to 4.
        f.db.setConfig(QStringLiteral("s01"), QStringLiteral("QUEUE_SIZE"), QStringLiteral("4"));
        QVERIFY(InitialiseInputQueue(engine));
        // Entry i holds id 40 + i, from which failingId is worked out further down: index 3 gives
        // "43".
        QEntryType &expiring = placeLiveEntry(engine, 1, QStringLiteral("WAIT"), 41);
        expiring.QUe.Created = engine.now() - 700 * kSecond; // past the 600 s expiry
        // The deadline is still ahead, so it is the age alone that ends this entry.
        expiring.RespDeadline = engine.now() + oledate::kOneMinute;
        QEntryType &counted = placeLiveEntry(engine, 2, QStringLiteral("OUTQ"), 42, QStringLiteral("p02"));
        QEntryType &done = placeLiveEntry(engine, 3, QStringLiteral("DONE"), 43);
        // k05 is a source that is sent a DELETE on completion, and this is the packet that the
        // third case makes fail.
        done.QUe.source = QStringLiteral("k05");
        done.DStatus = QStringLiteral("SMSACK");
        placeLiveEntry(engine, 4, QStringLiteral("OUTQ"), 44, QStringLiteral("p04"));
        int failingIndex = 0;
        if (failing == QLatin1String("expiry")) {
            hub.failFor = 41;
            failingIndex = 1;
        } else if (failing == QLatin1String("count")) {
            // The count rises entry by entry, so the text "2" first appears while entry 2 is being
            // handled.
            view.failAtCount = QStringLiteral("2");
            failingIndex = 2;
        } else {
            hub.failFor = 43;
            failingIndex = 3;
        }
        const QString failingId = QString::number(40 + failingIndex);
        f.clearLog();

        UpdateSwitch(engine);

        // The log is read before the second pass below, so the lines counted here come from one
        // pass.
        const QStringList log = f.log();
        QCOMPARE(log.filter(line).size(), 1);
        QVERIFY2(log.contains(failingId + QLatin1Char('|') + line), qPrintable(log.join(QLatin1Char('\n'))));
        // Every other entry got its steps: the expired one its DELETE and completion, the
        // two new ones their first send, the finished one its archive row and DELETE.
        QStringList expected{"p02:NEWMESS", "k05:DELETE", "p04:NEWMESS"};
        // Packets come in entry order: p01, p02, k05, p04. The one that made the hub throw drops
        // out of the list, while a failing count costs no packet.
        if (failing != QLatin1String("expiry"))
            expected.prepend(QStringLiteral("p01:DELETE"));
        if (failing == QLatin1String("completion"))
            expected.removeAll(QStringLiteral("k05:DELETE"));
        QCOMPARE(hub.sent, expected);
        // Entry 2 still gets its first send and turns WAIT, even in the case where showing its
        // count failed.
        QCOMPARE(counted.QControl, QStringLiteral("WAIT"));
        // The archive row comes before the DELETE, so a DELETE that fails leaves entry 3 archived
        // and empty all the same.
        QVERIFY(done.Empty);
        // Entries 1 and 3 make two rows. When the expiry's DELETE fails, entry 1 is not completed
        // in this pass and one row remains.
        QCOMPARE(f.delivery.archived.size(), failing == QLatin1String("expiry") ? 1 : 2);

        UpdateSwitch(engine); // nothing of the completion runs twice
        int rowsOf43 = 0;
        for (const QEntryType &e : f.delivery.archived)
            rowsOf43 += e.QUe.MessId == 43 ? 1 : 0;
        QCOMPARE(rowsOf43, 1);
    }

    // Sent on its first pass, then every 10 s until it is older than the expiry; then a DELETE
    // to the port, archived as expired and cleared in the same pass.
    void unansweredMessageIsResentUntilItExpires()
    {
        EngineFixture f;
        f.createQueue(5);
        QEntryType &e = placeLiveEntry(f.engine, 2, QStringLiteral("OUTQ"), 42);
        e.QUe.Hash = QStringLiteral("abc123");
        e.DStatus = QStringLiteral("PORTASSIG");
        // The message is dated at the current clock time, which is why the deadline of a send made
        // at once equals created plus a minute.
        const double created = e.QUe.Created;

        UpdateSwitch(f.engine);
        QCOMPARE(packets(f), QStringList{"p01:NEWMESS"});
        QCOMPARE(e.QControl, QStringLiteral("WAIT"));
        QCOMPARE(e.RespDeadline, created + oledate::kOneMinute);
        QCOMPARE(e.Attempts, 1);
        QCOMPARE(f.log(), QStringList{"42| CIS: Message sent to client. [p01]  Attempts [1]"});

        // Nine seconds after the send is too early; the resend is due at exactly ten.
        f.clock.advanceSeconds(9);
        UpdateSwitch(f.engine);
        QCOMPARE(f.hub.sent.size(), 1);
        f.clock.advanceSeconds(1);
        UpdateSwitch(f.engine);
        QCOMPARE(f.hub.sent.size(), 2);
        QCOMPARE(f.log().last(), QStringLiteral("42| CIS:WAIT: Message sent to client. [p01]  Attempts [2]"));

        // Exactly as old as the expiry (600 s): still resent, not expired.
        f.clock.advanceSeconds(590);
        // 9 + 1 + 590 s makes the age 600 s. The long gap brings one resend and not one for each
        // ten seconds missed, so Attempts goes from 2 to 3.
        UpdateSwitch(f.engine);
        QCOMPARE(e.QControl, QStringLiteral("WAIT"));
        QCOMPARE(e.Attempts, 3);

        // One more millisecond is past the limit, and the DELETE, the archive row and the clearing
        // follow in a single pass.
        f.clock.advanceMSecs(1);
        UpdateSwitch(f.engine);
        QCOMPARE(packets(f).last(), QStringLiteral("p01:DELETE"));
        QVERIFY(e.Empty);
        QCOMPARE(f.delivery.archived.size(), 1);
        // The entry is already emptied, so its last values are read from the archived copy.
        // MESSEXPINQ has replaced PORTASSIG as the result, while the status reads DONE.
        const QEntryType &row = f.delivery.archived.first();
        QCOMPARE(row.DStatus, QStringLiteral("MESSEXPINQ"));
        QCOMPARE(row.QUe.status, QStringLiteral("DONE"));
        QVERIFY(row.QUe.EventLog.endsWith(QStringLiteral(" MESSEXPINQ ") + oledate::format(f.engine.now(), "hh:mm:ss") +
                                          QStringLiteral(" DONE")));
        QVERIFY(f.routing.calls.contains(QStringLiteral("GetMessageStatus(MESSEXPINQ)")));
        // The message has a Hash, so it gets a receipt even though it expired; the completion rows
        // show that an empty Hash brings none.
        QCOMPARE(f.delivery.receipts.size(), 1);
        const QStringList log = f.log();
        QVERIFY(log.contains("42|SWQC: Message 42 has Q SYSTEM EXPIREY. Send delete to client"));
        QVERIFY(log.contains("42| SDC: Send a DELETE to client. Message terminated"));
    }

    void expiryByState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("port");
        // A negative number puts NextAction in the past, so the entry's wait is over; a positive
        // one leaves it running.
        QTest::addColumn<int>("nextActionSeconds"); // from now
        QTest::addColumn<QString>("stateAfter");
        QTest::addColumn<QString>("dstatusAfter");
        QTest::addColumn<QStringList>("sent");
        // Without a port nothing is sent; the result is the expiry, not "QUEDELETE".
        QTest::newRow("GETPORT no port") << "GETPORT"
                                         << "xxx" << 0 << "DONE"
                                         << "MESSEXPINQ" << QStringList{};
        QTest::newRow("UPDATE") << "UPDATE"
                                << "p01" << 0 << "DONE"
                                << "MESSEXPINQ" << QStringList{"p01:DELETE"};
        // With 5 s left for the answer to an earlier DELETE, the expiry holds off: no second
        // DELETE and no new result.
        QTest::newRow("WAITDELETE, delete pending") << "WAITDELETE"
                                                    << "p01" << 5 << "WAITDELETE"
                                                    << "PETBUSY" << QStringList{};
        // Once the wait is over, a DELETE goes to the port and the entry ends at once, without
        // another wait for an answer.
        QTest::newRow("WAITDELETE, wait over") << "WAITDELETE"
                                               << "p01" << -1 << "DONE"
                                               << "MESSEXPINQ" << QStringList{"p01:DELETE"};
        // Accepted by its client already: the archive keeps that result.
        QTest::newRow("WAITDONE, wait over") << "WAITDONE"
                                             << "p01" << -1 << "DONE"
                                             << "PETBUSY" << QStringList{"p01:DELETE"};
        // A finished entry is left to the completion step, so its result stays and nothing is
        // sent.
        QTest::newRow("DONE") << "DONE"
                              << "p01" << -1 << "DONE"
                              << "PETBUSY" << QStringList{};
    }
    void expiryByState()
    {
        QFETCH(QString, state);
        QFETCH(QString, port);
        QFETCH(int, nextActionSeconds);
        QFETCH(QString, stateAfter);
        QFETCH(QString, dstatusAfter);
        QFETCH(QStringList, sent);
        EngineFixture f;
        f.createQueue(3);
        QEntryType &e = placeLiveEntry(f.engine, 1, state, 42, port);
        // PETBUSY is a result that the expiry does not write, so the comparison below shows
        // whether it was replaced.
        e.DStatus = QStringLiteral("PETBUSY");
        // The step is called directly, outside a pass, so the time in the queue is set by hand:
        // 601 s is one second over the 600 s limit.
        e.TIQ = 601 * kSecond;
        e.NextAction = f.engine.now() + nextActionSeconds * kSecond;
        CheckForExpiredMessages(f.engine, 1);
        QCOMPARE(e.QControl, stateAfter);
        QCOMPARE(e.DStatus, dstatusAfter);
        QCOMPARE(packets(f), sent);
    }

    void sendFailureMarksTheClientUnavailable()
    {
        EngineFixture f;
        f.createQueue(3);
        QEntryType &e = placeLiveEntry(f.engine, 1, QStringLiteral("OUTQ"), 42);
        f.hub.accept = false;
        UpdateSwitch(f.engine);
        // The entry goes to WAIT although the hub refused the packet, so the ten-second resend
        // tries again. Attempts stays 0 because a refused send is not counted.
        QCOMPARE(e.QControl, QStringLiteral("WAIT"));
        QCOMPARE(e.Attempts, 0);
        QCOMPARE(f.view.comchannelState, QStringLiteral("CLIENT UNAVAIL p01"));
        // A failed send marks p01 with the same two calls, in the same order, as an UNAVAIL word
        // from the client itself.
        QCOMPARE(f.db.calls, (QStringList{"SetClientAvailability(p01,0)", "UpdateCurrentNetwork(p01,UNAVAIL)"}));
        QCOMPARE(f.log(), QStringList{"| CIS: TCP failed to Client. Make Unavailable p01"});

        f.hub.accept = true;
        f.clock.advanceSeconds(10);
        UpdateSwitch(f.engine);
        // The fixture's hub records refused packets too: two are listed here, of which one was
        // accepted and counted in Attempts.
        QCOMPARE(f.hub.sent.size(), 2);
        QCOMPARE(e.Attempts, 1);
    }

    void completion_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("receipts");
        // The source decides on the DELETE and the Hash on the receipt, independently of each
        // other: K05 with a hash gets a receipt but no DELETE.
        QTest::newRow("direct source with receipt") << "k05"
                                                    << "abc" << QStringList{"k05:DELETE"} << 1;
        QTest::newRow("direct source") << "k05"
                                       << "" << QStringList{"k05:DELETE"} << 0;
        QTest::newRow("upper case K is not direct") << "K05"
                                                    << "abc" << QStringList{} << 1;
        QTest::newRow("other source") << "s07"
                                      << "" << QStringList{} << 0;
    }
    void completion()
    {
        QFETCH(QString, source);
        QFETCH(QString, hash);
        QFETCH(QStringList, sent);
        QFETCH(int, receipts);
        EngineFixture f;
        f.createQueue(3);
        QEntryType &e = placeLiveEntry(f.engine, 1, QStringLiteral("DONE"), 42);
        e.QUe.source = source;
        e.QUe.Hash = hash;
        e.QUe.Machine = QStringLiteral("DESK7");
        e.QUe.InterfaceAddress = QStringLiteral("10.0.0.5:8000");
        e.QUe.Sent = e.QUe.Created + 3 * kSecond;
        e.DStatus = QStringLiteral("SMSACK");
        const double created = e.QUe.Created;
        // Created, Sent at 3 s and Finished at 20 s are three different times, so a mix-up between
        // them would show in the archive row or the receipt.
        f.clock.advanceSeconds(20);

        UpdateSwitch(f.engine);
        QCOMPARE(f.delivery.archived.size(), 1);
        QCOMPARE(f.delivery.archived[0].QUe.Finished, f.engine.now());
        QCOMPARE(f.delivery.archived[0].QUe.status, QStringLiteral("DONE"));
        QCOMPARE(packets(f), sent);
        QVERIFY(e.Empty);
        QCOMPARE(f.view.refreshes, 1);
        // The log line must appear in exactly those cases in which a DELETE is sent.
        QCOMPARE(f.log().contains("42|CCR: VORQPage DIRECT Message complete. Send DELETE command."), !sent.isEmpty());
        QCOMPARE(f.delivery.receipts.size(), receipts);
        if (receipts == 1) {
            QVERIFY(f.routing.calls.contains(QStringLiteral("GetMessageStatus(SMSACK)")));
            // The expected number and description come from a default MStatusRec, which is what
            // the fixture's routing answers for SMSACK.
            const MStatusRec status;
            // The receipt is ten fields joined by bars. Its times are days written with 8
            // decimals, steps of about 0.0009 s, so milliseconds survive.
            QCOMPARE(f.delivery.receipts[0],
                     QStringList({"42", "555", "abc", "DESK7", "10.0.0.5:8000", QString::number(status.DescriptNo),
                                  status.VCDescription, QString::number(created + 3 * kSecond, 'f', 8), "0",
                                  QString::number(created, 'f', 8)})
                         .join(QLatin1Char('|')));
        }
    }

    // The port's current network is freed by the last entry that used it for that network.
    void currentNetworkFreedOrKept_data()
    {
        QTest::addColumn<QString>("otherState");
        QTest::addColumn<QString>("otherNetwork");
        QTest::addColumn<bool>("freed");
        QTest::newRow("other waits on the same network") << "WAIT"
                                                         << "NETA" << false;
        // An entry in WAITDELETE no longer holds the network, even though it names the same port
        // and the same network as the finished one.
        QTest::newRow("other waits for a reassignment delete") << "WAITDELETE"
                                                               << "NETA" << true;
        QTest::newRow("other on another network") << "WAIT"
                                                  << "NETB" << true;
    }
    void currentNetworkFreedOrKept()
    {
        QFETCH(QString, otherState);
        QFETCH(QString, otherNetwork);
        QFETCH(bool, freed);
        EngineFixture f;
        f.createQueue(3);
        placeLiveEntry(f.engine, 1, QStringLiteral("DONE"), 42);
        QEntryType &other = placeLiveEntry(f.engine, 2, otherState, 43, QStringLiteral("p01"), otherNetwork);
        other.NextAction = f.engine.now() + 5 * kSecond;
        other.RespDeadline = f.engine.now() + oledate::kOneMinute;
        // The completion step is called for entry 1 alone, so no pass can change the other entry
        // before it is looked at.
        CheckClientResponse(f.engine, 1);
        QVERIFY(f.entry(1).Empty);
        // Freeing shows as a call for the port with an empty network name.
        QCOMPARE(f.db.calls.contains(QStringLiteral("UpdateCurrentNetwork(p01,)")), freed);
    }

    // A finished message whose archive row cannot be written is kept as it is until it can;
    // nothing of its completion happens before, and nothing twice after.
    void unarchivedMessageStaysDone()
    {
        EngineFixture f;
        f.createQueue(3);
        QEntryType &e = placeLiveEntry(f.engine, 1, QStringLiteral("DONE"), 42);
        e.QUe.source = QStringLiteral("k05");
        e.QUe.Hash = QStringLiteral("abc");
        e.DStatus = QStringLiteral("SMSACK");
        f.delivery.archiveWrites = false;

        for (int pass = 0; pass < 2; ++pass) {
            UpdateSwitch(f.engine);
            f.clock.advanceSeconds(1);
        }
        // Two passes make two attempts, yet the log below holds one line: the failure is logged
        // once for the message and not again on the retry.
        QCOMPARE(f.delivery.archiveAttempts, 2);
        QVERIFY(!e.Empty);
        QCOMPARE(e.QControl, QStringLiteral("DONE"));
        QCOMPARE(e.QUe.MessId, 42);
        // The DELETE, the receipt and the freeing of the network must follow the row; done before
        // it, they would be repeated on each retry.
        QVERIFY(f.hub.sent.isEmpty());
        QVERIFY(f.delivery.receipts.isEmpty());
        QVERIFY(!f.db.calls.contains(QStringLiteral("UpdateCurrentNetwork(p01,)")));
        QCOMPARE(f.log(),
                 QStringList{"42|CCR: Message 42 not archived, kept in the queue to be archived on a later pass."});

        // The first pass with writes back on completes the entry, and the second shows that
        // nothing is repeated.
        f.delivery.archiveWrites = true;
        UpdateSwitch(f.engine);
        UpdateSwitch(f.engine);
        QVERIFY(e.Empty);
        QCOMPARE(f.delivery.archived.size(), 1);
        QCOMPARE(packets(f), QStringList{"k05:DELETE"});
        QCOMPARE(f.delivery.receipts.size(), 1);
        QCOMPARE(f.db.calls.count(QStringLiteral("UpdateCurrentNetwork(p01,)")), 1);
    }

    // Once the row is written the entry is cleared even when a later completion step fails,
    // so the row is never written twice.
    void failureAfterTheArchiveRowStillClears()
    {
        EngineFixture f;
        f.createQueue(3);
        QEntryType &e = placeLiveEntry(f.engine, 1, QStringLiteral("DONE"), 42);
        // With a Hash a receipt is due, so the completion still has work left once the row is
        // written, and it fails there in the status lookup.
        e.QUe.Hash = QStringLiteral("abc");
        e.DStatus = QStringLiteral("SMSACK");
        f.routing.failCalls << QStringLiteral("GetMessageStatus(SMSACK)");
        UpdateSwitch(f.engine);
        UpdateSwitch(f.engine);
        QVERIFY(e.Empty);
        QCOMPARE(f.delivery.archived.size(), 1);
        // One line from two passes shows that the second found nothing left to complete.
        QCOMPARE(f.log(),
                 QStringList{"42|****** SwitchOnQControl: CheckClientResponse Error: Windows reports Connection lost"});
    }

    void unacknowledgedDeleteEndsTheMessage()
    {
        EngineFixture f;
        f.createQueue(3);
        QEntryType &e = placeLiveEntry(f.engine, 1, QStringLiteral("WAITDONE"), 42);
        // The wait must be past, not just reached: at exactly 10 s the entry stays WAITDONE, and a
        // millisecond later it is given up. The resend from WAIT differs, as it runs at exactly 10
        // s.
        e.NextAction = f.engine.now() + 10 * kSecond;
        f.clock.advanceSeconds(10);
        UpdateSwitch(f.engine);
        QCOMPARE(e.QControl, QStringLiteral("WAITDONE")); // not yet past
        f.clock.advanceMSecs(1);
        UpdateSwitch(f.engine);
        QCOMPARE(e.QControl, QStringLiteral("DONE"));
        QCOMPARE(f.log(), QStringList{"42|SWQC: Message 42 failed delete ACK."});
        // Turning DONE and being archived take two passes here, unlike an expiry from WAIT, which
        // gets through both in one.
        UpdateSwitch(f.engine);
        QVERIFY(e.Empty);
        QCOMPARE(f.delivery.archived.size(), 1);
    }

    // An "UPDATE" entry taken back from its port ("WAIT4PORT", no deadline) turns "WAIT" at
    // its re-check and goes to the backup network in the same pass.
    void takenBackEntryGoesToTheBackupNetwork()
    {
        EngineFixture f;
        f.createQueue(3);
        QEntryType &e = placeLiveEntry(f.engine, 1, QStringLiteral("UPDATE"), 42);
        e.QUe.status = QStringLiteral("WAIT4PORT");
        // NextAction equal to now counts as due, so the re-check happens in this pass.
        e.NextAction = f.engine.now();
        UpdateSwitch(f.engine);
        QCOMPARE(e.QControl, QStringLiteral("WAITBACKUP"));
        QCOMPARE(e.Attempts, 1);
        // The DELETE goes to p01, the port that the message is being taken from.
        QCOMPARE(packets(f), QStringList{"p01:DELETE"});
        QVERIFY(
            f.log().contains("42|SWQC: Client did not respond Reassign to the backup Q 42 message to be reassigned"));
    }

    // While its deadline holds, a re-checked entry has its words handled instead.
    void recheckWithDeadlineHandlesTheWords()
    {
        EngineFixture f;
        f.createQueue(3);
        QEntryType &e = placeLiveEntry(f.engine, 1, QStringLiteral("UPDATE"), 42);
        // This deadline makes the difference to the case above: while it lies ahead, the entry is
        // not moved to the backup network.
        e.RespDeadline = f.engine.now() + oledate::kOneMinute;
        AddStatus(f.engine, 1, QStringLiteral("PETSTX"));
        // Set after AddStatus, so that the status reads WAIT4PORT whatever that call wrote there.
        e.QUe.status = QStringLiteral("WAIT4PORT");
        UpdateSwitch(f.engine);
        QCOMPARE(e.QControl, QStringLiteral("WAIT"));
        QCOMPARE(e.NextAction, f.engine.now() + 10 * kSecond);
        // Equal indexes mean that the ring is empty, so PETSTX has been taken off and handled.
        QCOMPARE(e.StatusOut, e.StatusIn);
        QVERIFY(f.hub.sent.isEmpty());
    }

    void updateByClientAvailability_data()
    {
        // The enum travels as an int and is cast back when the answer for p01 is set.
        QTest::addColumn<int>("availability");
        QTest::addColumn<QString>("stateAfter");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("waiting"); // the word left on the ring, "" for none
        // PETACK is taken off the ring, a DELETE goes to the port, and the entry waits in WAITDONE
        // for the answer.
        QTest::newRow("available") << int(Availability::Available) << "WAITDONE" << QStringList{"p01:DELETE"} << "";
        // The client that accepted the message is gone, so the entry heads for the backup network,
        // and the word left on the ring is WAIT4PORT instead of PETACK.
        QTest::newRow("not available") << int(Availability::NotAvailable) << "WAITBACKUP" << QStringList{"p01:DELETE"}
                                       << "WAIT4PORT";
        // The database could not tell: nothing moves, the words wait for the next pass.
        QTest::newRow("unknown") << int(Availability::Unknown) << "UPDATE" << QStringList{} << "PETACK";
    }
    void updateByClientAvailability()
    {
        QFETCH(int, availability);
        QFETCH(QString, stateAfter);
        QFETCH(QStringList, sent);
        QFETCH(QString, waiting);
        EngineFixture f;
        f.createQueue(3);
        QEntryType &e = placeLiveEntry(f.engine, 1, QStringLiteral("UPDATE"), 42);
        // The re-check is 5 s away and the deadline a minute, so in this pass the entry moves by
        // its waiting word and not by a timeout.
        e.NextAction = f.engine.now() + 5 * kSecond;
        e.RespDeadline = f.engine.now() + oledate::kOneMinute;
        AddStatus(f.engine, 1, QStringLiteral("PETACK"));
        f.delivery.availability[QStringLiteral("p01")] = static_cast<Availability>(availability);
        UpdateSwitch(f.engine);
        QCOMPARE(f.delivery.availabilityAsked, QStringList{"p01"});
        QCOMPARE(e.QControl, stateAfter);
        QCOMPARE(packets(f), sent);
        // StatusOut is the index of the next word to handle and meets StatusIn when none is left,
        // so the ring is read here just when the two differ.
        QCOMPARE(e.StatusOut == e.StatusIn ? QString() : e.StatusQ[static_cast<std::size_t>(e.StatusOut)], waiting);
        // The deadline is cleared exactly when the client is not available; the other two answers
        // leave one in place.
        QCOMPARE(e.RespDeadline == 0.0, availability == int(Availability::NotAvailable));
        QCOMPARE(f.view.refreshes, 1);
    }

    void liveCountAndHighWaterMark()
    {
        EngineFixture f;
        f.createQueue(5);
        placeLiveEntry(f.engine, 1, QStringLiteral("GETASSOCN"), 41);
        placeLiveEntry(f.engine, 3, QStringLiteral("GETASSOCN"), 43);
        f.entry(1).PortClass = f.entry(3).PortClass = QStringLiteral("PAGERS"); // resolved: left alone
        SwitchOnQControl(f.engine);
        // The count is shown as it grows, "1" at entry 1 and "2" at entry 3, and once more at the
        // end of the pass.
        QCOMPARE(f.view.inQSizeHistory, (QStringList{"1", "2", "2"}));
        QCOMPARE(f.view.maxInQ, QStringLiteral("2"));
        const QString caption = f.view.maxInQCaption;
        QCOMPARE(caption, QStringLiteral("MaxQ ") + oledate::generalDateText(f.engine.now(), f.engine.formats));

        f.entry(3).Empty = true;
        // The clock moves on so that a caption written again would carry another time and fail the
        // comparison below.
        f.clock.advanceSeconds(5);
        // The live count follows the queue down to 1, while the maximum keeps its 2.
        SwitchOnQControl(f.engine);
        QCOMPARE(f.view.inQSize, QStringLiteral("1"));
        QCOMPARE(f.view.maxInQ, QStringLiteral("2"));
        QCOMPARE(f.view.maxInQCaption, caption); // changes only on a new maximum
        QCOMPARE(f.engine.vars.QLiveCount, 1);
    }
};

// The engine shows its state through EngineView, which the tests replace with recorders, so a
// QCoreApplication without windows is enough.
QTEST_GUILESS_MAIN(TestEntrySteps)
#include "tst_entrysteps.moc"
