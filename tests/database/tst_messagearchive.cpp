/*
 * Exercises how finished queue entries reach the ZAXMessages table and how log lines reach ZAXLog.
 * An archive test builds a GatewayRig with a database, a settable clock and a captured log, passes
 * an entry from finishedEntry to InsertMessageDatabase, and reads the result back through
 * rig.db.sql(), which is not the connection the archive uses. A true result means the entry is
 * dealt with, archived or given up; false means it has to be offered again. What must survive
 * between passes, the refusal count and the doubt about a lost insert, is kept in the entry
 * itself, so a test passes the same entry each time.
 */
#include "database/MessageArchive.h"
#include "engine/InputQueue.h"
#include "log/LogOutputs.h"
#include "platform/OleDate.h"
#include "tests/support/DbFixture.h"
#include "tests/support/TcpRelay.h"

#include <QDir>
#include <QSettings>
#include <QTest>

using namespace zax;
using namespace zax::testsupport;

namespace {

// Pasted into a statement unescaped, the quote would end the text, the DELETE would run and the
// dashes would hide the rest. The tests expect it back unchanged from the table and with its quote
// doubled in the logged statement.
const QString kHostile = QStringLiteral("It's done'); DELETE FROM ZAXMessages; --");

// A finished entry: expired in the queue, never sent.
QEntryType finishedEntry(const QDateTime &now)
{
    QEntryType e;
    e.Empty = false;
    e.DStatus = QStringLiteral("MESSEXPINQ");
    MessageType &m = e.QUe;
    m.MessId = 1234567;
    // Ten minutes before now, plus 789 ms that must be dropped and not rounded: archivesTheEntry
    // expects 10:05:30 in the row, where rounding would give 10:05:31.
    m.Created = oledate::fromDateTime(now.addSecs(-600).addMSecs(789));
    m.source = QStringLiteral("a01");
    m.destination = QStringLiteral("PAGENET");
    m.Priority = 2;
    m.status = QStringLiteral("PETACK"); // the last client status, not what is archived
    m.Number = QStringLiteral("1234567");
    m.SrceNumber = QStringLiteral("1234567");
    m.Message = kHostile;
    m.Finished = oledate::fromDateTime(now);
    m.Region = QStringLiteral("NORTH");
    m.PType = QStringLiteral("ALPHA");
    m.EventLog = QStringLiteral(" 10:05:30 GETPORT 10:15:30 DONE");
    return e;
}

// The server refuses every archive row whose message holds `text`.
void refuseMessagesHolding(GatewayRig &rig, const QString &text)
{
    if (rig.db.engine() == TestEngine::Sqlite) {
        // SQLite gets a trigger in place of the CHECK constraint, with an error text that imitates
        // a failed check. In '%%1%' only %1 is replaced, so "refuse me" becomes the pattern
        // '%refuse me%'. The text is pasted into the SQL as it stands and must therefore hold no
        // quote.
        rig.db.sql().executeRaw(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ZAXMessages WHEN NEW.Message "
                                               "LIKE '%%1%' BEGIN SELECT RAISE(ABORT, 'CHECK constraint failed'); END")
                                    .arg(text));
    } else {
        rig.db.sql().executeRaw(
            QStringLiteral("ALTER TABLE ZAXMessages ADD CONSTRAINT refuse CHECK (Message NOT LIKE '%%1%')").arg(text));
    }
}

// The result stands on its first row from the start, so the tests read columns by name without
// moving. With several rows they use the count alone.
RowSet archived(GatewayRig &rig)
{
    return rig.db.sql().query(QStringLiteral("SELECT * FROM ZAXMessages"));
}

} // namespace

