#include "database/DatabaseGateway.h"
#include "tests/support/ScenarioRig.h"
#include "tests/support/TcpRelay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>

using namespace zax;
using namespace zax::testsupport;

namespace {

const QString kSocketName = QStringLiteral(".s.PGSQL.5432");

// An event that waits longer than this has waited for the database.
constexpr qint64 kSlowEventMs = 1000;

// The switch's events, each timed: the queue timer's routing pass, the view timer's client
// grid refresh and arriving messages (while `arriving`), on real timers for as long as `done`
// says.
class TimedSwitch {
public:
    explicit TimedSwitch(ScenarioRig &rig) : rig_(rig) {}

    // Runs the events until `done()` or `deadlineMs`; true when done() was met.
    bool runUntil(const std::function<bool()> &done, int deadlineMs)
    {
        QEventLoop loop;
        QTimer queue;
        QTimer view;
        QTimer arrivals;
        QTimer watch;
        QTimer deadline;
        bool met = false;
        const auto timed = [this](const char *name, const std::function<void()> &event) {
            QElapsedTimer t;
            t.start();
            event();
            const qint64 ms = t.elapsed();
            longestMs = std::max(longestMs, ms);
            if (ms > kSlowEventMs) {
                slowMs.append(ms);
                slowEvents.append(QStringLiteral("%1 %2 ms").arg(QLatin1String(name)).arg(ms));
            }
            ++events;
        };
        connect(queue, 100, [&] { timed("routing pass", [&] { rig_.tick(); }); });
        connect(view, 500,
                [&] { timed("client grid", [&] { rig_.gateway.clientState().UpdateClientAvailability(false); }); });
        connect(arrivals, 300, [&] {
            if (!arriving)
                return;
            timed("arrival", [&] {
                arrived.append(++messId_);
                rig_.arrive(rig_.newMessage(messId_, QStringLiteral("a01"), number, QStringLiteral("Call base")));
            });
        });
        connect(watch, 20, [&] {
            if (done && done()) {
                met = true;
                loop.quit();
            }
        });
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(deadlineMs);
        loop.exec();
        return met;
    }

    qint64 longestMs = 0;
    QList<qint64> slowMs;   // the events longer than kSlowEventMs
    QStringList slowEvents; // the same, named: "routing pass 1234 ms"
    int events = 0;
    bool arriving = true;
    QString number = QStringLiteral("1234567"); // where the messages go
    QList<std::int32_t> arrived;                // the identifiers of the messages that arrived

private:
    static void connect(QTimer &timer, int ms, const std::function<void()> &handler)
    {
        QObject::connect(&timer, &QTimer::timeout, handler);
        timer.start(ms);
    }

    ScenarioRig &rig_;
    std::int32_t messId_ = 5000;
};

// The newest lines of the switch log, to show why a reconnection did not come.
QString lastLines(ScenarioRig &rig)
{
    const QStringList lines = rig.logTexts();
    return lines.sliced(std::max<qsizetype>(0, lines.size() - 6)).join(QLatin1Char('\n'));
}

} // namespace

