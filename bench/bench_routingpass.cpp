// Cost of one routing pass over a full input queue (302 live entries in every state the
// pass handles) on SQLite, with the demonstration network scaled to 100,000 users and 300
// ports. The queue tick is one second; a pass should stay well below it.
#include "engine/RoutingPass.h"
#include "engine/StatusRing.h"
#include "platform/OleDate.h"
#include "tests/support/ScenarioRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>

#include <cstdio>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using zax::testsupport::ScenarioRig;
using zax::testsupport::TestEngine;

constexpr int kUsers = 100000;
constexpr int kPortsPerClass = 100;

// Users spread over three networks: PAGENET (paging, shared ports q00-q99), SMSNET (SMS,
// shared ports r00-r99) and WEBNET (HTTP, dedicated ports w00-w99).
void scaleDatabase(ScenarioRig &r)
{
    zax::SqlConnection &sql = r.db.sql();
    sql.executeRaw(
        QStringLiteral("INSERT INTO ZAXPortClass (PortClass, Wait4Client, Wait4Port) VALUES ('HTTP', 60, 300)"));
    sql.executeRaw(QStringLiteral(
        "INSERT INTO ZAXNetwork (Network, PortClass, BackupNetwork) VALUES ('WEBNET', 'HTTP', 'SMSNET')"));
    const struct {
        const char *letter;
        const char *portClass;
        const char *destination;
    } classes[] = {{"q", "PAGING", ""}, {"r", "SMS", ""}, {"w", "HTTP", "DEDICATED"}};
    for (const auto &c : classes)
        sql.executeRaw(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < ") +
                       QString::number(kPortsPerClass - 1) +
                       QStringLiteral(") INSERT INTO ZAXClient (Device, Enable, State, Available, Watchdog, WPeriod, "
                                      "Activity, APeriod, LastBackUp, BackUpPeriod, CurrentNet, PortClass, PortType, "
                                      "Destination) SELECT '") +
                       QLatin1String(c.letter) +
                       QStringLiteral("' || printf('%02d', k), '1', '1', '1', '2026-01-01 00:00:00.000', 60, "
                                      "'2026-01-01 00:00:00.000', 3600, '2026-01-01 00:00:00.000', 24, '', '") +
                       QLatin1String(c.portClass) + QStringLiteral("', '") + QLatin1String(c.portClass) +
                       QStringLiteral("', '") + QLatin1String(c.destination) + QStringLiteral("' FROM n"));
    sql.executeRaw(
        QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ") +
        QString::number(kUsers) +
        QStringLiteral(") INSERT INTO ZAXUser (PagerID, Network, Priority, Protocol, Ptype, Region) "
                       "SELECT printf('%07d', 2000000 + k), CASE WHEN k % 10 < 5 THEN 'PAGENET' "
                       "WHEN k % 10 < 8 THEN 'SMSNET' ELSE 'WEBNET' END, 1, 'PET', 'ALPHA', 'NORTH' FROM n"));
}

QString networkOf(int k)
{
    return k % 10 < 5 ? QStringLiteral("PAGENET") : k % 10 < 8 ? QStringLiteral("SMSNET") : QStringLiteral("WEBNET");
}
QString classOf(const QString &network)
{
    return network == QLatin1String("PAGENET")  ? QStringLiteral("PAGING")
           : network == QLatin1String("SMSNET") ? QStringLiteral("SMS")
                                                : QStringLiteral("HTTP");
}
QString portOf(const QString &network, int n)
{
    const QString letter = network == QLatin1String("PAGENET")  ? QStringLiteral("q")
                           : network == QLatin1String("SMSNET") ? QStringLiteral("r")
                                                                : QStringLiteral("w");
    return letter + QStringLiteral("%1").arg(n % kPortsPerClass, 2, 10, QLatin1Char('0'));
}