class TestMessageArchive : public EngineTestCase {
    Q_OBJECT
private Q_SLOTS:
    void archivesTheEntry()
    {
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        QEntryType e = finishedEntry(rig.clock.now());

        QVERIFY(archive.InsertMessageDatabase(e));

        const RowSet rs = archived(rig);
        QCOMPARE(rs.rowCount(), 1);
        QCOMPARE(rs.int32(QStringLiteral("MessID")), 1234567);
        QCOMPARE(rs.dateTime(QStringLiteral("Created")), QDateTime(QDate(2026, 12, 17), QTime(10, 5, 30)));
        QCOMPARE(rs.text(QStringLiteral("Source")), QStringLiteral("a01"));
        QCOMPARE(rs.text(QStringLiteral("Destination")), QStringLiteral("PAGENET"));
        QCOMPARE(rs.isNull(QStringLiteral("OriginalDest")), false); // empty, not NULL
        QCOMPARE(rs.text(QStringLiteral("OriginalDest")), QString());
        QCOMPARE(rs.int16(QStringLiteral("Priority")), std::int16_t(2));
        QCOMPARE(rs.text(QStringLiteral("Status")), QStringLiteral("MESSEXPINQ"));
        QCOMPARE(rs.text(QStringLiteral("Message")), kHostile);
        // finishedEntry leaves Sent unset, and an unset date is stored as the zero date, not as
        // NULL.
        QCOMPARE(rs.dateTime(QStringLiteral("Sent")), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        QCOMPARE(rs.dateTime(QStringLiteral("Finished")), rig.clock.now());
        QCOMPARE(rs.text(QStringLiteral("EventLog")), e.QUe.EventLog);
        // One archived entry counts as one database hit.
        QCOMPARE(rig.sys.DatabaseHits(), 1);
        rig.logTexts();
        // Captured lines carry the message id and a bar before the text, while the lines from
        // logTexts begin with the text itself, here with its leading blank.
        QVERIFY(rig.captured.lines.contains(QStringLiteral("1234567| IMD: Message completed. added to database")));
    }

    // A character 0 from outside (the answer port takes any byte) is archived; PostgreSQL,
    // which holds none in a text, gets the text without it.
    void characterZeroIsArchived()
    {
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        QEntryType e = finishedEntry(rig.clock.now());
        const QString text = QStringLiteral("before") + QChar::Null + QStringLiteral(" after");
        e.QUe.Message = text;
        // One zero character stands inside a text and one at the end. For Number, cutting at the
        // zero and removing it give the same "123"; only Message tells them apart, since a cut
        // would leave "before" and lose " after".
        e.QUe.Number = QStringLiteral("123") + QChar::Null;

        QVERIFY(archive.InsertMessageDatabase(e));
        const RowSet rs = archived(rig);
        QCOMPARE(rs.rowCount(), 1);
        const bool kept = engine != TestEngine::PostgreSql;
        QCOMPARE(rs.text(QStringLiteral("Message")), kept ? text : QStringLiteral("before after"));
        QCOMPARE(rs.text(QStringLiteral("Number")), kept ? e.QUe.Number : QStringLiteral("123"));
    }

    void eventLogCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("archived");
        // A log of up to 4000 characters is kept whole, but a longer one is cut to 3999 and not to
        // the limit, so 4001 characters lose two.
        QTest::newRow("3999") << 3999 << 3999;
        QTest::newRow("4000 whole") << 4000 << 4000;
        QTest::newRow("4001 cut to 3999") << 4001 << 3999;
    }
    void eventLogCut()
    {
        QFETCH(int, length);
        QFETCH(int, archived);
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        QEntryType e = finishedEntry(rig.clock.now());
        QString log;
        // The running numbers make the text differ along its length, so a cut at the wrong end
        // would show. The last number may run past the wanted length, hence the truncate.
        for (int i = 0; log.size() < length; ++i)
            log += QStringLiteral(" %1").arg(i);
        log.truncate(length);
        e.QUe.EventLog = log;

        QVERIFY(archive.InsertMessageDatabase(e));

        // The local variable archived hides the function of that name, so the call needs the
        // leading colons.
        QCOMPARE(::archived(rig).text(QStringLiteral("EventLog")), log.left(archived));
        QCOMPARE(e.QUe.EventLog, log.left(archived)); // the entry's own message is cut too
    }