class TestDbOutage : public EngineTestCase {
    Q_OBJECT
private Q_SLOTS:
    // A server that takes connections and never answers: no event of the switch waits for
    // it, and the switch is back within 3 s of the real server's return.
    void hungServerStallsNoEvent()
    {
        if (engine != TestEngine::PostgreSql)
            QSKIP("needs a database server");
        ScenarioRig r(engine);
        SystemDatabase &sys = r.gateway.database();
        // The switch reaches the server through a socket directory of the test's own, so
        // the test can put a silent socket in the server's place.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString socket = dir.filePath(kSocketName);
        const QString realSocket = QDir(r.db.dataSource()).filePath(kSocketName);
        QVERIFY(QFile::link(realSocket, socket));
        {
            QSettings ini(r.db.iniPath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/DataSource"), dir.path());
        }
        r.settings = SettingsFile(r.db.iniPath());
        sys.CloseSystemDatabase();
        QVERIFY(sys.OpenSystemDatabase());

        // The server hangs: a listening socket that never answers, and the switch's
        // connection is gone.
        QVERIFY(QFile::remove(socket));
        QLocalServer silent;
        QVERIFY(silent.listen(socket));
        r.db.sql().query(QStringLiteral("SELECT pg_terminate_backend(pid) AS t FROM pg_stat_activity WHERE "
                                        "application_name = 'ZAX-SWITCH' AND datname = current_database() AND pid "
                                        "<> pg_backend_pid()"));
        TimedSwitch timed(r);
        // Long enough for two probes to run into their 3 s connect time-out.
        QVERIFY(!timed.runUntil({}, 7000));
        QVERIFY2(timed.longestMs <= 500, qPrintable(QStringLiteral("%1 ms").arg(timed.longestMs)));
        QVERIFY(timed.events > 30);
        QVERIFY(!sys.DatabaseReady());
        QVERIFY(!r.logTexts().filter(QStringLiteral("Fatal Error has occured opening database.\r")).isEmpty());

        // The server is back. A restarted server keeps none of the hung one's connections:
        // the probe's pending one is dropped, not left to run out its connect time-out.
        while (silent.hasPendingConnections())
            silent.nextPendingConnection()->abort();
        silent.close();
        QFile::remove(socket);
        QVERIFY(QFile::link(realSocket, socket));
        QElapsedTimer back;
        back.start();
        QVERIFY2(timed.runUntil([&] { return sys.DatabaseReady(); }, 5000), qPrintable(lastLines(r)));
        const qint64 reconnectMs = back.elapsed();
        qInfo("longest event %lld ms over %d events; reconnected %lld ms after the server came back", timed.longestMs,
              timed.events, reconnectMs);
        QVERIFY2(reconnectMs <= 3000, qPrintable(QStringLiteral("%1 ms").arg(reconnectMs)));
        QVERIFY2(timed.longestMs <= 500, qPrintable(QStringLiteral("%1 ms").arg(timed.longestMs)));

        // And the routing goes on.
        const qsizetype before = r.archiveRows();
        r.arrive(r.newMessage(4900, QStringLiteral("a01"), QStringLiteral("5550000"), QStringLiteral("Hello?")));
        r.tick(2);
        QCOMPARE(r.archiveRows(), before + 1);
    }

    // The server falls silent on the open connection in the middle of the traffic (a relay
    // between them stops forwarding): the one event that meets it waits one statement
    // deadline, no other event waits while the outage lasts, and afterwards every message
    // that arrived is archived exactly once.
    void silentServerCostsOneDeadline()
    {
        if (engine != TestEngine::PostgreSql)
            QSKIP("needs a database server");
        ScenarioRig r(engine);
        SystemDatabase &sys = r.gateway.database();
        TcpRelay relay(QDir(r.db.dataSource()).filePath(kSocketName));
        {
            QSettings ini(r.db.iniPath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/DataSource"), relay.host());
        }
        r.settings = SettingsFile(r.db.iniPath());
        sys.CloseSystemDatabase();
        QVERIFY(sys.OpenSystemDatabase());
        QCOMPARE(relay.accepted(), 1);

        TimedSwitch timed(r);
        timed.number = QStringLiteral("5550000"); // no such user: each is archived at once
        QVERIFY(!timed.runUntil({}, 1500));
        QVERIFY2(timed.slowMs.isEmpty(), qPrintable(timed.slowEvents.join(QStringLiteral(", "))));
        QVERIFY(r.archiveRows() > 0); // the traffic reaches the server
        // Longer than one deadline and shorter than two: a second wait would show.
        constexpr int kOutageMs = 13000;
        const qint64 deadlineMs = SqlDialect::kStatementTimeoutSeconds * 1000;
        relay.freezeFor(std::chrono::milliseconds(kOutageMs));
        QVERIFY(timed.runUntil([&] { return !relay.frozen(); }, kOutageMs + 2000));
        QVERIFY2(timed.runUntil([&] { return sys.DatabaseReady(); }, 5000), qPrintable(lastLines(r)));
        qInfo("events longer than %lld ms: %s", kSlowEventMs, qPrintable(timed.slowEvents.join(QStringLiteral(", "))));
        QVERIFY2(timed.slowMs.size() == 1, qPrintable(timed.slowEvents.join(QStringLiteral(", "))));
        QVERIFY2(timed.slowMs.first() >= deadlineMs - 10 && timed.slowMs.first() <= deadlineMs + 1000,
                 qPrintable(QStringLiteral("%1 ms").arg(timed.slowMs.first())));
        QCOMPARE(r.logTexts().filter(SqlConnection::deadlineDescription()).size(), 1);

        timed.arriving = false;
        const auto anyLive = [&] {
            return std::any_of(timed.arrived.cbegin(), timed.arrived.cend(),
                               [&](std::int32_t id) { return r.entryOf(id) >= 0; });
        };
        QVERIFY(timed.runUntil([&] { return !anyLive(); }, 20000));
        std::map<std::int32_t, int> archived;
        const QString query = QStringLiteral("SELECT MessID, COUNT(*) AS n FROM ZAXMessages GROUP BY MessID");
        for (RowSet rs = r.db.sql().query(query); !rs.atEnd(); rs.moveNext())
            archived[rs.int32(QStringLiteral("MessID"))] = rs.int32(QStringLiteral("n"));
        for (const std::int32_t id : timed.arrived) {
            QVERIFY2(archived[id] == 1,
                     qPrintable(QStringLiteral("message %1 archived %2 times").arg(id).arg(archived[id])));
            archived.erase(id);
        }
        // The error group's messages the switch made of them are archived at most once too.
        for (const auto &[id, n] : archived)
            QVERIFY2(n == 1, qPrintable(QStringLiteral("message %1 archived %2 times").arg(id).arg(n)));
    }
};

ZAX_DB_TEST_MAIN(TestDbOutage)
#include "tst_dboutage.moc"
