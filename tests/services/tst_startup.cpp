/*
 * Runs SwitchStartUp::InitialiseVariables over a seeded test database and checks its return value,
 * the order of its hook calls, the queue size, the message expiry and the log it leaves.
 * StartUpRig builds the settings file, gateway, engine context and log files and then changes the
 * seed; the test starts the switch after that, so a changed parameter is in place when start-up
 * reads it. The table in startUp_data covers starts that succeed and starts that stop part-way.
 * The other tests cover a failed opening, the lasting effects of a good start and a log backup
 * made after one.
 */
#include "console/log/LogBackups.h"
#include "console/log/SystemLogFiles.h"
#include "console/services/GatewayBackupDatabase.h"
#include "console/services/SwitchStartUp.h"
#include "database/DatabaseGateway.h"
#include "log/LogOutputs.h"
#include "platform/OleDate.h"
#include "tests/support/DbFixture.h"
#include "tests/support/FakeDelivery.h"
#include "tests/support/RecordingHubSender.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScenarioRig.h"

#include <QDir>
#include <QSettings>
#include <QTest>

using namespace zax;
using namespace zax::testsupport;

namespace {

// The windows and services start-up reaches, as a test sees them: every call in order.
class RecordingHooks final : public StartUpHooks {
public:
    // Hook names in call order. lbReallocateTime and lbUpdateClient keep their caption without
    // adding an entry, so comparing this list says nothing about when those two run.
    QStringList calls;
    QString reallocateTime, updateClient, queSize, xmlAddress, xmlPort;
    // No real period is negative, so a start that never sets the period cannot be mistaken for one
    // that does.
    double wdogPeriod = -1.0;

