// Time per call of the lookups the routing pass makes for every waiting entry, on SQLite
// databases of 1,000 to 1,000,000 users with 2,000 groups and 500 ports. Index-backed
// lookups stay flat as the user count grows; once the tables outgrow the page cache's fixed
// bound, a lookup reads its last pages from the system's file cache.
#include "log/SystemLog.h"
#include "database/RoutingLookups.h"
#include "database/SqlScript.h"
#include "database/SystemDatabase.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using namespace zax;

constexpr int kGroups = 2000;
// With ten ports to a class these 500 make 50 classes, C0 to C49. Row 237, for example, becomes
// device c37 in class C23: 97 + 237 / 100 is the letter c, 237 % 100 is 37 and 237 / 10 is 23.
constexpr int kPorts = 500;
constexpr int kPortsPerClass = 10;

// One database with `users` users, and the gateway over it.
class BenchDatabase {
public:
    // Fills the file over a connection of its own, writes an ini file that points at it, and then
    // builds the gateway objects from that ini file, so the lookups run over a database that is
    // already loaded.
    explicit BenchDatabase(int users)
    {
        const QString path = dir_.filePath(QStringLiteral("zax.db"));
        // Leaves an empty file at the path before the connection opens it; SQLite takes a
        // zero-length file as a new database.
        QFile(path).open(QIODevice::WriteOnly);
        {
            SqlConnection sql(SqlDialect::sqlite());
            sql.open(path, QStringLiteral("ZAXVELL"));
            runSqlFile(sql, QDir(QStringLiteral(ZAX_SCHEMA_DIR)).filePath(QStringLiteral("sqlite.sql")));
            // Inserts `count` rows from one SELECT over x = 0 to count - 1; the base row is there
            // even for a count of 0. `select` is substituted last because its printf formats, such
            // as %07d, contain text that a later arg() could take for a place marker.
            const auto fill = [&](const QString &table, const QString &columns, int count, const QString &select) {
                sql.executeRaw(QStringLiteral("INSERT INTO %1 (%2) WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL "
                                              "SELECT x + 1 FROM n WHERE x + 1 < %3) SELECT %4 FROM n")
                                   .arg(table, columns)
                                   .arg(count)
                                   .arg(select));
            };
            // Row 1234 becomes pager 0001234 on NET34. The seven-digit padding must match the key
            // that BM_GetUserNetwork builds, or its lookups miss.
            fill(QStringLiteral("ZAXUser"), QStringLiteral("PagerID, Network, Priority, Protocol, Ptype, Region"),
                 users, QStringLiteral("printf('%07d', x), 'NET' || (x % 50), 1, 'PET', 'ALPHA', 'NORTH'"));
            fill(QStringLiteral("ZAXGroup"),
                 QStringLiteral("GPSQLID, GPUID, GPUID_Alias, Region, IsEnabled, SentMethod, CAD_Verified"), kGroups,
                 QStringLiteral("x + 1, printf('9%06d', x), 'G' || x, 'NORTH', '1', '', '0'"));
            // Every port of a class busy on another network, so GetPortsQ runs all its queries.
            fill(QStringLiteral("ZAXClient"),
                 QStringLiteral("Device, Enable, State, Available, WPeriod, APeriod, CurrentNet, PortClass, PortType, "
                                "Destination"),
                 kPorts,
                 QStringLiteral("char(97 + x / 100) || printf('%02d', x % 100), '1', '1', '1', 60, 3600, 'BUSY', "
                                "'C' || (x / %1), 'PET', ''")
                     .arg(kPortsPerClass));
            // Runs after the fills, so that the planner's statistics describe the loaded tables
            // and not empty ones.
            sql.executeRaw(QStringLiteral("ANALYZE"));
        }
        const QString ini = dir_.filePath(QStringLiteral("zax.ini"));
        {
            // The inner scope matters: QSettings writes its pending values at the latest when
            // destroyed, which is before SettingsFile is given the same path.
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("Database/Driver"), QStringLiteral("QSQLITE"));
            s.setValue(QStringLiteral("Database/DataSource"), path);
        }
        settings_ = std::make_unique<SettingsFile>(ini);
        sys_ = std::make_unique<SystemDatabase>(*settings_, clock_, log_);
        lookups_ = std::make_unique<RoutingLookups>(*sys_);
    }

    RoutingLookups &lookups() { return *lookups_; }

