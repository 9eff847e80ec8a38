/*
 * Exercises the connection layer beneath the database routines: opening from the settings,
 * reporting and retrying failures, session and socket options, the hit count, and how values get
 * into SQL. Most tests build a GatewayRig, adjust its clock or ini file, drive rig.sys and judge
 * the result by the log lines, often by their exact text. Tests that edit the ini file assign
 * rig.settings anew before the call under test. The socket and bound-value tests use a
 * TestDatabase directly, without the rig.
 */
#include "database/SystemDatabase.h"
#include "tests/support/DbFixture.h"
#include "tests/support/TcpRelay.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace zax;
using namespace zax::testsupport;

namespace {

// Matches whole lines. QStringList::filter would not do here, since it also takes lines that
// merely contain the text.
int countOf(const QStringList &lines, const QString &text)
{
    int n = 0;
    for (const QString &line : lines)
        n += line == text ? 1 : 0;
    return n;
}

} // namespace

class TestDbConnection : public EngineTestCase {
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheSettings()
    {
        GatewayRig rig(engine);
        rig.clock.set(QDateTime::currentDateTime()); // the server's clock agrees
        // No explicit open comes first: asking for readiness makes the connection, and the view
        // fields and the log line checked next are its results.
        QVERIFY(rig.sys.DatabaseReady());
        QCOMPARE(rig.view.dataSource, rig.db.dataSource());
        QCOMPARE(rig.view.initialCatalog, rig.db.initialCatalog());
        // The whole log is compared, so a clock warning would break this check; that is why the
        // clock is set before connecting.
        QCOMPARE(rig.logTexts(), QStringList{" OSD: SQL Database Connected"});
        rig.sys.CloseSystemDatabase();
        QCOMPARE(rig.logTexts().last(), QStringLiteral(" OSD: ODBC Database closed"));
        QVERIFY(rig.waitUntilReady()); // reopened once the background probe has connected
        QCOMPARE(rig.logTexts().last(), QStringLiteral(" OSD: SQL Database Connected"));
    }

    // A failing open is logged with its description twice (the fixed text holds it too),
    // retried in the background, and the connection is back soon after the outage.
    void failedOpenIsReportedAndRetried()
    {
        GatewayRig rig(engine);
        rig.breakConnection();
        QVERIFY(!rig.sys.OpenSystemDatabase());
        const QStringList lines = rig.logTexts();
        QCOMPARE(lines.size(), 1);
        const QString prefix = QStringLiteral("Fatal Error has occured opening database.\r");
        QVERIFY(lines[0].startsWith(prefix));
        // Takes the part between the prefix and the first "Windows reports: ". With a description
        // D the line is prefix, D, "Windows reports: ", D, and this yields the first D, from which
        // the full line is rebuilt below without knowing the driver's wording.
        const QString description = lines[0].mid(prefix.size()).section(QStringLiteral("Windows reports: "), 0, 0);
        QVERIFY(!description.isEmpty());
        QCOMPARE(lines[0], prefix + description + QStringLiteral("Windows reports: ") + description);
        QVERIFY(!rig.sys.DatabaseReady());
        rig.mendConnection();
        QVERIFY(rig.waitUntilReady());
    }

