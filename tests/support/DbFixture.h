#pragma once

#include "log/SystemLog.h"
#include "database/SqlAccess.h"
#include "database/SystemDatabase.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Shared fixture of the database tests: a fresh database on SQLite, or on the PostgreSQL
// server named by ZAX_TEST_PG (a libpq text such as "host=/tmp/zax-pg.X dbname=postgres"),
// with the schema of database/schema/ and optionally the demonstration data.
namespace zax::testsupport {

enum class TestEngine { Sqlite, PostgreSql };

QString engineName(TestEngine engine);
// SQLite always; PostgreSQL too when ZAX_TEST_PG is set.
QList<TestEngine> testEngines();
// database/schema/ of the source tree.
QString schemaDirectory();

// One database of its own, dropped again when the object goes.
class TestDatabase {
public:
    enum class Seed { None, Demo };
    // Throws ZaxError when the database cannot be made. `pgServer`, a libpq text like
    // ZAX_TEST_PG's, names another PostgreSQL server than ZAX_TEST_PG's.
    explicit TestDatabase(TestEngine engine, Seed seed = Seed::None, QString pgServer = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    TestEngine engine() const { return engine_; }
    const SqlDialect &dialect() const;
    // A connection of the test's own, for arranging and checking rows (portable statements).
    SqlConnection &sql() { return *sql_; }
    // A settings file whose [Database] group names this database.
    QString iniPath() const { return iniPath_; }
    QString dataSource() const { return dataSource_; }
    QString initialCatalog() const { return catalog_; }
    // Opens the test's own connection again (after the server went away).
    void reconnect();
    // Loads an SQL file of database/schema/ ("demo-seed.sql").
    void load(const QString &fileName);

private:
    void writeSettings();

    TestEngine engine_;
    QString pgServer_;
    QTemporaryDir dir_;
    QString dataSource_;
    QString catalog_;
    QString iniPath_;
    std::unique_ptr<SqlConnection> sql_;
};

// The log lines a test sees, newest last ("<id>|<text>").
class CapturedLog final : public LogOutput {
public:
    void writeLine(const QString &id, const QString &text) override { lines.append(id + QLatin1Char('|') + text); }
    QStringList lines;
};

// Writes out every line still queued in `log`; the texts `captured` has seen, oldest first.
QStringList flushedLogTexts(SystemLog &log, const CapturedLog &captured);

// What the gateway shows in the main window.
class RecordingDatabaseView final : public DatabaseView {
public:
    void showDataSource(const QString &text) override { dataSource = text; }
    void showInitialCatalog(const QString &text) override { initialCatalog = text; }
    void showDatabaseHits(std::int32_t hits) override { shownHits = hits; }
    QString dataSource;
    QString initialCatalog;
    std::int32_t shownHits = -1;
};

// A test database with the gateway's connection over it: settings, clock, log and view.
class GatewayRig {
public:
    explicit GatewayRig(TestEngine engine, TestDatabase::Seed seed = TestDatabase::Seed::Demo);

    TestDatabase db;
    SettingsFile settings;
    TestClock clock;
    SystemLog log;
    CapturedLog captured;
    RecordingDatabaseView view;
    SystemDatabase sys;

    // Every line logged so far (texts only), oldest first.
    QStringList logTexts();
    // Makes the next opens fail (a data source that does not exist) or work again.
    void breakConnection();
    void mendConnection();
    // Waits, with a deadline of a few seconds, until the background reconnect has reopened
    // the connection; false when it has not.
    bool waitUntilReady();
};

// Waits until `sys` answers ready (its probe has reconnected); false after `timeoutMs`.
bool waitForDatabase(SystemDatabase &sys, int timeoutMs = 5000);

// Runs a test object once for every engine of testEngines(); the object reads the engine
// from its `engine` member. Answers non-zero when any run failed.
class EngineTestCase : public QObject {
    Q_OBJECT
public:
    TestEngine engine = TestEngine::Sqlite;
};

int runOnEveryEngine(EngineTestCase &test, int argc, char **argv);

} // namespace zax::testsupport

#define ZAX_DB_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        TestClass test;                                                                                                \
        return zax::testsupport::runOnEveryEngine(test, argc, argv);                                                   \
    }
