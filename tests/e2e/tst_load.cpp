// A thousand messages through the real switch: every one archived once, spread evenly over
// the three ports of the SMS class. The test reports how long it took, how many routing
// passes a message waited for its first packet and the switch's memory before and after.
#include "tests/e2e/SwitchNetwork.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTime>

#include <algorithm>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

constexpr int kMessages = 1000;
constexpr int kDrainMs = 150000;
const QStringList kPorts{QStringLiteral("m01"), QStringLiteral("m02"), QStringLiteral("m03")};

// The routing passes each message took from its arrival to its first packet, sorted, as
// the switch log tells. Log lines are stamped when the queue tick writes them, right after
// that tick's pass, one tick a second: the arrival line carries the first pass that saw the
// message, the first-packet line the pass that sent it.
QList<int> passesToFirstPacket(const QString &log)
{
    // "<date> hh:mm:ss<TAB><MessId, 10 digits> <text>"
    static const QRegularExpression line(QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d)\\t(\\d{10}) (.*)"));
    QMap<QString, int> arrived;
    QList<int> waits;
    for (auto m = line.globalMatch(log); m.hasNext();) {
        const QRegularExpressionMatch hit = m.next();
        const int at = hit.captured(1).toInt() * 3600 + hit.captured(2).toInt() * 60 + hit.captured(3).toInt();
        const QString id = hit.captured(4);
        const QString text = hit.captured(5);
        if (text.startsWith(QLatin1String("SMSD: Adding new mess"))) {
            arrived.insert(id, at);
        } else if (text.startsWith(QLatin1String(" CIS: Message sent to client.")) && arrived.contains(id)) {
            waits << (at - arrived.take(id) + 86400) % 86400 + 1;
        }
    }
    std::sort(waits.begin(), waits.end());
    return waits;
}

} // namespace

class TestSwitchLoad : public EngineTestCase {
    Q_OBJECT

private slots:
    void thousandAnswerPortMessages()
    {
        SwitchNetwork net(engine);
        // A dedicated class offers all its free ports (a shared one only the port already
        // serving the network), so the least used port takes each message.
        net.db().sql().execute(QStringLiteral("UPDATE ZAXClient SET Destination = 'DEDICATED' WHERE Device = 'm01'"));
        for (const QString &port : kPorts.mid(1))
            net.db().sql().execute(
                QStringLiteral("INSERT INTO ZAXClient (Device, Enable, State, Available, Watchdog, WPeriod, Activity, "
                               "APeriod, LastBackUp, BackUpPeriod, CurrentNet, PortClass, PortType, Destination) "
                               "SELECT ?, Enable, '1', Available, Watchdog, WPeriod, Activity, APeriod, LastBackUp, "
                               "BackUpPeriod, CurrentNet, PortClass, PortType, Destination FROM ZAXClient "
                               "WHERE Device = 'm01'"),
                {port});
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        for (const QString &port : kPorts)
            QVERIFY(net.startOutputClient(port, {QStringLiteral("SMSACK")}));
        const long memoryBefore = net.residentKb();

        QElapsedTimer clock;
        clock.start();
        for (int k = 1; k <= kMessages; ++k)
            QVERIFY2(net.inject(QStringLiteral("0412345678"), QStringLiteral("Load %1").arg(k)),
                     qPrintable(QStringLiteral("message %1 not accepted").arg(k)));
        const qint64 injectedMs = clock.elapsed();
        // Counted a few times a second: the archive is the switch's to write.
        QElapsedTimer poll;
        poll.start();
        int archived = 0;
        QVERIFY2(SwitchNetwork::waitUntil(
                     [&] {
                         if (poll.elapsed() >= 250) {
                             poll.restart();
                             archived = net.archiveCount();
                         }
                         return archived >= kMessages;
                     },
                     kDrainMs),
                 qPrintable(QStringLiteral("%1 of %2 archived").arg(archived).arg(kMessages)));
        const qint64 drainedMs = clock.elapsed();
        const long memoryAfter = net.residentKb();

        const QString faults = net.onceEachFaults(kMessages);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        QList<int> shares;
        for (const QString &port : kPorts)
            shares << int(net.deliveries(port).size());
        const auto [least, most] = std::minmax_element(shares.cbegin(), shares.cend());
        QVERIFY2(
            *most - *least <= *least / 10,
            qPrintable(
                QStringLiteral("port shares %1 %2 %3").arg(shares.value(0)).arg(shares.value(1)).arg(shares.value(2))));

        QCOMPARE(net.terminateSwitch(), 0); // its last log lines go to the file as it ends
        const QString log = net.logText();
        static const QRegularExpression droppedLine(QStringLiteral("LOG: (\\d+) log lines were dropped"));
        int dropped = 0;
        for (auto m = droppedLine.globalMatch(log); m.hasNext();)
            dropped += m.next().captured(1).toInt();
        // A pass over a full queue logs more lines than the log ring holds; the ring keeps
        // its unread lines and counts those it drops, so only some messages show both lines.
        const QList<int> waits = passesToFirstPacket(log);
        QVERIFY(!waits.isEmpty());
        qInfo("%d messages: accepted in %.1f s, last archived %.1f s after the first request", kMessages,
              injectedMs / 1000.0, drainedMs / 1000.0);
        qInfo("routing passes from arrival to first packet: least %d, median %d, most %d (over the %lld messages "
              "whose two lines the log kept; %d log lines dropped)",
              waits.first(), waits.at(waits.size() / 2), waits.last(), qlonglong(waits.size()), dropped);
        qInfo("port shares m01 %d, m02 %d, m03 %d", shares.value(0), shares.value(1), shares.value(2));
        qInfo("switch resident memory: %ld kB before, %ld kB after", memoryBefore, memoryAfter);
    }
};

ZAX_DB_TEST_MAIN(TestSwitchLoad)
#include "tst_load.moc"