    void LoadAnswerPort() override { calls.append(QStringLiteral("LoadAnswerPort")); }
    void InitWatchdogGrid() override { calls.append(QStringLiteral("InitWatchdogGrid")); }
    void LayoutQueueView() override { calls.append(QStringLiteral("LayoutQueueView")); }
    void setWDogPeriod(double days) override
    {
        calls.append(QStringLiteral("setWDogPeriod"));
        wdogPeriod = days;
    }
    void lbReallocateTime(const QString &caption) override { reallocateTime = caption; }
    void lbUpdateClient(const QString &caption) override { updateClient = caption; }
    void lbQueSize(const QString &caption) override
    {
        calls.append(QStringLiteral("lbQueSize"));
        queSize = caption;
    }
    void txbXMLAddress(const QString &text) override
    {
        calls.append(QStringLiteral("txbXMLAddress"));
        xmlAddress = text;
    }
    void txbXMLPort(const QString &text) override
    {
        calls.append(QStringLiteral("txbXMLPort"));
        xmlPort = text;
    }
};

// The start-up's settings file: the test database, a log directory of the test's own and
// the receipt receiver's default address.
QString startUpSettings(const TestDatabase &db, const QString &logDir, bool databaseDown)
{
    QSettings ini(db.iniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Logging/Directory"), logDir);
    ini.setValue(QStringLiteral("Receipts/DefaultAddress"), QStringLiteral("10.1.2.3"));
    // Just the start-up's data source is redirected. The fixture keeps its own, so a case can
    // still change the seed while the gateway finds no database.
    if (databaseDown)
        ini.setValue(QStringLiteral("Database/DataSource"), db.engine() == TestEngine::Sqlite
                                                                ? db.dataSource() + QStringLiteral(".missing")
                                                                : db.dataSource() + QStringLiteral("/missing"));
    // Writes the values out before the path is returned, because the rig builds its SettingsFile
    // from that path next.
    ini.sync();
    return db.iniPath();
}

// Everything the program builds before the main window's load, over a demo-seeded
// database (this switch is s01), with the seed changed as a case asks.
struct StartUpRig {
    // The members are built in the order they are declared below, whatever the order of this list.
    // The tests pass the database engine as kind; the member called engine is the EngineContext, a
    // different thing.
    StartUpRig(TestEngine kind, const QStringList &changes, bool databaseDown)
        : db(kind, TestDatabase::Seed::Demo), logDir(tmp.filePath(QStringLiteral("log/zax"))),
          settings(startUpSettings(db, logDir, databaseDown)),
          gateway(settings, clock, log, prompt, RegionalFormats(), grid, warnings),
          engine(clock, RegionalFormats(), log, gateway.gateways(), hub, view, receipts),
          files(clock, RegionalFormats(), log, settings.logDirectory(), AppVersion{3, 1, 17}), backupDb(gateway),
          backups(clock, log, files.appLog(), files.xmlLog(), backupDb), dbLog(gateway.logWriter()),
          startUp(engine, gateway, files, backups, hooks, settings, &dbLog)
    {
        // The outputs are attached before a start can run, so captured holds the start-up's lines
        // from the first one on.
        log.addOutput(&dbLog);
        log.addOutput(&captured);
        log.addOutput(&files.appLogOutput());
        gateway.attachPortUse(engine.portUse);
        // The changes come last in the constructor but still ahead of InitialiseVariables, which
        // the test calls itself. A new case must not rely on a change being visible while the
        // members are being built.
        for (const QString &change : changes)
            apply(change);
    }

    // "PARAM=value" sets a configuration value of s01, "PARAM" removes it; "sql:..." runs
    // a statement.
    void apply(const QString &change)
    {
        if (change.startsWith(QLatin1String("sql:"))) {
            db.sql().execute(change.mid(4));
            return;
        }
        // Splits at the first '=', so a value may itself contain one. "QUEUE_SIZE=" gives eq 10
        // and stores a row with an empty value, whereas "QUEUE_SIZE" gives eq -1 and leaves no row
        // at all. The two are different cases for start-up.
        const qsizetype eq = change.indexOf(QLatin1Char('='));
        const QString param = eq < 0 ? change : change.left(eq);
        // Deleting first leaves one row at most for the parameter, even if the seed already had
        // it. A case that needs a duplicate row therefore has to use the "sql:" form.
        db.sql().execute(QStringLiteral("DELETE FROM ZAXClientConfig WHERE Device = 's01' AND Parameter = ?"), {param});
        if (eq >= 0)
            db.sql().execute(
                QStringLiteral("INSERT INTO ZAXClientConfig (Device, Parameter, Value) VALUES ('s01', ?, ?)"),
                {param, change.mid(eq + 1)});
    }

    QStringList logTexts() { return flushedLogTexts(log, captured); }

    // Declaration order matters from here on: logDir is a path inside tmp, settings needs db and
    // logDir, gateway takes settings, clock and log, and startUp takes nearly everything before
    // it. Moving a member above one it is built from would hand it an object that does not exist
    // yet. Destruction runs the other way, so tmp goes last.
    QTemporaryDir tmp;
    TestDatabase db;
    QString logDir;
    SettingsFile settings;
    TestClock clock;
    SystemLog log;
    CapturedLog captured;
    ScenarioGrid grid;
    IgnoredWarnings warnings;
    ScriptedPrompt prompt;
    DatabaseGateway gateway;
    RecordingHubSender hub;
    RecordingView view;
    FakeDelivery receipts;
    EngineContext engine;
    SystemLogFiles files;
    GatewayBackupDatabase backupDb;
    LogBackups backups;
    DbLogOutput dbLog;
    RecordingHooks hooks;
    SwitchStartUp startUp;
};

// A start whose opening of the database at step 3 fails while the database answers the
// steps after it (the server was back by the identity steps).
class FailedOpenStartUp final : public SwitchStartUp {
public:
    using SwitchStartUp::SwitchStartUp;

protected:
    // Reports failure without calling the base class, so the failure is the return value alone and
    // the later steps still find a working database.
    bool openSystemDatabase() override { return false; }
};

// The full call list of a start that reaches its end. The table takes prefixes of it for starts
// that stop early, so a hook added or moved here shifts those prefixes too.
const QStringList kGoodStartCalls{QStringLiteral("LoadAnswerPort"),  QStringLiteral("InitWatchdogGrid"),
                                  QStringLiteral("LayoutQueueView"), QStringLiteral("setWDogPeriod"),
                                  QStringLiteral("lbQueSize"),       QStringLiteral("txbXMLAddress"),
                                  QStringLiteral("txbXMLPort")};

} // namespace

// The switch's start-up sequence over a seeded database.
class TestStartUp : public EngineTestCase {
    Q_OBJECT
private Q_SLOTS:
    void startUp_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("databaseDown");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("queueSize");
        // The table gives seconds, while the engine keeps the expiry in days; startUp() converts
        // before comparing.
        QTest::addColumn<double>("expirySeconds"); // -1: not set by this start
        QTest::addColumn<QStringList>("lines");    // logged, in this order (others between)
        QTest::addColumn<bool>("logFiles");

