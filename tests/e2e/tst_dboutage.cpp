// The PostgreSQL server goes away for a while as messages arrive: the real switch keeps
// running, reconnects, and loses and doubles nothing. The server is a cluster of the test's
// own, so that stopping it disturbs no other test; a server that falls silent is reached
// through a relay of the test's own.
#include "database/SqlAccess.h"
#include "platform/ZaxError.h"
#include "tests/e2e/SwitchNetwork.h"
#include "tests/support/TcpRelay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

constexpr int kOutageMs = 20000;
// Longer than one statement deadline, shorter than two.
constexpr int kSilenceMs = 14000;
constexpr int kDeliveryMs = 90000;
const QString kMobile = QStringLiteral("0412345678");

// A throwaway cluster made and removed with the project's script.
class OwnCluster {
public:
    OwnCluster()
    {
        connection_ = QString::fromLocal8Bit(script({QStringLiteral("start")})).trimmed();
        dir_ = connection_.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('='), 1);
        if (dir_.isEmpty())
            throw ZaxError(QStringLiteral("no cluster: ") + connection_);
    }
    ~OwnCluster() { script({QStringLiteral("stop"), dir_}); }
    OwnCluster(const OwnCluster &) = delete;
    OwnCluster &operator=(const OwnCluster &) = delete;

    QString connection() const { return connection_; }
    void halt() { script({QStringLiteral("halt"), dir_}); }
    void resume() { script({QStringLiteral("resume"), dir_}); }

private:
    static QByteArray script(QStringList args)
    {
        QProcess p;
        args.prepend(QStringLiteral(ZAX_PG_CLUSTER_SCRIPT));
        p.start(QStringLiteral("bash"), args);
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            throw ZaxError(QStringLiteral("pg-cluster.sh %1 failed: %2")
                               .arg(args.value(1), QString::fromLocal8Bit(p.readAllStandardError())));
        return p.readAllStandardOutput();
    }

    QString connection_;
    QString dir_;
};

// Once all `accepted` messages have reached the archive (or the wait for them is over), what
// breaks "each was archived and delivered once"; empty when nothing does.
QString settledFaults(SwitchNetwork &net, int accepted)
{
    if (!SwitchNetwork::waitUntil([&] { return net.archiveCount() >= accepted; }, kDeliveryMs))
        return QStringLiteral("%1 of %2 messages archived").arg(net.archiveCount()).arg(accepted);
    return net.onceEachFaults(accepted);
}

} // namespace

class TestDatabaseOutage : public EngineTestCase {
    Q_OBJECT

private slots:
    // Messages before the outage are delivered and archived; those accepted while the
    // server is down take identifiers of the switch's own range and are delivered; their
    // archive rows are written once the server is back, with those of the messages after it.
    void serverStoppedWhileMessagesFlow()
    {
        if (engine != TestEngine::PostgreSql)
            QSKIP("the outage of a database server of the test's own: PostgreSQL only");
        OwnCluster cluster;
        SwitchNetwork net(engine, cluster.connection());
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        QVERIFY(net.startOutputClient(QStringLiteral("m01"), {QStringLiteral("SMSACK")}));
        int accepted = 0;
        const auto inject = [&](const char *phase) {
            return net.inject(kMobile, QStringLiteral("%1 %2").arg(QLatin1String(phase)).arg(++accepted));
        };

        for (int k = 0; k < 3; ++k)
            QVERIFY(inject("before"));
        QVERIFY2(SwitchNetwork::waitUntil([&] { return net.archiveCount() == accepted; }, kDeliveryMs),
                 qPrintable(net.logText()));

        cluster.halt();
        QDeadlineTimer outage(kOutageMs);
        while (!outage.hasExpired()) {
            QVERIFY2(inject("during"), qPrintable(net.logText()));
            // Paced by a condition that must not come true: the switch stays up.
            QVERIFY2(!SwitchNetwork::waitUntil([&] { return net.switchProcess()->state() != QProcess::Running; },
                                               int(std::min<qint64>(2000, outage.remainingTime()))),
                     qPrintable(net.switchOutput()));
        }
        cluster.resume();
        net.db().reconnect();
        for (int k = 0; k < 3; ++k)
            QVERIFY(inject("after"));

        const QString faults = settledFaults(net, accepted);
        QVERIFY2(faults.isEmpty(), qPrintable(faults + QLatin1Char('\n') + net.logText()));
        QVERIFY(net.switchProcess()->state() == QProcess::Running);
    }

    // The server falls silent on the switch's open connection while messages flow (a relay
    // between them stops forwarding): the switch is held up once, for one statement deadline
    // at most, and every message it accepted is archived and delivered once.
    void serverFallsSilentBehindARelay()
    {
        if (engine != TestEngine::PostgreSql)
            QSKIP("a database server behind a relay: PostgreSQL only");
        SwitchNetwork net(engine);
        TcpRelay relay(QDir(net.db().dataSource()).filePath(QStringLiteral(".s.PGSQL.5432")));
        net.setSetting(QStringLiteral("Database/DataSource"), relay.host());
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        QVERIFY(net.startOutputClient(QStringLiteral("m01"), {QStringLiteral("SMSACK")}));
        QVERIFY(relay.accepted() > 0);
        int accepted = 0;
        QList<qint64> slowMs; // answers that took longer than the switch's events ever should
        const auto inject = [&](const char *phase) {
            QElapsedTimer t;
            t.start();
            const bool ok = net.inject(kMobile, QStringLiteral("%1 %2").arg(QLatin1String(phase)).arg(++accepted));
            if (t.elapsed() > 2000)
                slowMs.append(t.elapsed());
            return ok;
        };

        for (int k = 0; k < 3; ++k)
            QVERIFY(inject("before"));
        QVERIFY2(SwitchNetwork::waitUntil([&] { return net.archiveCount() == accepted; }, kDeliveryMs),
                 qPrintable(net.logText()));

        relay.freezeFor(std::chrono::milliseconds(kSilenceMs));
        while (relay.frozen()) {
            QVERIFY2(inject("during"), qPrintable(net.logText()));
            // Paced by a condition that must not come true: the switch stays up.
            QVERIFY2(!SwitchNetwork::waitUntil([&] { return net.switchProcess()->state() != QProcess::Running; }, 1000),
                     qPrintable(net.switchOutput()));
        }
        for (int k = 0; k < 3; ++k)
            QVERIFY(inject("after"));

        const QString faults = settledFaults(net, accepted);
        QVERIFY2(faults.isEmpty(), qPrintable(faults + QLatin1Char('\n') + net.logText()));
        QCOMPARE(net.logText().count(SqlConnection::deadlineDescription()), 1);
        for (const qint64 ms : slowMs)
            qInfo("%d messages; an answer took %lld ms", accepted, ms);
        QCOMPARE(slowMs.size(), 1);
        QVERIFY2(slowMs.first() <= SqlDialect::kStatementTimeoutSeconds * 1000 + 2000,
                 qPrintable(QStringLiteral("%1 ms").arg(slowMs.first())));
    }
};

ZAX_DB_TEST_MAIN(TestDatabaseOutage)
#include "tst_dboutage.moc"
