// A minute of answer port messages through the real switch with its queue kept full: every
// one archived once and delivered once, spread evenly over the three ports of the SMS class,
// and each port's watchdog renewed well inside its period, so that none is taken for
// unavailable on the way. The test reports the throughput against the design's limit, the
// spacing of the queue timer's ticks and the longest routing pass, how many routing passes
// a message waited for its first packet and the switch's memory before and after.
#include "tests/e2e/SwitchNetwork.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTime>
#include <QTimer>

#include <algorithm>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

// The queue is kept full for this long; the switch's speed decides how many messages that
// is (about a third as many under the sanitizers).
constexpr int kLoadMs = 60000;
constexpr int kDrainMs = 60000;
// The ports' watchdog period: a run spans two of them. A port renews its watchdog with a
// third of the period to spare, so that a late one is still in time.
constexpr int kWatchdogPeriodS = 30;
constexpr qint64 kLongestRenewalMs = kWatchdogPeriodS * 1000 * 2 / 3;
const QStringList kPorts{QStringLiteral("m01"), QStringLiteral("m02"), QStringLiteral("m03")};

// The ports' watchdog stamps as the test saw them change, against the test's clock.
class WatchdogRenewals {
public:
    void sample(qint64 ms, const QList<QStringList> &deviceStamps)
    {
        for (const QStringList &r : deviceStamps) {
            auto it = ports_.find(r.value(0));
            if (it == ports_.end()) {
                ports_.insert(r.value(0), {ms, r.value(1), 0});
            } else if (it->stamp != r.value(1)) {
                it->longestMs = std::max(it->longestMs, ms - it->changedMs);
                it->changedMs = ms;
                it->stamp = r.value(1);
            }
        }
        lastMs_ = ms;
    }
    // The longest time a port went without a renewal, the time since its last one included.
    qint64 longestMs(const QString &port) const
    {
        const Port p = ports_.value(port, {lastMs_, {}, lastMs_});
        return std::max(p.longestMs, lastMs_ - p.changedMs);
    }

private:
    struct Port {
        qint64 changedMs;
        QString stamp;
        qint64 longestMs;
    };
    QMap<QString, Port> ports_;
    qint64 lastMs_ = 0;
};

// The archive's size as the test saw it, against the test's clock.
struct ArchiveSample {
    qint64 ms;
    int count;
};

// Messages archived per second from the first archive row to the last: the pipeline's fill
// at the start is left out, the queue being full from then on.
double archivedPerSecond(const QList<ArchiveSample> &samples, int messages)
{
    const auto first =
        std::find_if(samples.cbegin(), samples.cend(), [](const ArchiveSample &s) { return s.count > 0; });
    const auto last =
        std::find_if(samples.cbegin(), samples.cend(), [&](const ArchiveSample &s) { return s.count >= messages; });
    if (first == samples.cend() || last == samples.cend() || last->ms <= first->ms)
        return 0.0;
    return (last->count - first->count) * 1000.0 / double(last->ms - first->ms);
}

