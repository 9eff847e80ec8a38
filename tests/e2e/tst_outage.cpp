// The hub goes away for a while as messages arrive: the real switch reconnects by itself,
// and every message it accepted is delivered once and archived once.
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

} // namespace

class TestHubOutage : public EngineTestCase {
    Q_OBJECT

private slots:
    // Messages before the outage are delivered; those accepted while the hub is down wait
    // in the queue; once the hub is back on its port the switch logs in again, the SMS
    // client comes back (a stand-in client ends with its hub) and they are delivered with
    // those that follow. The hub is stopped between deliveries: a report lost on the wire
    // would rightly bring the message again.
    void hubStoppedWhileMessagesFlow()
    {
        SwitchNetwork net(engine);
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

        const int port = net.hubPort();
        net.stopHub();
        QDeadlineTimer outage(kOutageMs);
        while (!outage.hasExpired()) {
            QVERIFY(inject("during"));
            // Paced by a condition that must not come true: the switch stays up.
            QVERIFY2(!SwitchNetwork::waitUntil([&] { return net.switchProcess()->state() != QProcess::Running; },
                                               int(std::min<qint64>(2000, outage.remainingTime()))),
                     qPrintable(net.switchOutput()));
        }

        QVERIFY(net.startHub(port));
        QVERIFY2(net.waitForMember(QStringLiteral("s01"), 60000), qPrintable(net.logText()));
        QVERIFY(net.startOutputClient(QStringLiteral("m01"), {QStringLiteral("SMSACK")}));
        for (int k = 0; k < 3; ++k)
            QVERIFY(inject("after"));

        QVERIFY2(SwitchNetwork::waitUntil([&] { return net.archiveCount() >= accepted; }, kDeliveryMs),
                 qPrintable(net.logText()));
        const QString faults = net.onceEachFaults(accepted);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
};

ZAX_DB_TEST_MAIN(TestHubOutage)
#include "tst_outage.moc"