    void notReadyIsNotArchived()
    {
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        QEntryType e = finishedEntry(rig.clock.now());
        rig.breakConnection();
        // False keeps the entry for a later pass.
        QVERIFY(!archive.InsertMessageDatabase(e));
        rig.mendConnection();
        QCOMPARE(archived(rig).rowCount(), 0);
        // A database that is not ready is no failed insert: nothing was tried, so the archive
        // writes no line of its own.
        QVERIFY(rig.logTexts().filter(QStringLiteral("IMD")).isEmpty());
    }

    void failureIsLoggedEveryTime()
    {
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        QEntryType e = finishedEntry(rig.clock.now());
        // The connection stays up while the table is gone, so the insert itself fails and the path
        // for a failed statement is taken.
        rig.db.sql().executeRaw(QStringLiteral("DROP TABLE ZAXMessages"));

        QVERIFY(!archive.InsertMessageDatabase(e));
        rig.clock.advanceSeconds(3); // inside the error reporter's quiet spell
        QVERIFY(!archive.InsertMessageDatabase(e));

        const QStringList log = rig.logTexts();
        const QStringList statements = log.filter(QStringLiteral(" IMD: Unable to insert. Insert string is INSERT INTO "
                                                                 "ZAXMessages ("));
        // Two kinds of line are told apart here. The archive's own line with the full statement
        // comes for both failures, while the error report with its "Windows reports" part comes
        // once, because the second failure falls 3 seconds after the first.
        QCOMPARE(statements.size(), 2);
        // The logged statement shows the values in place of the markers, with dates as text and
        // quotes doubled.
        QVERIFY2(statements.first().contains(QStringLiteral("VALUES (1234567, '2026-12-17 10:05:30', 'a01'")),
                 qPrintable(statements.first()));
        QVERIFY(statements.first().contains(QStringLiteral("'It''s done''); DELETE")));
        QCOMPARE(log.filter(QStringLiteral(" IMD: Unable to insert into message table.Windows reports: ")).size(), 1);
    }

    // A text longer than its column is cut to the column's width before it is bound, on
    // every engine alike, and the completion line says what was cut.
    void longValuesAreCutToTheColumn()
    {
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        QEntryType e = finishedEntry(rig.clock.now());
        const qsizetype width = MessageArchive::widthOf(QStringLiteral("Number"));
        // The width is fixed here as well, because the expected log line below spells out the
        // numbers that follow from it.
        QCOMPARE(width, 50);
        e.QUe.Number = QStringLiteral("0123456789").repeated(6);
        // One character over the width, the smallest excess that has to be cut and named in the
        // log.
        e.QUe.Region = QStringLiteral("R").repeated(51);

        QVERIFY(archive.InsertMessageDatabase(e));

        const RowSet rs = archived(rig);
        QCOMPARE(rs.text(QStringLiteral("Number")), e.QUe.Number.left(50));
        QCOMPARE(rs.text(QStringLiteral("Region")), e.QUe.Region.left(50));
        // EventLog behaves otherwise: its cut is made in the entry too, as eventLogCut shows.
        QCOMPARE(e.QUe.Number.size(), 60); // only the row is cut, not the message
        QVERIFY(rig.logTexts().contains(QStringLiteral(
            " IMD: Message completed. added to database (cut to the column width: Number 60 to 50, Region 51 to 50)")));
    }

