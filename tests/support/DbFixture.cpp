/*
 * Builds throwaway databases for the tests, puts a gateway over them and repeats a test object for
 * each configured engine. The TestDatabase constructor creates an empty catalogue, opens its own
 * connection, runs the schema and the optional seed, then writes an ini file. GatewayRig reads its
 * settings from that file, so breaking or mending its connection means rewriting the DataSource
 * there and loading the settings again. The remaining helpers poll for a reconnect made on another
 * thread and drain the queued log lines.
 */
#include "tests/support/DbFixture.h"

#include "database/SqlScript.h"
#include "platform/ZaxError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <QThread>

namespace zax::testsupport {

namespace {

// Where CREATE and DROP DATABASE are sent. PostgreSQL cannot drop the database a session is
// connected to, so a separate one is needed for this.
struct PgServer {
    QString host;
    QString adminDatabase;
};

// Splits the text at blanks into key=value parts, so a value cannot contain a blank. "host=/tmp/pg
// dbname=admin" gives host /tmp/pg and admin database admin. Other keys are ignored, and a
// repeated key takes its last value.
PgServer pgServer(const QString &text)
{
    PgServer server{QString(), QStringLiteral("postgres")};
    const QStringList parts =
        (text.isEmpty() ? qEnvironmentVariable("ZAX_TEST_PG") : text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Skips a part without "=" (-1) and one with nothing before it (0).
        if (eq <= 0)
            continue;
        const QString key = part.left(eq);
        const QString value = part.mid(eq + 1);
        if (key == QLatin1String("host"))
            server.host = value;
        else if (key == QLatin1String("dbname"))
            server.adminDatabase = value;
    }
    return server;
}

QString nextCatalogName()
{
    // The process id keeps test programs running side by side apart, the counter the databases
    // within one: process 4711 makes zaxt_4711_1, then zaxt_4711_2.
    static int counter = 0;
    return QStringLiteral("zaxt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace

QString engineName(TestEngine engine)
{
    return engine == TestEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
}

QList<TestEngine> testEngines()
{
    QList<TestEngine> engines{TestEngine::Sqlite};
    if (!qEnvironmentVariableIsEmpty("ZAX_TEST_PG"))
        engines.append(TestEngine::PostgreSql);
    return engines;
}

QString schemaDirectory()
{
    return QStringLiteral(ZAX_SCHEMA_DIR);
}

TestDatabase::TestDatabase(TestEngine engine, Seed seed, QString pgServerText)
    : engine_(engine), pgServer_(std::move(pgServerText))
{
    if (!dir_.isValid())
        throw ZaxError(QStringLiteral("no temporary directory"));
    if (engine == TestEngine::Sqlite) {
        dataSource_ = dir_.filePath(QStringLiteral("zax.db"));
        catalog_ = QStringLiteral("ZAXVELL");
        // The file has to exist before sql_ opens it; breakConnection counts on a missing one to
        // make the open fail.
        QFile file(dataSource_); // an empty file is an empty database
        if (!file.open(QIODevice::WriteOnly))
            throw ZaxError(file.errorString());
    } else {
        const PgServer server = pgServer(pgServer_);
        dataSource_ = server.host;
        catalog_ = nextCatalogName();
        SqlConnection admin(SqlDialect::postgresql());
        admin.open(server.host, server.adminDatabase);
        // An identifier cannot be bound as a parameter. The generated name has only lower-case
        // letters, digits and underscores, so it needs no quoting.
        admin.executeRaw(QStringLiteral("CREATE DATABASE %1").arg(catalog_));
    }
    sql_ = std::make_unique<SqlConnection>(dialect());
    sql_->open(dataSource_, catalog_);
    runSqlFile(*sql_, QDir(schemaDirectory()).filePath(dialect().schemaName() + QStringLiteral(".sql")));
    if (seed == Seed::Demo)
        load(QStringLiteral("demo-seed.sql"));
    writeSettings();
}

TestDatabase::~TestDatabase()
{
    // The test's own connection goes before the database does. SQLite needs no more than this, as
    // its file disappears with dir_.
    sql_.reset();
    if (engine_ != TestEngine::PostgreSql)
        return;
    try {
        const PgServer server = pgServer(pgServer_);
        SqlConnection admin(SqlDialect::postgresql());
        admin.open(server.host, server.adminDatabase);
        // FORCE ends sessions that are still connected, which would otherwise block the drop.
        admin.executeRaw(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(catalog_));
    } catch (const ZaxError &e) {
        // A destructor must not throw, so a database that stays behind is only reported.
        qWarning("could not drop %s: %s", qPrintable(catalog_), qPrintable(e.description()));
    }
}

const SqlDialect &TestDatabase::dialect() const
{
    return engine_ == TestEngine::Sqlite ? SqlDialect::sqlite() : SqlDialect::postgresql();
}

void TestDatabase::reconnect()
{
    // The same SqlConnection object is reopened, so references taken from sql() stay valid.
    sql_->close();
    sql_->open(dataSource_, catalog_);
}

void TestDatabase::load(const QString &fileName)
{
    runSqlFile(*sql_, QDir(schemaDirectory()).filePath(fileName));
}

void TestDatabase::writeSettings()
{
    iniPath_ = dir_.filePath(QStringLiteral("zax.ini"));
    QSettings ini(iniPath_, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Database/Driver"), dialect().driver());
    ini.setValue(QStringLiteral("Database/DataSource"), dataSource_);
    ini.setValue(QStringLiteral("Database/InitialCatalog"), catalog_);
    // Written out at once, because the settings are read back from the file by path.
    ini.sync();
}

// Members are built in the order the header declares them: db must have written the ini file
// before settings reads it. sys comes last and is therefore destroyed first, before the clock, log
// and view it was given.
GatewayRig::GatewayRig(TestEngine engine, TestDatabase::Seed seed)
    : db(engine, seed), settings(db.iniPath()), sys(settings, clock, log, &view)
{
    log.addOutput(&captured);
    sys.setReconnectInterval(std::chrono::milliseconds(20)); // the tests wait for no real 2 s
}

bool GatewayRig::waitUntilReady()
{
    return waitForDatabase(sys);
}

bool waitForDatabase(SystemDatabase &sys, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Readiness is tested before the deadline, so a database that is already up answers true even
    // with a timeout of 0.
    while (!sys.DatabaseReady()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5); // the probe works on its own thread
    }
    return true;
}

QStringList flushedLogTexts(SystemLog &log, const CapturedLog &captured)
{
    while (log.pendingLines() > 0)
        log.FlushSystemLog();
    QStringList texts;
    // Cuts at the first bar only: "7|a|b" becomes "a|b".
    for (const QString &line : captured.lines)
        texts.append(line.mid(line.indexOf(QLatin1Char('|')) + 1));
    return texts;
}

QStringList GatewayRig::logTexts()
{
    return flushedLogTexts(log, captured);
}

// Closes the gateway's connection, then names a source that is not there: zax.db becomes
// zax.db.missing, and a host gets "/missing" added. The test's own connection in db stays open.
void GatewayRig::breakConnection()
{
    sys.CloseSystemDatabase();
    QSettings ini(db.iniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Database/DataSource"), db.engine() == TestEngine::Sqlite
                                                            ? db.dataSource() + QStringLiteral(".missing")
                                                            : db.dataSource() + QStringLiteral("/missing"));
    ini.sync();
    settings = SettingsFile(db.iniPath());
}

void GatewayRig::mendConnection()
{
    QSettings ini(db.iniPath(), QSettings::IniFormat);
    // db still holds the working source, since breakConnection changes the file and not db.
    ini.setValue(QStringLiteral("Database/DataSource"), db.dataSource());
    ini.sync();
    settings = SettingsFile(db.iniPath());
}

int runOnEveryEngine(EngineTestCase &test, int argc, char **argv)
{
    int failures = 0;
    for (const TestEngine engine : testEngines()) {
        qInfo("=== database engine: %s", qPrintable(engineName(engine)));
        // Set before qExec, so initTestCase already sees the right engine. The one object serves
        // all runs, so its other members carry over from one engine to the next.
        test.engine = engine;
        // qExec answers the number of failed tests: 2 on the first engine and 1 on the second
        // return 3.
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}

} // namespace zax::testsupport
