#include "database/DatabaseGateway.h"
#include "tests/support/ScenarioRig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace zax;
using namespace zax::testsupport;

namespace {

const QString kSocketName = QStringLiteral(".s.PGSQL.5432");

// The switch's events, each timed: the queue timer's routing pass, the view timer's client
// grid refresh and arriving messages, on real timers for as long as `done` says.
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
        const auto timed = [this](const std::function<void()> &event) {
            QElapsedTimer t;
            t.start();
            event();
            longestMs = std::max(longestMs, t.elapsed());
            ++events;
        };
        connect(queue, 100, [&] { timed([&] { rig_.tick(); }); });
        connect(view, 500, [&] { timed([&] { rig_.gateway.clientState().UpdateClientAvailability(false); }); });
        connect(arrivals, 300, [&] {
            timed([&] {
                rig_.arrive(rig_.newMessage(++messId_, QStringLiteral("a01"), QStringLiteral("1234567"),
                                            QStringLiteral("Call base")));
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
    int events = 0;

private:
    static void connect(QTimer &timer, int ms, const std::function<void()> &handler)
    {
        QObject::connect(&timer, &QTimer::timeout, handler);
        timer.start(ms);
    }

    ScenarioRig &rig_;
    std::int32_t messId_ = 5000;
};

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

        // The server is back.
        silent.close();
        QFile::remove(socket);
        QVERIFY(QFile::link(realSocket, socket));
        QElapsedTimer back;
        back.start();
        QVERIFY(timed.runUntil([&] { return sys.DatabaseReady(); }, 5000));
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
};

ZAX_DB_TEST_MAIN(TestDbOutage)
#include "tst_dboutage.moc"
