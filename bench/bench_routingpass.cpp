// Cost of one routing pass over a full input queue (302 live entries in every state the
// pass handles), with the demonstration network scaled to 100,000 users and 300 ports, on
// SQLite and, when ZAX_TEST_PG names a server, on PostgreSQL. The queue tick is one second;
// a pass should stay well below it. Each row also shows the SQL statements a pass runs.
// wholePathFullQueue is the whole tick with the log's outputs attached (the pass and the
// flush of what it logged); windowTickFullQueue is the queue tick of the main window's
// logic with the real main window (offscreen, shown) as the engine's view, the queue view
// listing 25 messages, and the log's outputs attached as the program attaches them (the
// operator list is the window's; the database log writes while the window's Error Logging
// box is ticked, with ZAX_BENCH_ERROR_LOGGING=1): "after_tick_cpu_ms" is what the event
// loop then spends before the next tick (the window's repaint). logOutput shows how many lines a tick each output can
// take.
//
//   bench_routingpass [--benchmark_min_time=<s>] [google benchmark flags]
//   ZAX_BENCH_STATEMENTS=1: each statement's count and time per pass on standard error
//   ZAX_BENCH_ERROR_LOGGING=1: the window rows with the Error Logging box ticked
#include "console/GatewayConsoleDatabase.h"
#include "console/SwitchConsole.h"
#include "console/SwitchLifecycle.h"
#include "console/frmSwitch.h"
#include "engine/QueueViewRefresh.h"
#include "engine/RoutingPass.h"
#include "engine/StatusRing.h"
#include "log/LogOutputs.h"
#include "platform/OleDate.h"
#include "tests/support/ScenarioRig.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using zax::testsupport::ScenarioRig;
using zax::testsupport::TestEngine;

constexpr int kUsers = 100000;
constexpr int kPortsPerClass = 100;
constexpr double kDefaultMinTime = 3.0; // seconds, unless --benchmark_min_time says otherwise
constexpr int kWindowTicks = 40;

// A two-digit number as text, in SQL both engines take.
QString twoDigits(const QString &column)
{
    return QStringLiteral("CASE WHEN %1 < 10 THEN '0' ELSE '' END || CAST(%1 AS VARCHAR(3))").arg(column);
}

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
        sql.executeRaw(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                                      "INSERT INTO ZAXClient (Device, Enable, State, Available, Watchdog, WPeriod, "
                                      "Activity, APeriod, LastBackUp, BackUpPeriod, CurrentNet, PortClass, PortType, "
                                      "Destination) SELECT '%2' || %3, '1', '1', '1', '2026-01-01 00:00:00.000', 60, "
                                      "'2026-01-01 00:00:00.000', 3600, '2026-01-01 00:00:00.000', 24, '', '%4', '%4', "
                                      "'%5' FROM n")
                           .arg(kPortsPerClass - 1)
                           .arg(QLatin1String(c.letter), twoDigits(QStringLiteral("k")), QLatin1String(c.portClass),
                                QLatin1String(c.destination)));
    sql.executeRaw(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                                  "INSERT INTO ZAXUser (PagerID, Network, Priority, Protocol, Ptype, Region) "
                                  "SELECT CAST(2000000 + k AS VARCHAR(10)), CASE WHEN k % 10 < 5 THEN 'PAGENET' "
                                  "WHEN k % 10 < 8 THEN 'SMSNET' ELSE 'WEBNET' END, 1, 'PET', 'ALPHA', 'NORTH' FROM n")
                       .arg(kUsers));
    sql.executeRaw(QStringLiteral("ANALYZE"));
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