    // A row the server refuses is tried on five passes, then the entry is let go with one
    // line holding its id, the error and the whole row.
    void refusedRowIsReleasedAfterFivePasses()
    {
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        refuseMessagesHolding(rig, QStringLiteral("refuse me"));
        QEntryType e = finishedEntry(rig.clock.now());
        e.QUe.Message = QStringLiteral("please refuse me, it's late");

        // With a limit of 5 this runs passes 1 to 4, which must all return false. The count is
        // held in the entry, so a fresh copy on each pass would never reach the limit.
        for (int pass = 1; pass < MessageArchive::kMaxRefusals; ++pass) {
            QVERIFY2(!archive.InsertMessageDatabase(e), qPrintable(QString::number(pass)));
            rig.clock.advanceSeconds(1);
        }
        QVERIFY(rig.logTexts().filter(QStringLiteral("released")).isEmpty());
        // True here does not mean that a row exists, only that the caller may let the entry go.
        // The log line checked below is then what remains of the message.
        QVERIFY(archive.InsertMessageDatabase(e)); // the fifth refusal lets it go

        QCOMPARE(archived(rig).rowCount(), 0);
        const QStringList released = rig.logTexts().filter(QStringLiteral(" released unarchived"));
        QCOMPARE(released.size(), 1);
        const QString line = released.first();
        QVERIFY2(line.startsWith(QStringLiteral(" IMD: Message 1234567 released unarchived after 5 refused inserts. "
                                                "Windows reports: ")),
                 qPrintable(line));
        // The row is logged as name and value pairs, with texts quoted as in SQL, so the quote in
        // "it's" appears doubled and an empty column still shows as ''.
        for (const QString &field :
             {QStringLiteral("MessID=1234567"), QStringLiteral("Created='2026-12-17 10:05:30'"),
              QStringLiteral("Source='a01'"), QStringLiteral("Destination='PAGENET'"),
              QStringLiteral("OriginalDest=''"), QStringLiteral("Priority=2"), QStringLiteral("Status='MESSEXPINQ'"),
              QStringLiteral("Number='1234567'"), QStringLiteral("SrceNumber='1234567'"),
              QStringLiteral("Message='please refuse me, it''s late'"), QStringLiteral("Sent='1899-12-30 00:00:00'"),
              QStringLiteral("Region='NORTH'"), QStringLiteral("PType='ALPHA'"),
              QStringLiteral("EventLog=' 10:05:30 GETPORT 10:15:30 DONE'"), QStringLiteral("Finished='")})
            QVERIFY2(line.contains(field), qPrintable(field));
        QCOMPARE(rig.captured.lines.filter(QStringLiteral("1234567| IMD: Message 1234567 released")).size(), 1);
    }

    // A lost connection is no refusal: the entry stays to be archived, however many passes.
    void lostConnectionIsNeverCounted()
    {
        if (engine != TestEngine::PostgreSql)
            QSKIP("only a server drops a connection");
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        QEntryType e = finishedEntry(rig.clock.now());
        // Twice the refusal limit, so that a lost connection counted by mistake would release the
        // entry within the loop.
        for (int pass = 0; pass < 2 * MessageArchive::kMaxRefusals; ++pass) {
            QVERIFY(rig.waitUntilReady());
            // Ends the switch's server process from outside, so that the archive meets the loss
            // only when it uses its connection. The last condition spares the fixture's own
            // connection, which runs this statement.
            rig.db.sql().query(QStringLiteral(
                "SELECT pg_terminate_backend(pid) AS t FROM pg_stat_activity WHERE "
                "application_name = 'ZAX-SWITCH' AND datname = current_database() AND pid <> pg_backend_pid()"));
            QVERIFY(!archive.InsertMessageDatabase(e));
            rig.clock.advanceSeconds(11);
        }
        QCOMPARE(e.ArchiveRefusals, std::int16_t(0));
        QVERIFY(rig.logTexts().filter(QStringLiteral("released")).isEmpty());
        QVERIFY(rig.waitUntilReady());
        // After ten lost connections the entry must still be archived in the ordinary way, and
        // once.
        QVERIFY(archive.InsertMessageDatabase(e));
        QCOMPARE(archived(rig).rowCount(), 1);
    }