        const QStringList goodLines{QStringLiteral("  IV: Message Expire Time set to 00:10:00"),
                                    QStringLiteral("  IV: XML IP set to 127.0.0.1"),
                                    QStringLiteral("  IV: XML Port set to 8000")};
        // Just LoadAnswerPort: the start ended before the watchdog grid was set up.
        const QStringList untilQueue = kGoodStartCalls.mid(0, 1);
        // The first five calls, up to and including lbQueSize. The queue exists by then, but the
        // receipt receiver's address and port have not been shown.
        const QStringList untilExpiry = kGoodStartCalls.mid(0, 5);

        QTest::newRow("good start") << QStringList() << false << 0 << kGoodStartCalls << 301 << 600.0 << goodLines
                                    << true;
        // With no identity there is no device name for the log files, so neither is expected. The
        // queue size of -1 is what the queue holds when start-up did not create it.
        QTest::newRow("database down") << QStringList() << true << 1 << untilQueue << -1 << -1.0
                                       << QStringList{QStringLiteral("LWAI: No device identity for this switch: xxx")}
                                       << false;
        // State '1' marks the device as already running. A good start sets the same value itself,
        // so a second start over the same row would be refused in this way.
        QTest::newRow("identity refused")
            << QStringList{QStringLiteral("sql:UPDATE ZAXClient SET State = '1' WHERE Device = 's01'")} << false << 1
            << untilQueue << -1 << -1.0 << QStringList{QStringLiteral("LWAI: WARNING: user id already running s01")}
            << false;
        // Removing the parameter is not an error: the expiry must still come out as 600 seconds,
        // shown as 00:10:00.
        QTest::newRow("expiry missing") << QStringList{QStringLiteral("SYSTEM_MESS_EXPIRY")} << false << 0
                                        << kGoodStartCalls << 301 << 600.0 << goodLines << true;
        // Zero is the lowest accepted value and must be kept as zero, not treated like a missing
        // parameter.
        QTest::newRow("expiry 0") << QStringList{QStringLiteral("SYSTEM_MESS_EXPIRY=0")} << false << 0
                                  << kGoodStartCalls << 301 << 0.0
                                  << QStringList{QStringLiteral("  IV: Message Expire Time set to 00:00:00")} << true;
        QTest::newRow("expiry an hour and a half")
            << QStringList{QStringLiteral("SYSTEM_MESS_EXPIRY=5400")} << false << 0 << kGoodStartCalls << 301 << 5400.0
            << QStringList{QStringLiteral("  IV: Message Expire Time set to 01:30:00")} << true;
        // A bad expiry stops the start after the queue was created, hence size 301 together with
        // result 1. The log files are already open at that point, and the expiry keeps the value
        // it had before the start.
        QTest::newRow("expiry abc") << QStringList{QStringLiteral("SYSTEM_MESS_EXPIRY=abc")} << false << 1
                                    << untilExpiry << 301 << -1.0
                                    << QStringList{QStringLiteral(
                                           "  IV: SYSTEM_MESS_EXPIRY \"abc\" is not a number of seconds from 0 to "
                                           "255611376000. The switch does not start.")}
                                    << true;
        // Unlike "abc" this does parse as a number, but it lies below the range. Both must end in
        // the same refusal.
        QTest::newRow("expiry negative") << QStringList{QStringLiteral("SYSTEM_MESS_EXPIRY=-5")} << false << 1
                                         << untilExpiry << 301 << -1.0
                                         << QStringList{QStringLiteral(
                                                "  IV: SYSTEM_MESS_EXPIRY \"-5\" is not a number of seconds from 0 "
                                                "to 255611376000. The switch does not start.")}
                                         << true;
        QTest::newRow("receipt receiver missing")
            << QStringList{QStringLiteral("XML_IP"), QStringLiteral("XML_PORT")} << false << 0 << kGoodStartCalls << 301
            << 600.0
            << QStringList{QStringLiteral("  IV: XML IP set to 10.1.2.3"), QStringLiteral("  IV: XML Port set to 8000")}
            << true;
        // Adds a second row beside the stored one. The start warns about it, goes on with 8000 and
        // ignores the 9000.
        QTest::newRow("receipt port stored twice")
            << QStringList{QStringLiteral("sql:INSERT INTO ZAXClientConfig (Device, Parameter, Value) "
                                          "VALUES ('s01', 'XML_PORT', '9000')")}
            << false << 0 << kGoodStartCalls << 301 << 600.0
            << QStringList{QStringLiteral("\r\n GCC: Warning: Parameter XML_PORT not unique in config database"),
                           QStringLiteral("  IV: XML Port set to 8000")}
            << true;
        // 302 is one above the upper limit. The log files exist although the queue does not, so
        // they are opened after the identity is settled and before the queue size is read.
        QTest::newRow("queue size out of range")
            << QStringList{QStringLiteral("QUEUE_SIZE=302")} << false << 1 << untilQueue << -1 << -1.0
            << QStringList{QStringLiteral(
                   "IIQ: QUEUE_SIZE \"302\" is not a whole number from -1 to 301. The input queue is not created.")}
            << true;
        // A row with an empty value is refused just as an unusable number is, and the message
        // quotes it as "".
        QTest::newRow("queue size empty")
            << QStringList{QStringLiteral("QUEUE_SIZE=")} << false << 1 << untilQueue << -1 << -1.0
            << QStringList{QStringLiteral(
                   "IIQ: QUEUE_SIZE \"\" is not a whole number from -1 to 301. The input queue is not created.")}
            << true;
    }
    void startUp()
    {
        QFETCH(QStringList, changes);
        QFETCH(bool, databaseDown);
        QFETCH(int, result);
        QFETCH(QStringList, calls);
        QFETCH(int, queueSize);
        QFETCH(double, expirySeconds);
        QFETCH(QStringList, lines);
        QFETCH(bool, logFiles);
        StartUpRig rig(engine, changes, databaseDown);
        // Taken before the start, so that a row with -1 can prove the expiry was left untouched.
        const double defaultExpiry = rig.engine.vars.MessExpiry;

        QCOMPARE(rig.startUp.InitialiseVariables(), std::int16_t(result));
        QCOMPARE(rig.hooks.calls, calls);
        QCOMPARE(rig.engine.InputQ.QueueSize, std::int16_t(queueSize));
        // For 600 seconds the expected value is 600 * kOneSecond, about 0.00694 days. Zero belongs
        // to this branch, because it is an expiry the start really set.
        if (expirySeconds >= 0)
            QCOMPARE(rig.engine.vars.MessExpiry, expirySeconds * oledate::kOneSecond);
        else
            QCOMPARE(rig.engine.vars.MessExpiry, defaultExpiry);
        const QStringList texts = rig.logTexts();
        qsizetype from = 0;
        for (const QString &line : lines) {
            // The search resumes at the previous match, so expected lines must appear in the given
            // order with others allowed between. It does not step past the match, so two equal
            // lines in a row would be satisfied by one log entry; no case lists such a pair.
            from = texts.indexOf(line, from);
            QVERIFY2(from >= 0, qPrintable(line + QStringLiteral("\nnot in order in:\n") + texts.join('\n')));
        }
        // Counts the refusals of unusable values. A start ends at the first one, so a second
        // refusal would mean it had carried on.
        const QStringList invalid = texts.filter(QStringLiteral("is not a"));
        QVERIFY(invalid.size() <= 1);
        QCOMPARE(QFile::exists(rig.logDir + QStringLiteral("/system_log_s01.txt")), logFiles);
        QCOMPARE(QFile::exists(rig.logDir + QStringLiteral("/system_log_XML_s01.txt")), logFiles);
    }

