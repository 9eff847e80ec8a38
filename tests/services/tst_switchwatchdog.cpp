/*
 * Drives SwitchWatchdog with a test clock and a recording hub link, and checks when it sends, what
 * it sends and what happens when the hub refuses. WatchdogRig supplies the device id and period
 * that start-up would otherwise set, then the tests call CheckApplWDog, which sends when a
 * watchdog is due, or SendSwitchWatchdog, which sends at once. After a refused send the queue's
 * messages are archived, the queue is created again and the hub connection is killed. Setting
 * hub.accept to false is how a test brings that about.
 */
#include "console/services/SwitchWatchdog.h"
#include "engine/InputQueue.h"
#include "hublink/codec/CommShared.h"
#include "platform/OleDate.h"
#include "tests/support/ScenarioRig.h"

#include <QTest>

using namespace zax;
using namespace zax::testsupport;

namespace {

class CountingKiller final : public HubConnectionKiller {
public:
    void KillConnection() override { ++kills; }
    int kills = 0;
};

// The switch watchdog of s01 over the real gateway, its hub link recorded.
struct WatchdogRig {
    explicit WatchdogRig(TestEngine engine) : rig(engine), watchdog(rig.engine, clientLog, killer)
    {
        // No start-up runs in this rig, so the watchdog's target and period are set by hand.
        rig.engine.vars.WatchdogDeviceId = rig.engine.vars.OwnDeviceId;
        watchdog.setWDogPeriod(30 * oledate::kOneSecond); // WPeriod 60 s
    }
    QStringList clientLogLines()
    {
        QStringList lines;
        QString line;
        // Reading takes the lines out of the ring, so a second call returns just what was logged
        // since the first.
        while (clientLog.NextClientLog(line))
            lines.append(line);
        return lines;
    }
    int liveEntries()
    {
        int n = 0;
        // The bound is inclusive: QueueSize is the highest index, so a size of 301 means 302
        // entries, 0 to 301.
        for (int i = 0; i <= rig.engine.InputQ.QueueSize; ++i)
            n += rig.entry(i).Empty ? 0 : 1;
        return n;
    }

    // The watchdog is built from the three members above it and must stay below them.
    ScenarioRig rig;
    ClientLogRing clientLog;
    CountingKiller killer;
    SwitchWatchdog watchdog;
};

} // namespace

class TestSwitchWatchdog : public EngineTestCase {
    Q_OBJECT

private Q_SLOTS:
    void firstTickThenEveryPeriod()
    {
        WatchdogRig w(engine);
        const double start = w.rig.clock.nowDays();
        QStringList sentAt;
        // One tick a second from 10:15:30. The first tick sends at once, then s = 30 and s = 60
        // send again, giving 10:16:00 and 10:16:30. After the third send the next is due 90
        // seconds after the start.
        for (int s = 0; s <= 61; ++s) {
            const bool sent = w.watchdog.CheckApplWDog();
            // sentAt has not grown yet for this tick, so the hub holds more packets than it
            // exactly when this tick sent one.
            QCOMPARE(sent, w.rig.hub.sent.size() > sentAt.size());
            if (sent)
                sentAt.append(oledate::format(w.rig.clock.nowDays(), QStringLiteral("HH:mm:ss")));
            w.rig.clock.advanceSeconds(1);
        }
        QCOMPARE(sentAt, (QStringList{"10:15:30", "10:16:00", "10:16:30"}));
        // Times are fractions of a day in floating point, so the check allows a thousandth of a
        // second.
        QVERIFY(qAbs(w.watchdog.NextWDog() - (start + 90 * oledate::kOneSecond)) < oledate::kOneSecond / 1000);
    }

    void sentWatchdogMessage()
    {
        WatchdogRig w(engine);
        // Cleared first, so the '1' found at the end can only come from the send.
        w.rig.db.sql().execute(QStringLiteral("UPDATE ZAXClient SET Available = '0' WHERE Device = 's01'"));
        QVERIFY(w.watchdog.CheckApplWDog());

        QCOMPARE(w.rig.hub.sent.size(), 1);
        const CommType &p = w.rig.hub.sent.first();
        QCOMPARE(p.target, QStringLiteral("s01"));
        const MessageType m = readMessageText(p.Message);
        QCOMPARE(m.MessId, SwitchWatchdog::kWatchdogMessId);
        QCOMPARE(m.ComChannel, QStringLiteral("WATCHDOG"));
        QCOMPARE(m.source, QStringLiteral("s01"));
        QCOMPARE(m.EventLog, QStringLiteral("10:15:30 CREATED "));
        // Compared as date text, because Created has been through the packet's text form.
        QCOMPARE(oledate::generalDateText(m.Created, RegionalFormats()),
                 oledate::generalDateText(w.rig.clock.nowDays(), RegionalFormats()));
        QVERIFY(m.Number.isEmpty());
        QVERIFY(m.Message.isEmpty());
        QCOMPARE(w.clientLogLines(), QStringList{QStringLiteral("-->SwitchWDG")});
        QCOMPARE(w.rig.clientColumn(QStringLiteral("s01"), QStringLiteral("Available")), QStringLiteral("1"));
        QCOMPARE(w.killer.kills, 0);
    }