    // The connection settings go through the registry reader: read whole, commas and all,
    // and a value of 255 characters or more reads as none, so the default stands.
    void databaseSettingsAsTheRegistryReads_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::newRow("server and port") << "dbhost,1433"
                                         << "dbhost,1433";
        // 254 characters is the longest value that passes; one more, in the next row, falls back
        // to the default handed to GetDatabaseSetting.
        QTest::newRow("254") << QString(254, QLatin1Char('c')) << QString(254, QLatin1Char('c'));
        QTest::newRow("255") << QString(255, QLatin1Char('c')) << "ZAXVELL";
    }
    void databaseSettingsAsTheRegistryReads()
    {
        QFETCH(QString, written);
        GatewayRig rig(engine);
        {
            QSettings settings(rig.db.iniPath(), QSettings::IniFormat);
            // The rig's own entry goes first, so that the appended one is the only InitialCatalog.
            // QSettings writes its changes when it is destroyed at the end of this block, before
            // the file is opened for appending.
            settings.remove(QStringLiteral("Database/InitialCatalog"));
        }
        // Written as an operator would, unquoted.
        QFile ini(rig.db.iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Append));
        // Written by hand because QSettings would put quotes around a value with a comma.
        // Unquoted, QSettings itself reads "dbhost,1433" as a list of two, which is the case the
        // first row guards against.
        ini.write("[Database]\nInitialCatalog=" + written.toLatin1() + "\n");
        ini.close();
        rig.settings = SettingsFile(rig.db.iniPath());
        QTEST(rig.sys.GetDatabaseSetting(QStringLiteral("InitialCatalog"), QStringLiteral("ZAXVELL")), "read");
    }

    // A server whose clock is more than a minute from the switch's is warned about at
    // connect: the times it stamps would not compare with the switch's.
    void serverClockApartIsWarned_data()
    {
        QTest::addColumn<int>("switchAhead"); // seconds the switch's clock is ahead of the machine's
        QTest::addColumn<QString>("warning");
        QTest::newRow("together") << 0 << QString();
        // The expected word describes the server, not the switch: with the switch 120 s ahead, the
        // server is the one that is behind.
        QTest::newRow("switch 2 min ahead") << 120 << "behind";
        QTest::newRow("switch 11 h behind") << -11 * 3600 << "ahead of";
    }
    void serverClockApartIsWarned()
    {
        QFETCH(int, switchAhead);
        QFETCH(QString, warning);
        GatewayRig rig(engine);
        rig.clock.set(QDateTime::currentDateTime().addSecs(switchAhead));
        QVERIFY(rig.sys.OpenSystemDatabase());
        const QStringList warnings = rig.logTexts().filter(QStringLiteral(" OSD: WARNING the database server's clock"));
        if (warning.isEmpty()) {
            QCOMPARE(warnings, QStringList());
            return;
        }
        QCOMPARE(warnings.size(), 1);
        // For the 120 s row the text looked for is " s behind the switch's". The number in front
        // is left unchecked, since real time passes between setting the clock and connecting.
        QVERIFY2(warnings.first().contains(QStringLiteral(" s %1 the switch's").arg(warning)),
                 qPrintable(warnings.first()));
    }

    // The server's "now" is the switch's local time even when the server runs in another
    // zone: each connection puts its session in the switch's zone.
    void serverNowIsInTheSwitchZone()
    {
        if (engine != TestEngine::PostgreSql)
            QSKIP("SQLite's now is this machine's local time");
        GatewayRig rig(engine);
        // Far from any zone the tests run in: UTC+14 (and UTC-12 when that is the local one).
        const bool farEast = QDateTime::currentDateTime().offsetFromUtc() < 12 * 3600;
        // The database default applies to sessions started later, so it must be changed before the
        // open. A switch at UTC+1 would see Kiritimati's time 13 hours off if its session kept
        // that default. The sign in Etc/GMT+12 is inverted by convention: it means UTC-12.
        rig.db.sql().executeRaw(QStringLiteral("ALTER DATABASE %1 SET TimeZone = '%2'")
                                    .arg(rig.db.initialCatalog(), farEast ? QStringLiteral("Pacific/Kiritimati")
                                                                          : QStringLiteral("Etc/GMT+12")));
        rig.clock.set(QDateTime::currentDateTime());
        QVERIFY(rig.sys.OpenSystemDatabase());
        // A session left in the far zone would differ by hours, well past the one-minute limit,
        // and so show up here as a clock warning.
        QCOMPARE(rig.logTexts().filter(QStringLiteral("WARNING")), QStringList());
        QDateTime server;
        QCOMPARE(rig.sys.run(RoutineShape(QStringLiteral("T: ")),
                             [&](SqlConnection &c) {
                                 // run() hands back only an outcome, so the value leaves the
                                 // routine through the captured variable.
                                 server = c.query(QStringLiteral("SELECT {now} AS n")).dateTime(QStringLiteral("n"));
                             }),
                 RoutineOutcome::Done);
        QVERIFY2(qAbs(server.secsTo(QDateTime::currentDateTime())) < 60, qPrintable(server.toString(Qt::ISODate)));
    }

    // Each connection the switch makes, the first and every one after a reconnect, has the
    // server end a statement that runs past the statement time-out.
    void everyConnectionHasTheStatementTimeout()
    {
        if (engine != TestEngine::PostgreSql)
            QSKIP("a server's own statement time-out");
        GatewayRig rig(engine);
        // The backend's process id goes with the time-out to tell one server session from another.
        struct Session {
            QString timeout;
            std::int32_t pid = 0;
        };
        const auto session = [&] {
            Session s;
            rig.sys.run(RoutineShape(QStringLiteral("T: ")), [&](SqlConnection &c) {
                const RowSet rs = c.query(
                    QStringLiteral("SELECT current_setting('statement_timeout') AS t, pg_backend_pid() AS pid"));
                s.timeout = rs.text(QStringLiteral("t"));
                s.pid = rs.int32(QStringLiteral("pid"));
            });
            return s;
        };
        // PostgreSQL shows the setting in the largest unit that divides it evenly, so this form
        // holds as long as the constant is not a whole number of minutes: 60 would read "1min",
        // not "60s".
        const QString expected = QStringLiteral("%1s").arg(SqlDialect::kStatementTimeoutSeconds);
        QVERIFY(rig.sys.DatabaseReady());
        const Session first = session();
        QCOMPARE(first.timeout, expected);
        rig.sys.CloseSystemDatabase();
        QVERIFY(rig.waitUntilReady());
        const Session second = session();
        // A different process id proves that the second reading comes from a new session, so its
        // time-out was set again and not carried over.
        QVERIFY(second.pid != first.pid);
        QCOMPARE(second.timeout, expected);
    }

    // A connection over TCP has keepalive probes and a user time-out on its socket, so that
    // the kernel notices a server that has gone from an idle connection, or that takes no
    // more of what is sent.
    void tcpConnectionWatchesTheServer_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("value");
        const int statementSeconds = SqlDialect::kStatementTimeoutSeconds;
        QTest::newRow("keepalives") << int(SOL_SOCKET) << int(SO_KEEPALIVE) << 1;
        QTest::newRow("first probe after a statement time-out of silence")
            << int(IPPROTO_TCP) << int(TCP_KEEPIDLE) << statementSeconds;
        QTest::newRow("probes a connect time-out apart")
            << int(IPPROTO_TCP) << int(TCP_KEEPINTVL) << SqlDialect::kConnectTimeoutSeconds;
        QTest::newRow("three probes") << int(IPPROTO_TCP) << int(TCP_KEEPCNT) << 3;
        // This option counts in milliseconds, unlike the two keepalive times above, which are in
        // seconds; hence the factor of 1000.
        QTest::newRow("unacknowledged bytes for a statement time-out")
            << int(IPPROTO_TCP) << int(TCP_USER_TIMEOUT) << statementSeconds * 1000;
    }
    void tcpConnectionWatchesTheServer()
    {
        QFETCH(int, level);
        QFETCH(int, option);
        QFETCH(int, value);
        if (engine != TestEngine::PostgreSql)
            QSKIP("a database server over TCP");
        TestDatabase db(engine);
        // The test server is reached through a socket file in the data source directory, where TCP
        // options mean nothing. The relay gives the connection a TCP leg whose options can be
        // read.
        TcpRelay relay(QDir(db.dataSource()).filePath(QStringLiteral(".s.PGSQL.5432")));
        SqlConnection c(SqlDialect::postgresql());
        c.open(relay.host(), db.initialCatalog());
        // Each of this process's descriptors of the connection's socket.
        const QList<int> sockets = relay.clientSockets();
        // With an empty list the loop below would check nothing and the test would pass.
        QVERIFY(!sockets.isEmpty());
        for (const int socket : sockets) {
            // Starts at a value no row expects, so an option that was not filled in cannot pass
            // for a match.
            int set = -1;
            socklen_t length = sizeof set;
            QCOMPARE(::getsockopt(socket, level, option, &set, &length), 0);
            QCOMPARE(set, value);
        }
    }

    void unknownDriverFails()
    {
        GatewayRig rig(engine);
        {
            QSettings ini(rig.db.iniPath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/Driver"), QStringLiteral("QMYSQL"));
        }
        rig.settings = SettingsFile(rig.db.iniPath());
        QVERIFY(!rig.sys.OpenSystemDatabase());
        // value(0) gives an empty string when nothing was logged, so the check fails cleanly where
        // an index would be out of range.
        QVERIFY(rig.logTexts().value(0).contains(QStringLiteral("Unknown database driver")));
    }

    // Reports: (seconds after the first, text). Logged lines and reconnects follow the
    // 10-second rule and the whole-text comparison.
    void reportTiming_data()
    {
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<int>("reconnects");
        QTest::newRow("3 s apart") << QList<int>{0, 3} << QStringList{"A", "B"} << QStringList{"AWindows reports: "}
                                   << 1;
        // The limit itself still counts as too soon: at 10 s B is neither logged nor followed by a
        // reconnect, while at 11 s it is both.
        QTest::newRow("exactly 10 s") << QList<int>{0, 10} << QStringList{"A", "B"} << QStringList{"AWindows reports: "}
                                      << 1;
        // The two effects are separate: after 11 s the repeated text is not logged again, yet the
        // connection is still renewed.
        QTest::newRow("same text 11 s apart")
            << QList<int>{0, 11} << QStringList{"A", "A"} << QStringList{"AWindows reports: "} << 2;
        // B at 3 s is too early to be logged or to reconnect, but it replaces A as the last text,
        // so A at 11 s counts as new. The time still runs from the report at 0 s; counted from B,
        // only 8 s would have passed.
        QTest::newRow("other text in between") << QList<int>{0, 3, 11} << QStringList{"A", "B", "A"}
                                               << QStringList{"AWindows reports: ", "AWindows reports: "} << 2;
        QTest::newRow("11 s apart, new text") << QList<int>{0, 11} << QStringList{"A", "B"}
                                              << QStringList{"AWindows reports: ", "BWindows reports: "} << 2;
    }
    void reportTiming()
    {
        QFETCH(QList<int>, seconds);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, logged);
        QFETCH(int, reconnects);
        GatewayRig rig(engine);
        rig.clock.set(QDateTime::currentDateTime()); // no clock warning among the lines
        QVERIFY(rig.sys.DatabaseReady());
        const QDateTime start = rig.clock.now();
        for (int i = 0; i < seconds.size(); ++i) {
            // Offsets count from the first report and do not add up: {0, 3, 11} puts the reports
            // at 0, 3 and 11 s.
            rig.clock.set(start.addSecs(seconds[i]));
            rig.sys.ReportDBError(texts[i]);
        }
        QStringList lines = rig.logTexts();
        // Each reconnect is counted by the close it logs. These lines and the connect lines are
        // then removed, which leaves just the reports, in order, to compare.
        QCOMPARE(countOf(lines, QStringLiteral(" OSD: ODBC Database closed")), reconnects);
        lines.removeAll(QStringLiteral(" OSD: ODBC Database closed"));
        lines.removeAll(QStringLiteral(" OSD: SQL Database Connected"));
        QCOMPARE(lines, logged);
        QVERIFY(rig.sys.DatabaseReady());
    }

    // A failing statement reports the routine's text with the driver's description and
    // then reconnects; the routine is told it failed.
    void routineShapeReportsFailures()
    {
        GatewayRig rig(engine);
        const RoutineOutcome outcome =
            rig.sys.run(RoutineShape(QStringLiteral("T: Unable to read.")),
                        [](SqlConnection &sql) { sql.query(QStringLiteral("SELECT NoSuchColumn FROM ZAXSystem")); });
        QCOMPARE(outcome, RoutineOutcome::Failed);
        const QStringList lines = rig.logTexts();
        const auto it = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QLatin1String("T: Unable to read."));
        });
        QVERIFY(it != lines.end());
        // Longer than the two fixed pieces together means that the driver's description is not
        // empty; its wording depends on the engine.
        QVERIFY(it->size() > QStringLiteral("T: Unable to read.Windows reports: ").size());
        QVERIFY(lines.contains(QStringLiteral(" OSD: ODBC Database closed")));
        // One hit for the call, one for the close of the reconnect.
        QCOMPARE(rig.sys.DatabaseHits(), 2);

        // A device of "xxx", even with blanks around it, stands for none: the routine is turned
        // away before its body runs. QFAIL returns only from the lambda, but it still marks the
        // test as failed.
        QCOMPARE(rig.sys.runForDevice(QStringLiteral(" xxx "), RoutineShape(QStringLiteral("x")),
                                      [](SqlConnection &) { QFAIL("must not run"); }),
                 RoutineOutcome::NoDevice);
        rig.breakConnection();
        // The second text of the shape is the one logged when there is no connection, and the body
        // is not called.
        QCOMPARE(rig.sys.run(RoutineShape(QStringLiteral("x"), QStringLiteral("T: not ready")),
                             [](SqlConnection &) { QFAIL("must not run"); }),
                 RoutineOutcome::NotReady);
        QCOMPARE(rig.logTexts().last(), QStringLiteral("T: not ready"));
    }

    void hitCounter()
    {
        QCOMPARE(nextDatabaseHits(0), 1);
        // The count goes one past kMaxHits before it wraps, and it wraps to 1, so 0 is seen only
        // before the first hit.
        QCOMPARE(nextDatabaseHits(SystemDatabase::kMaxHits), SystemDatabase::kMaxHits + 1);
        QCOMPARE(nextDatabaseHits(SystemDatabase::kMaxHits + 1), 1);
        GatewayRig rig(engine);
        rig.sys.CountDbHit();
        rig.sys.CountDbHit();
        QCOMPARE(rig.sys.DatabaseHits(), 2);
        QCOMPARE(rig.view.shownHits, 2);
    }

    void quoteSqlText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one apostrophe") << "O'Brien"
                                        << "O''Brien";
        // Apostrophes that already come in pairs are doubled again, two becoming four: the
        // function does not look for earlier quoting, so text must pass through it just once.
        QTest::newRow("two apostrophes") << "''"
                                         << "''''";
        QTest::newRow("none") << "plain -- ; text"
                              << "plain -- ; text";
        QTest::newRow("at both ends") << "'a'"
                                      << "''a''";
    }
    void quoteSqlText()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(QuoteSQLText(text), quoted);
    }

    // Bound values reach the tables as they are and run nothing.
    void boundValuesRunNothing_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("select");
        // Every row stores the value under a fixed key and selects it back as v, which lets one
        // test body serve all the tables.
        QTest::newRow("system") << "INSERT INTO ZAXSystem (Description, Value) VALUES ('k', ?)"
                                << "SELECT Value AS v FROM ZAXSystem WHERE Description = 'k'";
        QTest::newRow("module") << "INSERT INTO ZAXModule (Title, [Group]) VALUES ('k', ?)"
                                << "SELECT [Group] AS v FROM ZAXModule WHERE Title = 'k'";
        QTest::newRow("config") << "INSERT INTO ZAXClientConfig (Device, Parameter, Value) VALUES ('k', 'k', ?)"
                                << "SELECT Value AS v FROM ZAXClientConfig WHERE Device = 'k'";
        QTest::newRow("log") << "INSERT INTO ZAXLog (logtime, source, messid, [log data]) VALUES ({now}, 'k', 'k', ?)"
                             << "SELECT [log data] AS v FROM ZAXLog WHERE source = 'k'";
        QTest::newRow("user") << "INSERT INTO ZAXUser (PagerID, Network) VALUES ('k', ?)"
                              << "SELECT Network AS v FROM ZAXUser WHERE PagerID = 'k'";
        QTest::newRow("network") << "INSERT INTO ZAXNetwork (Network, Settings) VALUES ('k', ?)"
                                 << "SELECT Settings AS v FROM ZAXNetwork WHERE Network = 'k'";
        QTest::newRow("group") << "INSERT INTO ZAXGroup (GPSQLID, GPUID, SentMethod) VALUES (99, 'k', ?)"
                               << "SELECT SentMethod AS v FROM ZAXGroup WHERE GPUID = 'k'";
        QTest::newRow("messages") << "INSERT INTO ZAXMessages (MessID, Message) VALUES (99, ?)"
                                  << "SELECT Message AS v FROM ZAXMessages WHERE MessID = 99";
    }
    void boundValuesRunNothing()
    {
        QFETCH(QString, insert);
        QFETCH(QString, select);
        TestDatabase db(engine, TestDatabase::Seed::Demo);
        // Combines an apostrophe and bracket that would end a literal, a second statement, a
        // comment mark, and the double quotes and [ ] used around names in SQL. Comparing it whole
        // afterwards also shows that no rewriting of the statement text reaches the bound value.
        const QString nasty = QStringLiteral("x'); DELETE FROM ZAXClient; -- it's \"here\" ; [y]");
        QCOMPARE(db.sql().execute(insert, {nasty}), 1);
        QCOMPARE(db.sql().query(select).text(QStringLiteral("v")), nasty);
        // The embedded DELETE names ZAXClient, so the five clients of the demo seed still being
        // there shows that it did not run.
        QCOMPARE(db.sql().query(QStringLiteral("SELECT COUNT(Device) AS n FROM ZAXClient")).int32(QStringLiteral("n")),
                 5);
    }
};

ZAX_DB_TEST_MAIN(TestDbConnection)
#include "tst_dbconnection.moc"
