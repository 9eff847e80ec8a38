#include "console/log/LogOutputs.h"
#include "database/MessageArchive.h"
#include "engine/InputQueue.h"
#include "platform/OleDate.h"
#include "tests/support/DbFixture.h"

#include <QTest>

using namespace zax;
using namespace zax::testsupport;

namespace {

const QString kHostile = QStringLiteral("It's done'); DELETE FROM ZAXMessages; --");

// A finished entry: expired in the queue, never sent.
QEntryType finishedEntry(const QDateTime &now)
{
    QEntryType e;
    e.Empty = false;
    e.DStatus = QStringLiteral("MESSEXPINQ");
    MessageType &m = e.QUe;
    m.MessId = 1234567;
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
        QCOMPARE(rs.dateTime(QStringLiteral("Sent")), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        QCOMPARE(rs.dateTime(QStringLiteral("Finished")), rig.clock.now());
        QCOMPARE(rs.text(QStringLiteral("EventLog")), e.QUe.EventLog);
        QCOMPARE(rig.sys.DatabaseHits(), 1);
        rig.logTexts();
        QVERIFY(rig.captured.lines.contains(QStringLiteral("1234567| IMD: Message completed. added to database")));
    }

    void eventLogCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("archived");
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
        for (int i = 0; log.size() < length; ++i)
            log += QStringLiteral(" %1").arg(i);
        log.truncate(length);
        e.QUe.EventLog = log;

        QVERIFY(archive.InsertMessageDatabase(e));

        QCOMPARE(::archived(rig).text(QStringLiteral("EventLog")), log.left(archived));
        QCOMPARE(e.QUe.EventLog, log.left(archived)); // the entry's own message is cut too
    }

    void notReadyIsNotArchived()
    {
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        QEntryType e = finishedEntry(rig.clock.now());
        rig.breakConnection();
        QVERIFY(!archive.InsertMessageDatabase(e));
        rig.mendConnection();
        QCOMPARE(archived(rig).rowCount(), 0);
        QVERIFY(rig.logTexts().filter(QStringLiteral("IMD")).isEmpty());
    }

    void failureIsLoggedEveryTime()
    {
        GatewayRig rig(engine);
        MessageArchive archive(rig.sys, rig.log);
        QEntryType e = finishedEntry(rig.clock.now());
        rig.db.sql().executeRaw(QStringLiteral("DROP TABLE ZAXMessages"));

        QVERIFY(!archive.InsertMessageDatabase(e));
        rig.clock.advanceSeconds(3); // inside the error reporter's quiet spell
        QVERIFY(!archive.InsertMessageDatabase(e));

        const QStringList log = rig.logTexts();
        const QStringList statements = log.filter(QStringLiteral(" IMD: Unable to insert. Insert string is INSERT INTO "
                                                                 "ZAXMessages ("));
        QCOMPARE(statements.size(), 2);
        QVERIFY2(statements.first().contains(QStringLiteral("VALUES (1234567, '2026-12-17 10:05:30', 'a01'")),
                 qPrintable(statements.first()));
        QVERIFY(statements.first().contains(QStringLiteral("'It''s done''); DELETE")));
        QCOMPARE(log.filter(QStringLiteral(" IMD: Unable to insert into message table.Windows reports: ")).size(), 1);
    }

    void databaseLogStoresACutCopy()
    {
        GatewayRig rig(engine);
        DatabaseLogWriter writer(rig.sys);
        DbLogOutput dbOutput(writer);
        dbOutput.setErrorLogging(true);
        dbOutput.setOwnDeviceId(QStringLiteral("s01"));
        CapturedLog list;
        SystemLog switchLog(rig.clock);
        switchLog.addOutput(&dbOutput); // written first, as in the program
        switchLog.addOutput(&list);
        const QString line = QStringLiteral("x'; --").repeated(60).left(350);

        switchLog.AddToSystemLog(-1, QStringLiteral("42"), line);
        switchLog.FlushSystemLog();

        QCOMPARE(list.lines, QStringList{QStringLiteral("42|") + line});
        const RowSet rs = rig.db.sql().query(QStringLiteral("SELECT logtime, source, messid, [log data] FROM ZAXLog"));
        QCOMPARE(rs.rowCount(), 1);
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
        const QStringList before = rig.logTexts();
        writer.WriteDBLog(QStringLiteral("SWITCHs01"), QString(), QStringLiteral("a line"));
        QCOMPARE(rig.logTexts(), before); // no report, no reconnect
        QVERIFY(rig.sys.DBErrorText().isEmpty());
    }
};

ZAX_DB_TEST_MAIN(TestMessageArchive)
#include "tst_messagearchive.moc"
