/*
 * Checks the routines that put a new message in the queue (AddInputQGroup, SendInternalErrorMess
 * and StoreMessSocketData) and SendClientPacket, which hands a packet to the hub. Each test builds
 * its own EngineFixture, so the queue, log, view and identifier counter start afresh, and the
 * queue tests call createQueue before they touch an entry. The tests compare the whole entry and
 * the log. They also compare the caller's string, because the two text routines change it in place
 * when they accept it.
 */
#include "engine/NewEntries.h"
#include "platform/OleDate.h"
#include "tests/support/EngineFixture.h"

#include <QTest>

using namespace zax;

namespace {

// A live source entry for AddInputQGroup, created `ageSeconds` before now.
int sourceEntry(EngineFixture &f, int ageSeconds)
{
    // The slot counts as taken from here on. fullQueue depends on that: the source entry uses up
    // the only place.
    const int src = f.engine.InputQ.GetFreeQSlot();
    MessageType &m = f.entry(src).QUe;
    m.MessId = 42;
    m.Created = f.engine.now() - ageSeconds * oledate::kOneSecond;
    m.source = QStringLiteral("k02");
    // The destination, status, Number, SrceNumber, Hash, Machine and PType are filled so that a
    // routine copying one of them is caught: newEntryFields expects them cleared in the new entry.
    m.destination = QStringLiteral("NETA");
    m.Priority = 3;
    m.status = QStringLiteral("OUTQ");
    m.Number = QStringLiteral("G1");
    m.SrceNumber = QStringLiteral("17");
    m.Message = QStringLiteral("Group text");
    m.Hash = QStringLiteral("ab");
    m.Machine = QStringLiteral("DESK7");
    m.EventLog = QStringLiteral("10:00:00 10:00:00 INPUTQ");
    m.ComChannel = QStringLiteral("NEWMESS");
    m.PType = QStringLiteral("GROUP");
    return src;
}

} // namespace