    // The packet goes to the device start-up took for the watchdog; its source and the
    // availability marked stay the switch's own.
    void theWatchdogGoesToTheWatchdogDevice()
    {
        WatchdogRig w(engine);
        w.rig.engine.vars.WatchdogDeviceId = QStringLiteral("s09");
        QVERIFY(w.watchdog.CheckApplWDog());

        QCOMPARE(w.rig.hub.sent.size(), 1);
        QCOMPARE(w.rig.hub.sent.first().target, QStringLiteral("s09"));
        QCOMPARE(readMessageText(w.rig.hub.sent.first().Message).source, QStringLiteral("s01"));
        QCOMPARE(w.rig.clientColumn(QStringLiteral("s01"), QStringLiteral("Available")), QStringLiteral("1"));
    }

    // Every message the queue held is archived and logged before the queue starts afresh.
    void refusedSendArchivesAndClearsTheQueue()
    {
        WatchdogRig w(engine);
        // Read before the send, because the queue is created afresh by it and must come back with
        // the same size.
        const std::int16_t size = w.rig.engine.InputQ.QueueSize;
        placeLiveEntry(w.rig.engine, 2, QStringLiteral("WAIT"), 501);
        placeLiveEntry(w.rig.engine, 5, QStringLiteral("GROUPCHECK"), 502);
        // The entry at index size is the last one, so an archiving loop that stopped one short
        // would miss message 503. Its DELIVERED status must reach the archive unchanged.
        placeLiveEntry(w.rig.engine, size, QStringLiteral("DONE"), 503).DStatus = QStringLiteral("DELIVERED");
        const int archivedBefore = w.rig.archiveRows();
        w.rig.hub.accept = false;

        QVERIFY(!w.watchdog.CheckApplWDog());

        QCOMPARE(w.rig.archiveRows(), archivedBefore + 3);
        for (int id : {501, 502, 503})
            QVERIFY2(!w.rig.archiveRow(id).atEnd(), qPrintable(QString::number(id)));
        QCOMPARE(w.rig.archiveRow(503).textOrEmpty(QStringLiteral("Status")), QStringLiteral("DELIVERED"));
        QCOMPARE(w.liveEntries(), 0);
        QCOMPARE(w.rig.engine.InputQ.QueueSize, size);
        const QStringList lines = w.rig.logLines();
        for (int id : {501, 502, 503}) {
            // arg() fills both %1 markers with the same id, so 501 gives "501|  SU: Message 501
            // archived and dropped with the queue."
            const QString line = QStringLiteral("%1|  SU: Message %1 archived and dropped with the queue.").arg(id);
            QVERIFY2(lines.contains(line), qPrintable(line));
        }
        QVERIFY(lines.contains(QStringLiteral("|  SU: Failed to send watchdog. Clearing Que.")));
        QCOMPARE(w.clientLogLines(), QStringList{QStringLiteral("-->SwitchWDG TCP Fail")});
        QCOMPARE(w.killer.kills, 1);
        QCOMPARE(w.rig.clientColumn(QStringLiteral("s01"), QStringLiteral("Available")), QStringLiteral("0"));
    }

    // The clearing line is queue entry 0's: the log's repeat filter holds it as that entry's
    // last line, so the same line for entry 0 right after it is not written again.
    void theClearingLineIsLoggedForEntryZero()
    {
        WatchdogRig w(engine);
        w.rig.hub.accept = false;
        QVERIFY(!w.watchdog.SendSwitchWatchdog());
        const QString line = QStringLiteral("  SU: Failed to send watchdog. Clearing Que.");
        // Repeats the line for entry 0. A count of 1 shows that the watchdog logged it under that
        // entry; under another one the filter would let this copy through.
        w.rig.engine.log.AddToSystemLog(0, QString(), line);
        QCOMPARE(w.rig.logTexts().count(line), 1);
    }

    // A QUEUE_SIZE that cannot be read while the switch runs must not leave it without a queue.
    void unreadableQueueSizeKeepsTheSize()
    {
        WatchdogRig w(engine);
        const std::int16_t size = w.rig.engine.InputQ.QueueSize;
        // Removes the parameter for every device, so the size cannot be read when the queue is
        // created again.
        w.rig.db.sql().execute(QStringLiteral("DELETE FROM ZAXClientConfig WHERE Parameter = 'QUEUE_SIZE'"));
        w.rig.hub.accept = false;

        QVERIFY(!w.watchdog.SendSwitchWatchdog());

        QCOMPARE(w.rig.engine.InputQ.QueueSize, size);
        // An equal size alone could hide an unusable queue; a free slot shows that it can take
        // messages again.
        QVERIFY(w.rig.engine.InputQ.GetFreeQSlot() >= 0);
        // At start-up the same bad value means no queue and a failed start; here the message says
        // that the old size is used again.
        QCOMPARE(w.rig.logTexts().filter(QStringLiteral("QUEUE_SIZE")),
                 QStringList{QStringLiteral("IIQ: QUEUE_SIZE \"\" is not a whole number from -1 to 301. The input "
                                            "queue is created again with its size %1.")
                                 .arg(size)});
    }
};

int main(int argc, char **argv)
{
    // The application object is created before the test object and outlives it.
    QCoreApplication app(argc, argv);
    TestSwitchWatchdog test;
    return runOnEveryEngine(test, argc, argv);
}

#include "tst_switchwatchdog.moc"