    // The connection was lost while the row was being written: before it is written again,
    // the archive looks for it, so a row the server had written is not written twice, and a
    // row of another message with the same identifier is not taken for it.
    void insertInDoubtLooksForItsRow_data()
    {
        QTest::addColumn<QString>("before"); // the row already in the archive, if any
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("found");
        // The rows column is the total afterwards. A row of its own is found and stays the only
        // one; with a row that differs in number or finishing time the entry is written beside it,
        // which gives two.
        QTest::newRow("none") << QString() << 1 << false;
        QTest::newRow("its own") << QStringLiteral("own") << 1 << true;
        QTest::newRow("another number") << QStringLiteral("number") << 2 << false;
        QTest::newRow("finished later") << QStringLiteral("finished") << 2 << false;
    }
    void insertInDoubtLooksForItsRow()
    {
        QFETCH(QString, before);
        QFETCH(int, rows);
        QFETCH(bool, found);
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        QEntryType e = finishedEntry(rig.clock.now());
        // The number has 60 characters and the row keeps 50. The search must compare with the cut
        // value, or the entry would not recognise its own row and would write it again.
        e.QUe.Number = QStringLiteral("0123456789").repeated(6); // the row holds it cut
        if (!before.isEmpty()) {
            // The copy is taken before the doubt is set, so it goes through the ordinary insert
            // and leaves the earlier row that the search will meet.
            QEntryType other = e;
            if (before == QLatin1String("number"))
                other.QUe.Number = QStringLiteral("7654321");
            else if (before == QLatin1String("finished"))
                other.QUe.Finished += 1.0 / 86400.0;
            QVERIFY(archive.InsertMessageDatabase(other));
        }
        // Set by hand to stand for an insert whose connection was lost. A successful call must
        // clear it again, or later passes would go on searching.
        e.ArchiveInDoubt = true;

        QVERIFY(archive.InsertMessageDatabase(e));

        QCOMPARE(archived(rig).rowCount(), rows);
        QVERIFY(!e.ArchiveInDoubt);
        QCOMPARE(rig.logTexts().filter(QStringLiteral("the row was written before the connection was lost")).size(),
                 found ? 1 : 0);
    }