// The queue ticks the switch timed ("<start ms since 1970> <tick ms> <pass ms>" a line),
// those that started between `from` and `to`.
struct TickFigures {
    qint64 medianSpacingMs = -1;
    qint64 longestSpacingMs = -1;
    qint64 longestPassMs = -1;
};
TickFigures tickFigures(const QString &path, qint64 from, qint64 to)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<qint64> starts;
    TickFigures f;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3)
            continue;
        const qint64 start = fields.at(0).toLongLong();
        if (start < from || start > to)
            continue;
        starts << start;
        f.longestPassMs = std::max(f.longestPassMs, fields.at(2).toLongLong());
    }
    QList<qint64> spacings;
    for (qsizetype i = 1; i < starts.size(); ++i)
        spacings << starts.at(i) - starts.at(i - 1);
    if (spacings.isEmpty())
        return f;
    std::sort(spacings.begin(), spacings.end());
    f.medianSpacingMs = spacings.at(spacings.size() / 2);
    f.longestSpacingMs = spacings.last();
    return f;
}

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
    void answerPortMessagesWithTheQueueFull()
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
        net.db().sql().execute(QStringLiteral("UPDATE ZAXClient SET WPeriod = ? WHERE Device IN ('m01', 'm02', 'm03')"),
                               {kWatchdogPeriodS});
        const QString tickTimes = net.workDir() + QStringLiteral("/ticks.txt");
        net.setSetting(QStringLiteral("Logging/TickTimes"), tickTimes);
        // The queue's entries 0 to QUEUE_SIZE are used.
        const int queueEntries =
            net.rows(QStringLiteral("SELECT Value FROM ZAXClientConfig WHERE Device = 's01' AND Parameter = "
                                    "'QUEUE_SIZE'"),
                     {QStringLiteral("Value")})
                .value(0)
                .value(0)
                .toInt() +
            1;
        QVERIFY(queueEntries > 1);
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        for (const QString &port : kPorts)
            QVERIFY(net.startOutputClient(port, {QStringLiteral("SMSACK")}));
        const long memoryBefore = net.residentKb();

        // The archive and the ports' watchdog stamps read a few times a second, while the
        // requests go in and after.
        QElapsedTimer clock;
        QList<ArchiveSample> samples;
        WatchdogRenewals renewals;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            samples.append({clock.elapsed(), net.archiveCount()});
            renewals.sample(clock.elapsed(),
                            net.rows(QStringLiteral("SELECT Device, Watchdog FROM ZAXClient WHERE Device IN ('m01', "
                                                    "'m02', 'm03')"),
                                     {QStringLiteral("Device"), QStringLiteral("Watchdog")}));
        });
        const qint64 firstRequest = QDateTime::currentMSecsSinceEpoch();
        clock.start();
        sampler.start(250);
        int accepted = 0;
        while (clock.elapsed() < kLoadMs) {
            QVERIFY2(net.inject(QStringLiteral("0412345678"), QStringLiteral("Load %1").arg(accepted + 1)),
                     qPrintable(QStringLiteral("message %1 not accepted").arg(accepted + 1)));
            ++accepted;
        }
        const qint64 injectedMs = clock.elapsed();
        QVERIFY2(
            SwitchNetwork::waitUntil([&] { return !samples.isEmpty() && samples.last().count >= accepted; }, kDrainMs),
            qPrintable(QStringLiteral("%1 of %2 archived").arg(samples.value(samples.size() - 1).count).arg(accepted)));
        sampler.stop();
        const qint64 drainedMs = clock.elapsed();
        const qint64 lastArchived = QDateTime::currentMSecsSinceEpoch();
        const long memoryAfter = net.residentKb();

        // Each port renewed its watchdog in time, and none was taken for unavailable (an
        // expired watchdog leaves its row unavailable until the client is ready again).
        for (const QString &port : kPorts)
            QVERIFY2(renewals.longestMs(port) <= kLongestRenewalMs,
                     qPrintable(QStringLiteral("%1 went %2 ms without renewing its watchdog (period %3 s)")
                                    .arg(port)
                                    .arg(renewals.longestMs(port))
                                    .arg(kWatchdogPeriodS)));
        const QList<QStringList> unavailable =
            net.rows(QStringLiteral("SELECT Device FROM ZAXClient WHERE Device IN ('m01', 'm02', 'm03') AND "
                                    "Available <> '1' ORDER BY Device"),
                     {QStringLiteral("Device")});
        QStringList dropped;
        for (const QStringList &r : unavailable)
            dropped << r.value(0);
        QVERIFY2(dropped.isEmpty(), qPrintable(QStringLiteral("unavailable at the end: ") + dropped.join(' ')));
        const QString faults = net.onceEachFaults(accepted);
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
        QVERIFY(!log.contains(QStringLiteral("SWQC: Client now unavail")));
        static const QRegularExpression droppedLine(QStringLiteral("LOG: (\\d+) log lines were dropped"));
        int droppedLines = 0;
        for (auto m = droppedLine.globalMatch(log); m.hasNext();)
            droppedLines += m.next().captured(1).toInt();
        // A pass over a full queue logs more lines than the log ring holds; the ring keeps
        // its unread lines and counts those it drops, so only some messages show both lines.
        const QList<int> waits = passesToFirstPacket(log);
        QVERIFY(!waits.isEmpty());
        const TickFigures ticks = tickFigures(tickTimes, firstRequest, lastArchived);
        QVERIFY2(ticks.medianSpacingMs > 0, qPrintable(tickTimes));

        const double limit = queueEntries / 4.0;
        const double throughput = archivedPerSecond(samples, accepted);
        qInfo("%d messages: accepted in %.1f s, last archived %.1f s after the first request", accepted,
              injectedMs / 1000.0, drainedMs / 1000.0);
        qInfo("throughput: %.1f messages/s, %.0f%% of the design limit of %s for a queue of %d", throughput,
              100.0 * throughput / limit, qPrintable(QString::number(limit)), queueEntries);
        qInfo("ticks: median %lld ms, longest %lld ms; longest routing pass %lld ms", ticks.medianSpacingMs,
              ticks.longestSpacingMs, ticks.longestPassMs);
        qInfo("routing passes from arrival to first packet: least %d, median %d, most %d (over the %lld messages "
              "whose two lines the log kept; %d log lines dropped)",
              waits.first(), waits.at(waits.size() / 2), waits.last(), qlonglong(waits.size()), droppedLines);
        qInfo("port shares m01 %d, m02 %d, m03 %d; longest watchdog renewal %.1f s (period %d s)", shares.value(0),
              shares.value(1), shares.value(2),
              std::max({renewals.longestMs(kPorts.at(0)), renewals.longestMs(kPorts.at(1)),
                        renewals.longestMs(kPorts.at(2))}) /
                  1000.0,
              kWatchdogPeriodS);
        qInfo("switch resident memory: %ld kB before, %ld kB after", memoryBefore, memoryAfter);
    }
};

ZAX_DB_TEST_MAIN(TestSwitchLoad)
#include "tst_load.moc"