// The switch log's own outputs, written to only while a benchmark of the whole path runs.
class AttachedOutputs final : public zax::LogOutput {
public:
    void writeLine(const QString &id, const QString &text) override
    {
        if (!on)
            return;
        for (zax::LogOutput *output : outputs)
            output->writeLine(id, text);
        ++written;
    }
    void beginLines() override
    {
        if (on)
            for (zax::LogOutput *output : outputs)
                output->beginLines();
    }
    void endLines() override
    {
        if (on)
            for (zax::LogOutput *output : outputs)
                output->endLines();
    }
    std::vector<zax::LogOutput *> outputs; // database, list, file: the switch's order
    bool on = false;
    qint64 written = 0;
};

// The scaled database with its full queue, built once per engine for the whole run, and
// the statements its gateway runs.
class PassRig {
public:
    explicit PassRig(TestEngine engine, zax::frmSwitch *window = nullptr) : rig(engine, window, window)
    {
        rig.log.addOutput(&attached);
        rig.view.keepHistory = false;
        scaleDatabase(rig);
        fillQueue(rig);
        queued = std::make_unique<zax::InputQueue>(rig.engine.InputQ);
        rig.gateway.database().setStatementObserver([this](const QString &portable, const zax::SqlParams &) {
            ++statements;
            if (!breakdown)
                return;
            if (!previous.isEmpty())
                spent[previous] += since.nsecsElapsed();
            ++perStatement[portable];
            previous = portable;
            since.start();
        });
        rig.gateway.database().CloseSystemDatabase(); // the observer sees connections made from now on
    }

    // The queue, the client table and the archive as they were before the first pass.
    void reset()
    {
        attached.on = false;
        rig.engine.InputQ = *queued;
        rig.db.sql().executeRaw(QStringLiteral("UPDATE ZAXClient SET CurrentNet = ''"));
        rig.db.sql().executeRaw(QStringLiteral("DELETE FROM ZAXMessages"));
        rig.hub.sent.clear();
        while (rig.log.pendingLines() > 0)
            rig.log.FlushSystemLog();
        rig.captured.lines.clear();
    }

    // One pass, its statements counted.
    void pass()
    {
        previous.clear();
        zax::UpdateSwitch(rig.engine);
        ++passes;
    }

    void report(benchmark::State &state, qint64 statementsBefore, qint64 passesBefore)
    {
        const qint64 n = passes - passesBefore;
        if (n > 0)
            state.counters["statements"] = double(statements - statementsBefore) / double(n);
        state.counters["live"] = double(queued->QueueSize + 1);
    }

    void printBreakdown() const
    {
        if (!breakdown || passes == 0)
            return;
        for (auto it = perStatement.cbegin(); it != perStatement.cend(); ++it)
            fprintf(stderr, "%8.1f %8.2f ms  %s\n", double(it.value()) / double(passes),
                    double(spent.value(it.key())) / 1e6 / double(passes), qPrintable(it.key()));
    }

    ScenarioRig rig;
    AttachedOutputs attached;
    std::unique_ptr<zax::InputQueue> queued;
    qint64 statements = 0;
    qint64 passes = 0;

private:
    const bool breakdown = qEnvironmentVariableIsSet("ZAX_BENCH_STATEMENTS");
    QMap<QString, int> perStatement;
    QMap<QString, qint64> spent;
    QElapsedTimer since;
    QString previous;
};

// The rigs of the run, owned by main() so that their databases close before QtSql goes.
class Rigs {
public:
    PassRig &of(TestEngine engine)
    {
        auto &rig = rigs_[engine];
        if (!rig)
            rig = std::make_unique<PassRig>(engine);
        return *rig;
    }
    void printBreakdowns() const
    {
        if (!qEnvironmentVariableIsSet("ZAX_BENCH_STATEMENTS"))
            return;
        for (const auto &[engine, rig] : rigs_) {
            fprintf(stderr, "statements per pass on %s:\n", qPrintable(zax::testsupport::engineName(engine)));
            rig->printBreakdown();
        }
    }

private:
    std::map<TestEngine, std::unique_ptr<PassRig>> rigs_;
};

