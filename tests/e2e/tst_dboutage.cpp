// The PostgreSQL server goes away for a while as messages arrive: the real switch keeps
// running, reconnects, and loses and doubles nothing. The server is a cluster of the test's
// own, so that stopping it disturbs no other test.
#include "platform/ZaxError.h"
#include "tests/e2e/SwitchNetwork.h"

#include <QDeadlineTimer>
#include <QTest>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

constexpr int kOutageMs = 20000;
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

        QVERIFY2(SwitchNetwork::waitUntil([&] { return net.archiveCount() >= accepted; }, kDeliveryMs),
                 qPrintable(net.logText()));
        const QString faults = net.onceEachFaults(accepted);
        QVERIFY2(faults.isEmpty(), qPrintable(faults + QLatin1Char('\n') + net.logText()));
        QVERIFY(net.switchProcess()->state() == QProcess::Running);
    }
};

ZAX_DB_TEST_MAIN(TestDatabaseOutage)
#include "tst_dboutage.moc"
