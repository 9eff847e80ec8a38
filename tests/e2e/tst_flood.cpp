// A hub that floods the switch with packets no reader takes: the switch stays responsive
// and goes on routing.
#include "tests/e2e/SwitchNetwork.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

constexpr int kInvalidPackets = 10000;
constexpr int kAnswerMs = 1000;
constexpr int kDeliveryMs = 30000;

// The packets the link's log lines say it dropped.
int droppedPackets(const QString &log)
{
    static const QRegularExpression one(QStringLiteral("RXD: Dropped a packet of \\d+ characters"));
    static const QRegularExpression more(QStringLiteral("RXD: Dropped (\\d+) more packets"));
    int dropped = int(log.count(one));
    for (auto m = more.globalMatch(log); m.hasNext();)
        dropped += m.next().captured(1).toInt();
    return dropped;
}

} // namespace

class TestSwitchFlood : public EngineTestCase {
    Q_OBJECT

private slots:
    // Bad checksums, packets cut in half and a run of lone Chr(1) from the hub: a request
    // at the answer port right after them is answered within a second, the messages before
    // and after the flood are delivered once each, and the log accounts for every dropped
    // packet in a few lines.
    void invalidPacketsFromTheHub()
    {
        SwitchNetwork net(engine);
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        QVERIFY(net.startOutputClient(QStringLiteral("m01"), {QStringLiteral("SMSACK")}));
        // The answer port connection is open before the flood: only the answer is timed.
        const QByteArray before = "RQST0412345678|Before the flood";
        QCOMPARE(net.answerPortRequest(before), "ACK|" + before);

        QVERIFY(net.floodFromHub(QStringLiteral("s01"), kInvalidPackets));
        const QByteArray after = "RQST0412345678|Right after the flood";
        QElapsedTimer answered;
        answered.start();
        const QByteArray reply = net.answerPortRequest(after, kAnswerMs);
        const qint64 answerMs = answered.elapsed();
        QCOMPARE(reply, "ACK|" + after);

        QVERIFY2(SwitchNetwork::waitUntil([&] { return net.archiveCount() >= 2; }, kDeliveryMs),
                 qPrintable(net.logText()));
        const QString faults = net.onceEachFaults(2);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        QVERIFY(net.hubMembers().contains(QStringLiteral("s01")));

        QCOMPARE(net.terminateSwitch(), 0);
        const QString log = net.logText();
        QCOMPARE(droppedPackets(log), kInvalidPackets);
        const int lines = int(log.count(QStringLiteral("RXD: Dropped")));
        QVERIFY2(lines <= 10, qPrintable(QStringLiteral("%1 log lines for the dropped packets").arg(lines)));
        qInfo("%d invalid packets: the answer port answered %lld ms after them; %d log lines tell of them",
              kInvalidPackets, answerMs, lines);
    }
};

ZAX_DB_TEST_MAIN(TestSwitchFlood)
#include "tst_flood.moc"