void routingPassFullQueue(benchmark::State &state, Rigs &rigs, TestEngine engine)
{
    PassRig &p = rigs.of(engine);
    const qint64 statements = p.statements;
    const qint64 passes = p.passes;
    for (auto _ : state) {
        state.PauseTiming();
        p.reset(); // on the test's own connection: its statements are not counted
        state.ResumeTiming();
        p.pass();
    }
    p.report(state, statements, passes);
}

// A log file as the switch writes it: opened, appended to and closed for every line.
class AppendPerLineFile final : public zax::LineFile {
public:
    bool AddLog(const QString &line) override
    {
        QFile file(path_);
        return file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) &&
               file.write(line.toLocal8Bit() + '\n') >= 0;
    }

private:
    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("system_log_s01.txt"));
};

// One typical line written to one output: "lines_a_tick" is how many a one-second tick
// could write to it alone.
void logOutputLines(benchmark::State &state, zax::LogOutput &output)
{
    const QString id = QStringLiteral("3000005");
    const QString text = QStringLiteral(" CIS: Message sent to client. [q05]  Attempts [1]");
    for (auto _ : state)
        output.writeLine(id, text);
    state.counters["lines_a_tick"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The three outputs of the switch log, the database log on each engine's rig.
class LogOutputs {
public:
    explicit LogOutputs(Rigs &rigs) : rigs_(rigs) {}
    zax::LogOutput &file() { return appLog_; }
    zax::LogOutput &list() { return list_; }
    zax::LogOutput &database(TestEngine engine)
    {
        auto &out = databases_[engine];
        if (!out) {
            out = std::make_unique<zax::DbLogOutput>(rigs_.of(engine).rig.gateway.logWriter());
            out->setErrorLogging(true);
            out->setOwnDeviceId(QStringLiteral("s01"));
        }
        return *out;
    }

private:
    Rigs &rigs_;
    zax::SystemClock clock_;
    AppendPerLineFile appFile_;
    zax::AppLogOutput appLog_{clock_, zax::RegionalFormats(), appFile_};
    zax::OperatorLogList list_{clock_};
    std::map<TestEngine, std::unique_ptr<zax::DbLogOutput>> databases_;
};

// One queue tick of a full queue with the log's outputs attached: the pass, then the flush
// of what it logged (the file written a line at a time, the list, the database log).
void wholePathFullQueue(benchmark::State &state, Rigs &rigs, LogOutputs &outputs, TestEngine engine)
{
    PassRig &p = rigs.of(engine);
    p.attached.outputs = {&outputs.database(engine), &outputs.list(), &outputs.file()};
    const qint64 statements = p.statements;
    const qint64 passes = p.passes;
    const qint64 written = p.attached.written;
    qint64 left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.reset();
        p.attached.on = true;
        state.ResumeTiming();
        p.pass();
        p.rig.log.FlushSystemLog();
        state.PauseTiming();
        left += p.rig.log.pendingLines();
        state.ResumeTiming();
    }
    p.attached.on = false;
    p.report(state, statements, passes);
    if (state.iterations() > 0) {
        state.counters["lines_written"] = double(p.attached.written - written) / double(state.iterations());
        state.counters["lines_left"] = double(left) / double(state.iterations());
    }
}

// What the main window's logic reaches beyond the queue tick, standing still: the hub link
// is up, no watchdog or backup is due, no receipt sender or other window runs.
class StillNeighbours final : public zax::HubWindow,
                              public zax::SwitchServices,
                              public zax::ReceiptConsole,
                              public zax::SideWindows {
public:
    bool Connected() const override { return true; }
    void load() override {}
    bool isLoaded() const override { return true; }
    void unload() override {}
    void show() override {}
    void AddToOutputList(const QString &) override {}
    QString labRecordsProcessed(int) const override { return QStringLiteral("0"); }
    void setLabRecordsProcessed(int, const QString &) override {}

    std::int16_t InitialiseVariables() override { return 0; }
    bool CheckApplWDog() override { return false; }
    void TimeForBackup() override {}
    void CheckXmlLogBackup() override {}

    void InitXMLAckArray() override {}
    void loadSender() override {}
    void stopSender() override {}
    void unloadSender() override {}
    std::int16_t CountXMLAcks() const override { return 0; }
    void AddXMLStatus(const QString &) override {}
    QString XMLStatusText() const override { return {}; }

    void unloadAnswerPort() override {}
    void showQueueLog() override {}
    void unloadQueueLog() override {}
};

// The engine's own queue view, as the program plugs it into the main window's logic.
class EngineQueueView final : public zax::QueueViewRoutines {
public:
    explicit EngineQueueView(zax::EngineContext &engine) : engine_(engine) {}
    void AddActivityEntry(int index) override { zax::AddActivityEntry(engine_, index); }
    void FillActivityList() override { zax::FillActivityList(engine_); }
    void RefreshQueueView() override { zax::RefreshQueueView(engine_); }
    void LayoutQueueView() override { zax::LayoutQueueView(engine_); }

private:
    zax::EngineContext &engine_;
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Lets the event loop run for `ms` as it does between two ticks; the CPU time it spent.
double settle(int ms)
{
    const double before = threadCpuMs();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return threadCpuMs() - before;
}

// The real main window, shown offscreen, as the view of a full-queue rig's engine and the
// display of its database hits, with the main window's logic over them as the program
// wires it. Only the queue tick runs: the window's own timers are stopped.
class WindowRig {
public:
    explicit WindowRig(TestEngine engine)
        : pass(engine, &window), queueView(pass.rig.engine),
          consoleDb(pass.rig.gateway.database(), pass.rig.gateway.systemValues()), parts{pass.rig.engine, consoleDb,
                                                                                         still,           still,
                                                                                         still,           queueView,
                                                                                         still,           window},
          console(parts), lifecycle(parts, console, prompt, lockDir.filePath(QStringLiteral("zax.lock")), nullptr,
                                    [](const QString &) {}),
          dbLog(pass.rig.gateway.logWriter())
    {
        // The database log writes while the window's Error Logging box is ticked, as in the
        // program; the box starts unticked unless ZAX_BENCH_ERROR_LOGGING is set.
        dbLog.setOwnDeviceId(QStringLiteral("s01"));
        QObject::connect(&window, &zax::frmSwitch::errorLoggingChanged, [this](bool on) { dbLog.setErrorLogging(on); });
        if (qEnvironmentVariableIsSet("ZAX_BENCH_ERROR_LOGGING"))
            window.findChild<QCheckBox *>(QStringLiteral("cbxErrorLogging"))->setChecked(true);
        window.attach(console, lifecycle, pass.rig.log);
        stopTimers();
        window.show();
        QElapsedTimer shown;
        shown.start();
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && shown.elapsed() < 5000)
            settle(10);
        settle(200);
    }

    // The queue as before the first tick, its first 25 messages listed in the queue view.
    void reset()
    {
        pass.reset();
        pass.rig.engine.ActivityList = zax::ActivityListType();
        zax::FillActivityList(pass.rig.engine);
        stopTimers();
    }

    void stopTimers()
    {
        for (const char *name : {"tmrQUE", "tmrQueView", "tmrSystem"})
            if (auto *t = window.findChild<QTimer *>(QLatin1String(name)))
                t->stop();
    }

    zax::SystemClock clock;
    zax::OperatorLogList logList{clock};
    zax::frmSwitch window{logList};
    PassRig pass;
    StillNeighbours still;
    EngineQueueView queueView;
    zax::GatewayConsoleDatabase consoleDb;
    zax::ConsoleParts parts;
    zax::SwitchConsole console;
    zax::ScriptedPrompt prompt;
    QTemporaryDir lockDir;
    zax::SwitchLifecycle lifecycle;
    zax::DbLogOutput dbLog;
};

// One queue tick of a full queue on the real main window, the log's outputs attached.
void windowTickFullQueue(benchmark::State &state, std::map<TestEngine, std::unique_ptr<WindowRig>> &windows,
                         LogOutputs &outputs, TestEngine engine)
{
    auto &w = windows[engine];
    if (!w)
        w = std::make_unique<WindowRig>(engine);
    PassRig &p = w->pass;
    p.attached.outputs = {&w->dbLog, &w->logList, &outputs.file()};
    const qint64 statements = p.statements;
    const qint64 passes = p.passes;
    const qint64 written = p.attached.written;
    double afterTick = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        w->reset();
        settle(5);
        p.attached.on = true;
        state.ResumeTiming();
        w->console.tmrQUE_Timer();
        state.PauseTiming();
        ++p.passes;
        p.attached.on = false;
        w->stopTimers();
        afterTick += settle(2 * zax::frmSwitch::kRepaintHoldMs);
        state.ResumeTiming();
    }
    p.report(state, statements, passes);
    if (state.iterations() > 0) {
        state.counters["lines_written"] = double(p.attached.written - written) / double(state.iterations());
        state.counters["after_tick_cpu_ms"] = afterTick / double(state.iterations());
    }
}