class TestNewEntries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fields each routine sets on its new entry; every other field stays cleared.
    void newEntryFields_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("qcontrol");
        // TIQ is a time in queue and is never negative in these rows, so -1 can mark the rows
        // where it must stay exactly 0.
        QTest::addColumn<double>("tiqSeconds"); // -1: not set
        QTest::addColumn<int>("createdAgo");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("eventLog");
        QTest::addColumn<QString>("comChannel");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("AddInputQGroup") << "AIQG"
                                        << "GROUPCHECK" << 60.0 << 60 << "k02" << 3 << "Group text"
                                        << "10:00:00 10:00:00 INPUTQ"
                                        << "NEWMESS"
                                        << ""
                                        << ""
                                        << "1000|AIQG: New message 1000";
        // An expired source still gets a complete entry and uses identifier 1000; only QControl
        // "NULL" and the log line tell it from the row above. The age limit lies somewhere between
        // the 60 and 601 seconds of the two rows.
        QTest::newRow("AddInputQGroup, source expired")
            << "AIQG expired"
            << "NULL" << 601.0 << 601 << "k02" << 3 << "Group text"
            << "10:00:00 10:00:00 INPUTQ"
            << "NEWMESS"
            << ""
            << ""
            << "1000|AIQG: New message Expirey time exceeded message deleted";
        QTest::newRow("SendInternalErrorMess") << "SIEM"
                                               << "GROUPCHECK" << -1.0 << 0 << "s01" << 0 << "No network"
                                               << "10:15:30"
                                               << "NEWMESS"
                                               << "ERRORGROUP"
                                               << "PORTASSIG"
                                               << "1000|SIEM: Adding new mess ";
        // The message here is the text after the call: the test passes "Fire | dock 4" and the bar
        // comes back as a slash.
        QTest::newRow("StoreMessSocketData") << "SMSD"
                                             << "GROUPCHECK" << -1.0 << 0 << "s01" << 0 << "Fire / dock 4"
                                             << "10:15:30 10:15:30 INPUTQ"
                                             << "NEWMESS"
                                             << "555"
                                             << "INPUTQ"
                                             << "1000|SMSD: Adding new mess ";
    }
    void newEntryFields()
    {
        QFETCH(QString, routine);
        QFETCH(QString, qcontrol);
        QFETCH(double, tiqSeconds);
        QFETCH(int, createdAgo);
        QFETCH(QString, source);
        QFETCH(int, priority);
        QFETCH(QString, message);
        QFETCH(QString, eventLog);
        QFETCH(QString, comChannel);
        QFETCH(QString, number);
        QFETCH(QString, status);
        QFETCH(QString, logLine);
        EngineFixture f;
        f.createQueue(5);
        int i = -1;
        // A prefix match, because "AIQG" and "AIQG expired" run the same code and differ only in
        // the age of the source.
        if (routine.startsWith(QLatin1String("AIQG"))) {
            const int src = sourceEntry(f, createdAgo);
            i = AddInputQGroup(f.engine, src);
        } else if (routine == QLatin1String("SIEM")) {
            QString text = message;
            SendInternalErrorMess(f.engine, text);
            // No index comes back from this routine; in a fresh queue the first new entry is
            // expected in slot 1.
            i = 1;
        } else {
            QString text = QStringLiteral("Fire | dock 4");
            QVERIFY(StoreMessSocketData(f.engine, text, QStringLiteral("555")));
            QCOMPARE(text, message); // the caller's text is changed too
            i = 1;
        }
        const QEntryType &e = f.entry(i);
        QVERIFY(!e.Empty);
        QCOMPARE(e.PortClass, QStringLiteral("INPUTQ"));
        QCOMPARE(e.QControl, qcontrol);
        // Dates are day counts, so one second is about 0.0000116 and subtracting two dates loses
        // digits. Rounding to whole seconds keeps the comparison steady; an unset TIQ is compared
        // exactly.
        if (tiqSeconds >= 0)
            QCOMPARE(qRound(e.TIQ / oledate::kOneSecond), qRound(tiqSeconds));
        else
            QCOMPARE(e.TIQ, 0.0);

        // Fields not assigned below keep their cleared state, so comparing the whole message also
        // catches a field that was set by mistake.
        MessageType expected;
        expected.MessId = 1000;
        // The same expression as in sourceEntry, so both sides give the same double. With
        // createdAgo 0 it is the current fixture time, which the other two routines stamp on their
        // entries.
        expected.Created = f.engine.now() - createdAgo * oledate::kOneSecond;
        expected.source = source;
        expected.Priority = static_cast<std::int16_t>(priority);
        expected.Message = message;
        expected.EventLog = eventLog;
        expected.ComChannel = comChannel;
        expected.Number = number;
        expected.status = status;
        QCOMPARE(e.QUe, expected);
        QCOMPARE(f.log(), QStringList{logLine});
        // replace changes logLine itself, so this check has to come after the comparison with
        // f.log(). "1000|AIQG: ..." becomes "1000 AIQG: ...".
        QCOMPARE(e.LastLog, logLine.replace(QLatin1Char('|'), QLatin1Char(' '))); // logged for the new entry
    }

    void fullQueue()
    {
        EngineFixture f;
        // Leaves room for a single entry, which the source then takes, so each of the three
        // routines below meets a full queue.
        f.createQueue(0);
        const int src = sourceEntry(f, 0);
        const MessageType before = f.entry(src).QUe;
        // Cleared so that the text checked further down can only come from the calls made here.
        f.view.comchannelState.clear();

        QString text = QStringLiteral("x").repeated(200);
        SendInternalErrorMess(f.engine, text);
        // The cut to 160 characters happens even though nothing is queued; the socket routine
        // below leaves a refused text alone.
        QCOMPARE(text.size(), 160);
        QString socketText = QStringLiteral("y|").repeated(100);
        QVERIFY(!StoreMessSocketData(f.engine, socketText, QStringLiteral("555")));
        QCOMPARE(socketText, QStringLiteral("y|").repeated(100)); // refused: left as it came
        QCOMPARE(f.view.comchannelState, QStringLiteral("NEW MESSAGE Socket"));
        QCOMPARE(AddInputQGroup(f.engine, src), -1);
        // Three refusals but two lines: the refused socket text shows in the return value and
        // writes nothing to the log.
        QCOMPARE(f.log(), (QStringList{"|SIEM: Que full", "|Unable to add message from group to input que. Full"}));
        QCOMPARE(f.entry(src).QUe, before);
        // An identifier may be drawn only once a slot has been found, otherwise each refused
        // message would leave a gap in the numbering.
        QCOMPARE(f.db.nextMessId, 1000); // no identifier was used up
    }

    void longTextsAreCut_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("queued");
        // Exactly at the limit: it must pass whole, while the same text with one more character
        // loses just that character.
        const QString l160 = QStringLiteral("a").repeated(160);
        QTest::newRow("error text of 200")
            << false << QStringLiteral("e").repeated(200) << QStringLiteral("e").repeated(160);
        QTest::newRow("error text of 160") << false << l160 << l160;
        QTest::newRow("socket text of 161") << true << l160 + "b" << l160;
        // 200 characters cut to 160 leave 80 pairs. A bar is replaced by one character, so
        // replacing does not shift the place of the cut.
        QTest::newRow("socket text with bars, cut")
            << true << QStringLiteral("a|").repeated(100) << QStringLiteral("a/").repeated(80);
        QTest::newRow("socket text all bars") << true << QStringLiteral("||") << QStringLiteral("//");
    }
    void longTextsAreCut()
    {
        QFETCH(bool, socket);
        QFETCH(QString, text);
        QFETCH(QString, queued);
        EngineFixture f;
        f.createQueue(3);
        if (socket)
            QVERIFY(StoreMessSocketData(f.engine, text, QStringLiteral("555")));
        else
            SendInternalErrorMess(f.engine, text);
        // The caller's string and the queued message must agree, so a caller that goes on using
        // its text works with what was really queued.
        QCOMPARE(text, queued);
        QCOMPARE(f.entry(1).QUe.Message, queued);
    }

    // A "|" from the answer port must not reach the message's text form as a separator.
    void socketTextKeepsTheTextForm()
    {
        EngineFixture f;
        f.createQueue(3);
        QString text = QStringLiteral("Fire|dock 4|now");
        QVERIFY(StoreMessSocketData(f.engine, text, QStringLiteral("555")));
        MessageType atClient;
        // Converts the queued message to text and back. A bar left in "Fire|dock 4|now" would be
        // read as a field boundary and the two messages would differ.
        QVERIFY(atClient.ConvertIntoMtype(f.text(f.entry(1).QUe), f.engine.formats));
        QCOMPARE(atClient, f.entry(1).QUe);
        QCOMPARE(atClient.Message, QStringLiteral("Fire/dock 4/now"));
    }

    void sendClientPacket()
    {
        EngineFixture f;
        QVERIFY(SendClientPacket(f.engine, QStringLiteral("0000042|..."), QStringLiteral("s02")));
        QVERIFY(SendClientPacket(f.engine, QStringLiteral("second"), QStringLiteral("s03")));
        CommType expected;
        expected.Userid = QStringLiteral("s01");
        expected.source = QStringLiteral("s01");
        expected.target = QStringLiteral("s03");
        expected.SDate = f.engine.now();
        // A length of time and not a date: 1/48 of a day is 30 minutes, and it is not added to
        // SDate.
        expected.EDate = 1.0 / 48.0;
        expected.Message = QStringLiteral("second");
        QCOMPARE(f.hub.sent.size(), 2);
        QCOMPARE(f.hub.sent[0].target, QStringLiteral("s02"));
        QVERIFY(f.hub.sent[1] == expected);
        QCOMPARE(f.engine.InputQ.OutgoingPkts, 2);
        QCOMPARE(f.view.outgoingPkts, QStringLiteral("2"));

        // A packet the hub refuses must change neither the counter nor the number shown.
        f.hub.accept = false;
        QVERIFY(!SendClientPacket(f.engine, QStringLiteral("third"), QStringLiteral("s02")));
        QCOMPARE(f.engine.InputQ.OutgoingPkts, 2);
        QCOMPARE(f.view.outgoingPkts, QStringLiteral("2"));

        f.hub.accept = true;
        // Set just past the wrap point, so the next accepted packet is shown as 1 and not as
        // 1000000002.
        f.engine.InputQ.OutgoingPkts = 1000000001; // the count wraps to 1
        QVERIFY(SendClientPacket(f.engine, QStringLiteral("fourth"), QStringLiteral("s02")));
        QCOMPARE(f.view.outgoingPkts, QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestNewEntries)
#include "tst_newentries.moc"