    // A database that could not be opened ends the start with 1, even when it answers the
    // steps after it: the sequence still runs to its end.
    void aDatabaseThatCouldNotBeOpenedEndsTheStartWithOne()
    {
        StartUpRig rig(engine, {}, false);
        // A second start-up object over the same rig. The rig's own startUp is never run here, so
        // the identity is still free to be taken.
        FailedOpenStartUp startUp(rig.engine, rig.gateway, rig.files, rig.backups, rig.hooks, rig.settings, &rig.dbLog);
        QCOMPARE(startUp.InitialiseVariables(), std::int16_t(1));
        QCOMPARE(rig.engine.vars.OwnDeviceId, QStringLiteral("s01"));
        QCOMPARE(rig.hooks.calls, kGoodStartCalls);
        QCOMPARE(rig.engine.InputQ.QueueSize, std::int16_t(301));
        QVERIFY(rig.logTexts().contains(QStringLiteral("  IV: XML Port set to 8000")));
    }

    // Everything a good start leaves behind it.
    void aGoodStartSetsTheSwitchUp()
    {
        StartUpRig rig(engine, {}, false);
        // Gives two clients a current network beforehand, so the count of 0 further down shows
        // that the start cleared them.
        rig.db.sql().execute(QStringLiteral("UPDATE ZAXClient SET CurrentNet = 'NETA' WHERE Device IN ('p01', 'm01')"));
        QCOMPARE(rig.startUp.InitialiseVariables(), std::int16_t(0));
        QCOMPARE(rig.engine.vars.OwnDeviceId, QStringLiteral("s01"));
        QCOMPARE(rig.engine.vars.WatchdogDeviceId, QStringLiteral("s01"));
        QCOMPARE(rig.gateway.database().ownDeviceId(), QStringLiteral("s01"));
        QCOMPARE(rig.gateway.systemValues().LocalMessID(), 5000000);
        QCOMPARE(rig.startUp.tcpValues().HubMaxBuffer, std::int16_t(100));
        QCOMPARE(rig.startUp.tcpValues().RemoteBuffer, std::int16_t(250));

        QCOMPARE(rig.hooks.reallocateTime,
                 QStringLiteral("Time between reallocation while waiting for a port/backup port = 00:01:00"));
        QCOMPARE(rig.hooks.updateClient,
                 QStringLiteral("Time to check clients Watchdog/Activity/Availablity = 00:00:05"));
        QCOMPARE(rig.hooks.queSize, QStringLiteral("Maximum Queue Size = 301"));
        QCOMPARE(rig.hooks.xmlAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(rig.hooks.xmlPort, QStringLiteral("8000"));
        QCOMPARE(rig.hooks.wdogPeriod, 30 * oledate::kOneSecond); // half of WPeriod 60

        // The log backup learns this switch's period and last backup.
        QCOMPARE(rig.backups.BackUpPeriod(), std::int16_t(24));
        QCOMPARE(oledate::toDateTime(rig.backups.LastBackUp()), QDateTime(QDate(2026, 1, 1), QTime(0, 0)));

        RowSet row = rig.db.sql().query(QStringLiteral("SELECT State, Available FROM ZAXClient WHERE Device = 's01'"));
        QCOMPARE(row.text(QStringLiteral("State")), QStringLiteral("1"));
        QCOMPARE(row.text(QStringLiteral("Available")), QStringLiteral("1"));
        // No client holds a current network any more.
        QCOMPARE(rig.db.sql()
                     .query(QStringLiteral("SELECT COUNT(*) AS n FROM ZAXClient WHERE CurrentNet <> ''"))
                     .int32(QStringLiteral("n")),
                 0);

        // The start-up's own lines reach the application log once the log is flushed.
        rig.logTexts();
        QFile app(rig.logDir + QStringLiteral("/system_log_s01.txt"));
        // Opened without the Text flag, so the "\r\n" line ends are compared exactly as stored.
        QVERIFY(app.open(QIODevice::ReadOnly));
        const QByteArray content = app.readAll();
        // The version text comes from the rig's AppVersion{3, 1, 17}.
        QVERIFY(content.contains("Switch Application LOG  V3.1 (17) has started.\r\n"));
        const QByteArray noId(10, ' '); // the id field of a line of no message
        // The logged text begins with two spaces of its own; the third one separates it from the
        // id field.
        QVERIFY(content.contains("\t" + noId + "   IV: XML Port set to 8000\r\n"));

        // Its database log lines name this switch.
        rig.dbLog.setErrorLogging(true);
        rig.log.AddToSystemLog(-1, QString(), QStringLiteral("to the table"));
        rig.logTexts();
        RowSet logged = rig.db.sql().query(QStringLiteral("SELECT source FROM ZAXLog"));
        QVERIFY(!logged.atEnd());
        QCOMPARE(logged.text(QStringLiteral("source")), QStringLiteral("SWITCHs01"));
    }

    // The application log's backup over the gateway: the row stamped and the connection
    // opened afresh only once the file was backed up.
    void theApplicationLogBackupStampsTheClientRow()
    {
        StartUpRig rig(engine, {}, false);
        QCOMPARE(rig.startUp.InitialiseVariables(), std::int16_t(0));
        rig.backups.TimeForBackup(); // last backup on 1 January: due
        QVERIFY(QFile::exists(rig.logDir + QStringLiteral("/BACKUP/A_17-12-2026_system_log_s01.txt")));
        RowSet row = rig.db.sql().query(QStringLiteral("SELECT LastBackUp FROM ZAXClient WHERE Device = 's01'"));
        // The seeded stamp is 1 January 2026, so a later date is enough to show that the row was
        // written.
        QVERIFY(row.dateTime(QStringLiteral("LastBackUp")).date() > QDate(2026, 1, 1));
        QVERIFY(rig.logTexts().contains(QStringLiteral("TFB: Backup system logs successful.")));
        QVERIFY(rig.gateway.database().DatabaseReady());
    }
};

ZAX_DB_TEST_MAIN(TestStartUp)
#include "tst_startup.moc"