bool minTimeGiven(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the pass lets pending events run; the window rows show the window
    const bool minTime = minTimeGiven(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Rigs rigs;
    LogOutputs outputs(rigs);
    for (const TestEngine engine : zax::testsupport::testEngines()) {
        const std::string name = "routingPassFullQueue/" + zax::testsupport::engineName(engine).toStdString();
        auto *b =
            benchmark::RegisterBenchmark(
                name.c_str(), [&rigs, engine](benchmark::State &state) { routingPassFullQueue(state, rigs, engine); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        if (!minTime)
            b->MinTime(kDefaultMinTime);
    }
    for (const TestEngine engine : zax::testsupport::testEngines()) {
        const std::string name = "wholePathFullQueue/" + zax::testsupport::engineName(engine).toStdString();
        auto *b = benchmark::RegisterBenchmark(name.c_str(),
                                               [&rigs, &outputs, engine](benchmark::State &state) {
                                                   wholePathFullQueue(state, rigs, outputs, engine);
                                               })
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        if (!minTime)
            b->MinTime(kDefaultMinTime);
    }
    std::map<TestEngine, std::unique_ptr<WindowRig>> windows; // made when their row runs
    for (const TestEngine engine : zax::testsupport::testEngines()) {
        const std::string name = "windowTickFullQueue/" + zax::testsupport::engineName(engine).toStdString();
        // Each tick is followed by the event loop's own time until the window has repainted:
        // a fixed count of ticks keeps the row's run short.
        benchmark::RegisterBenchmark(name.c_str(),
                                     [&windows, &outputs, engine](benchmark::State &state) {
                                         windowTickFullQueue(state, windows, outputs, engine);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(kWindowTicks);
    }
    // Outputs are made when their row runs, so that a filtered run builds no database it skips.
    const auto logBenchmark = [](const std::string &name, std::function<zax::LogOutput &()> output) {
        benchmark::RegisterBenchmark(("logOutput/" + name).c_str(), [output](benchmark::State &state) {
            logOutputLines(state, output());
        })->UseRealTime();
    };
    logBenchmark("file", [&]() -> zax::LogOutput & { return outputs.file(); });
    logBenchmark("list", [&]() -> zax::LogOutput & { return outputs.list(); });
    for (const TestEngine engine : zax::testsupport::testEngines())
        logBenchmark("database/" + zax::testsupport::engineName(engine).toStdString(),
                     [&outputs, engine]() -> zax::LogOutput & { return outputs.database(engine); });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rigs.printBreakdowns();
    return 0;
}