// Fills every entry: the states in turn, each message for a different user.
void fillQueue(ScenarioRig &r)
{
    static const char *const states[] = {"GROUPCHECK", "GETASSOCN", "GETPORT",  "OUTQ",
                                         "WAIT",       "UPDATE",    "WAITDONE", "DONE"};
    zax::EngineContext &engine = r.engine;
    const double now = engine.now();
    for (int n = 0; n <= engine.InputQ.QueueSize; ++n) {
        const int i = engine.InputQ.GetFreeQSlot();
        zax::QEntryType &e = engine.InputQ.entry(i);
        const int k = 1 + (n * 331) % kUsers;
        const QString state = QString::fromLatin1(states[n % 8]);
        const QString network = networkOf(k);
        e.QUe.MessId = 3000000 + n;
        e.QUe.Created = now - 5 * zax::oledate::kOneSecond;
        e.QUe.source = QStringLiteral("a01");
        e.QUe.Number = QStringLiteral("%1").arg(2000000 + k, 7, 10, QLatin1Char('0'));
        e.QUe.Message = QStringLiteral("Routine message %1").arg(n);
        e.QUe.ComChannel = QStringLiteral("NEWMESS");
        e.QControl = state;
        if (state == QLatin1String("GROUPCHECK") || state == QLatin1String("GETASSOCN"))
            continue; // port class "INPUTQ", network still to be found
        e.QUe.destination = network;
        e.PortClass = classOf(network);
        e.DStatus = QStringLiteral("PORTASSIG");
        if (state == QLatin1String("GETPORT"))
            continue;
        e.Port = portOf(network, n);
        e.NextAction = now + (n % 2 ? 5 : -1) * zax::oledate::kOneSecond; // half the WAITs resend
        e.RespDeadline = now + zax::oledate::kOneMinute;
        if (state == QLatin1String("UPDATE"))
            zax::AddStatus(engine, i, QStringLiteral("PETSTX"));
        if (state == QLatin1String("WAITDONE") || state == QLatin1String("DONE"))
            e.DStatus = QStringLiteral("PETACK");
    }
}

void routingPassFullQueue(benchmark::State &state)
{
    ScenarioRig r(TestEngine::Sqlite);
    scaleDatabase(r);
    fillQueue(r);
    const auto queued = std::make_unique<zax::InputQueue>(r.engine.InputQ);
    QMap<QString, int> statements;
    QMap<QString, qint64> spent;
    QElapsedTimer since;
    QString previous;
    qint64 passes = 0;
    // ZAX_BENCH_STATEMENTS set: each statement's count and time per pass (the time until
    // the next statement, so the engine's own work in between counts with it).
    const bool breakdown = qEnvironmentVariableIsSet("ZAX_BENCH_STATEMENTS");
    if (breakdown) {
        r.gateway.database().setStatementObserver([&](const QString &portable, const zax::SqlParams &) {
            if (!previous.isEmpty())
                spent[previous] += since.nsecsElapsed();
            ++statements[portable];
            previous = portable;
            since.start();
        });
        r.gateway.database().CloseSystemDatabase();
    }
    for (auto _ : state) {
        state.PauseTiming();
        r.engine.InputQ = *queued;
        r.db.sql().executeRaw(QStringLiteral("UPDATE ZAXClient SET CurrentNet = ''"));
        r.hub.sent.clear();
        while (r.log.pendingLines() > 0)
            r.log.FlushSystemLog();
        r.captured.lines.clear();
        state.ResumeTiming();
        previous.clear();
        zax::UpdateSwitch(r.engine);
        ++passes;
    }
    if (breakdown)
        for (auto it = statements.cbegin(); it != statements.cend(); ++it)
            fprintf(stderr, "%8.1f %8.2f ms  %s\n", double(it.value()) / double(passes),
                    double(spent.value(it.key())) / 1e6 / double(passes), qPrintable(it.key()));
    state.counters["live"] = double(queued->QueueSize + 1);
}
BENCHMARK(routingPassFullQueue)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the pass lets pending events run
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