private:
    // Declared first and so destroyed last: the directory is removed only after the objects that
    // use the database in it are gone.
    QTemporaryDir dir_;
    SystemClock clock_;
    SystemLog log_;
    std::unique_ptr<SettingsFile> settings_;
    std::unique_ptr<SystemDatabase> sys_;
    std::unique_ptr<RoutingLookups> lookups_;
};

// One database per size, each built once for the whole run (the 1,000,000-user one takes a
// few seconds). Owned by main(), so that every connection closes before QtSql goes.
class BenchDatabases {
public:
    // Builds on the first request for a size and afterwards returns the same object. The
    // benchmarks call this before their timed loop, so the fill is not measured, and a function
    // the library runs again for more iterations finds its database ready.
    BenchDatabase &of(int users)
    {
        auto &db = databases_[users];
        if (!db)
            db = std::make_unique<BenchDatabase>(users);
        return *db;
    }

private:
    std::map<int, std::unique_ptr<BenchDatabase>> databases_;
};

void BM_GetUserNetwork(benchmark::State &state, BenchDatabases &databases)
{
    const int users = int(state.range(0));
    RoutingLookups &lookups = databases.of(users).lookups();
    int i = 0;
    for (auto _ : state) {
        const UserNetRec rec =
            lookups.GetUserNetwork(QStringLiteral("%1").arg((i++ * 7919) % users, 7, 10, QLatin1Char('0')));
        if (rec.FindResult != UserNetRec::kFound)
            state.SkipWithError("user not found");
        benchmark::DoNotOptimize(rec);
    }
}

void BM_GetPortsQ(benchmark::State &state, BenchDatabases &databases)
{
    // The size argument only changes the number of users; the 500 ports are the same in every row.
    RoutingLookups &lookups = databases.of(int(state.range(0))).lookups();
    int i = 0;
    for (auto _ : state) {
        // Cycles through classes C0 to C49. The seeded ports are on BUSY, never on NET1, hence the
        // ALLBUSY expected below.
        const PortQueueRec rec =
            lookups.GetPortsQ(QStringLiteral("C%1").arg(i++ % (kPorts / kPortsPerClass)), QStringLiteral("NET1"));
        if (rec.Ports[0] != QLatin1String("ALLBUSY"))
            state.SkipWithError("expected ALLBUSY");
        benchmark::DoNotOptimize(rec);
    }
}

void BM_GetGroupByGPUID(benchmark::State &state, BenchDatabases &databases)
{
    RoutingLookups &lookups = databases.of(int(state.range(0))).lookups();
    int i = 0;
    for (auto _ : state) {
        // 37 shares no factor with 2000, so 2000 calls in a row ask for each group once. With i =
        // 3 the key is 9000111, the form the fill gave GPUID.
        const auto rows =
            lookups.GetGroupByGPUID(QStringLiteral("9%1").arg((i++ * 37) % kGroups, 6, 10, QLatin1Char('0')));
        if (!rows)
            state.SkipWithError("group not found");
        benchmark::DoNotOptimize(rows);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv, so whatever remains is reported as unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Declared after the application object, so it is destroyed before it.
    BenchDatabases databases;
    const struct {
        const char *name;
        void (*run)(benchmark::State &, BenchDatabases &);
    } lookups[] = {{"BM_GetUserNetwork", BM_GetUserNetwork},
                   {"BM_GetPortsQ", BM_GetPortsQ},
                   {"BM_GetGroupByGPUID", BM_GetGroupByGPUID}};
    // Registers sizes 1,000, 10,000, 100,000 and 1,000,000 for each lookup. `databases` is
    // captured by reference and must outlive the run; the function pointer is copied. No database
    // is built here, so a filtered run creates only the sizes it uses.
    for (const auto &lookup : lookups)
        benchmark::RegisterBenchmark(lookup.name,
                                     [&databases, run = lookup.run](benchmark::State &state) { run(state, databases); })
            ->RangeMultiplier(10)
            ->Range(1000, 1000000)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