    // The server writes the row and its answer is lost on the way (the connection falls
    // silent that way only): the insert fails when its deadline passes, and the next pass
    // finds the row instead of writing it a second time.
    void answerLostAfterTheRowWasWritten()
    {
        if (engine != TestEngine::PostgreSql)
            QSKIP("only a server's answer can be lost");
        GatewayRig rig(engine);
        // PostgreSQL names its local socket file after the port. The relay connects to that file
        // and offers a host of its own, so it can hold back one direction of the traffic.
        TcpRelay relay(QDir(rig.db.dataSource()).filePath(QStringLiteral(".s.PGSQL.5432")));
        {
            // QSettings writes its changes to the file at the latest when it is destroyed. The
            // block ends its life before SettingsFile reads the same file.
            QSettings ini(rig.db.iniPath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/DataSource"), relay.host());
        }
        rig.settings = SettingsFile(rig.db.iniPath());
        // The open connection still goes straight to the server. Only a new one takes the changed
        // data source and runs through the relay.
        rig.sys.CloseSystemDatabase();
        QVERIFY(rig.sys.OpenSystemDatabase());
        MessageArchive archive(rig.sys, rig.log);
        QEntryType first = finishedEntry(rig.clock.now());
        // Another id, so that rowsOf counts the two messages apart. This insert must come before
        // the freeze: otherwise the answer held back could be that of the prepare, and the row
        // would not be written at all.
        first.QUe.MessId = 1234566;
        QVERIFY(archive.InsertMessageDatabase(first)); // the insert is prepared on the connection
        const auto rowsOf = [&](std::int32_t id) {
            return rig.db.sql()
                .query(QStringLiteral("SELECT COUNT(*) AS n FROM ZAXMessages WHERE MessID = ?"), {id})
                .int32(QStringLiteral("n"));
        };

        QEntryType e = finishedEntry(rig.clock.now());
        // Answers are held one second longer than the statement timeout, so the deadline is sure
        // to pass first. Requests still reach the server, which is why the row gets written.
        relay.freezeFor(std::chrono::seconds(SqlDialect::kStatementTimeoutSeconds + 1), TcpRelay::Held::Answers);
        QVERIFY(!archive.InsertMessageDatabase(e));
        QCOMPARE(rowsOf(e.QUe.MessId), 1); // the server wrote it all the same
        // The log must name the deadline, which shows that the insert failed for this reason and
        // not for a refusal.
        QVERIFY(!rig.logTexts().filter(SqlConnection::deadlineDescription()).isEmpty());
        QVERIFY(waitForDatabase(rig.sys, 5000));

        // The failed insert has left the entry in doubt, so this pass looks for the row before
        // writing. The count below must therefore stay at 1.
        QVERIFY(archive.InsertMessageDatabase(e));
        QCOMPARE(rowsOf(e.QUe.MessId), 1);
        QCOMPARE(rowsOf(first.QUe.MessId), 1);
    }

    void databaseLogStoresACutCopy()
    {
        GatewayRig rig(engine);
        DatabaseLogWriter writer(rig.sys);
        DbLogOutput dbOutput(writer);
        dbOutput.setErrorLogging(true);
        dbOutput.setOwnDeviceId(QStringLiteral("s01"));
        CapturedLog list;
        SystemLog switchLog;
        // Being first, the database output could spoil the line for the outputs after it if it cut
        // the text in place. The list, added second, must still receive the full 350 characters.
        switchLog.addOutput(&dbOutput); // written first, as in the program
        switchLog.addOutput(&list);
        // Six characters repeated 60 times make 360, cut to 350. That is 50 more than the 300 the
        // log column takes, and quotes and dashes fall all along the text.
        const QString line = QStringLiteral("x'; --").repeated(60).left(350);

        switchLog.AddToSystemLog(-1, QStringLiteral("42"), line);
        switchLog.FlushSystemLog();

        QCOMPARE(list.lines, QStringList{QStringLiteral("42|") + line});
        const RowSet rs = rig.db.sql().query(QStringLiteral("SELECT logtime, source, messid, [log data] FROM ZAXLog"));
        QCOMPARE(rs.rowCount(), 1);
        // The source is the word SWITCH followed by the device id set above.
        QCOMPARE(rs.text(QStringLiteral("source")), QStringLiteral("SWITCHs01"));
        QCOMPARE(rs.text(QStringLiteral("messid")), QStringLiteral("42"));
        QCOMPARE(rs.text(QStringLiteral("log data")), line.left(300));
        QVERIFY(qAbs(rs.dateTime(QStringLiteral("logtime")).secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(rig.sys.DatabaseHits(), 1);
    }

    void databaseLogFailsSilently()
    {
        GatewayRig rig(engine);
        DatabaseLogWriter writer(rig.sys);
        rig.db.sql().executeRaw(QStringLiteral("DROP TABLE ZAXLog"));
        writer.WriteDBLog(QStringLiteral("SWITCHs01"), QString(), QStringLiteral("a line"));
        // Taken after a first failed write, so the comparison below shows that a further failure
        // adds nothing to the log. DBErrorText must be empty as well, since the writer leaves no
        // error behind for others to find.
        const QStringList before = rig.logTexts();
        writer.WriteDBLog(QStringLiteral("SWITCHs01"), QString(), QStringLiteral("a line"));
        QCOMPARE(rig.logTexts(), before); // no report, no reconnect
        QVERIFY(rig.sys.DBErrorText().isEmpty());
    }
};

ZAX_DB_TEST_MAIN(TestMessageArchive)
#include "tst_messagearchive.moc"
