// Two real switches on one PostgreSQL database and one hub: the module row's device
// pattern lets each claim a row of its own, each routes the messages it was handed, and a
// start that finds no row it may take ends without disturbing the two.
#include "tests/e2e/SwitchNetwork.h"

#include <QTest>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

constexpr int kDeliveryMs = 60000;
const QString kMobile = QStringLiteral("0412345678");

// s02 as a copy of s01's rows: client row, hub link values and configuration.
void addSecondSwitchRows(SqlConnection &sql)
{
    sql.execute(QStringLiteral("INSERT INTO ZAXClient (Device, Enable, State, Available, Watchdog, WPeriod, Activity, "
                               "APeriod, LastBackUp, BackUpPeriod, CurrentNet, PortClass, PortType, Destination) "
                               "SELECT 's02', Enable, State, Available, Watchdog, WPeriod, Activity, APeriod, "
                               "LastBackUp, BackUpPeriod, CurrentNet, PortClass, PortType, Destination FROM ZAXClient "
                               "WHERE Device = 's01'"));
    sql.execute(QStringLiteral("INSERT INTO ZAXTCPClient (Device, HubAttempts, HubWait, HubMaxBuffer, RemoteBuffer, "
                               "CCWatchdog) SELECT 's02', HubAttempts, HubWait, HubMaxBuffer, RemoteBuffer, CCWatchdog "
                               "FROM ZAXTCPClient WHERE Device = 's01'"));
    sql.execute(QStringLiteral("INSERT INTO ZAXClientConfig (Device, Parameter, Value) SELECT 's02', Parameter, Value "
                               "FROM ZAXClientConfig WHERE Device = 's01'"));
}

void setModuleDevice(SqlConnection &sql, const QString &device)
{
    sql.execute(QStringLiteral("UPDATE ZAXModule SET \"Group\" = ? WHERE Title = 'SWITCH'"), {device});
}

} // namespace

class TestTwoSwitches : public EngineTestCase {
    Q_OBJECT

private slots:
    void twoSwitchesShareDatabaseAndHub()
    {
        if (engine != TestEngine::PostgreSql)
            QSKIP("two switches on one database server: PostgreSQL only");
        SwitchNetwork net(engine);
        addSecondSwitchRows(net.db().sql());
        setModuleDevice(net.db().sql(), QStringLiteral("s**"));
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(0, QStringLiteral("s01")), qPrintable(net.switchOutput(0)));
        const int second = net.addSwitch();
        QVERIFY2(net.startSwitch(second, QStringLiteral("s02")), qPrintable(net.switchOutput(second)));
        QVERIFY(net.startOutputClient(QStringLiteral("m01"), {QStringLiteral("SMSACK")}));

        // Handed in turn, each accepted before the next: the two take their identifiers from
        // the same counter row.
        for (int k = 1; k <= 3; ++k)
            for (const int n : {0, second})
                QVERIFY(net.inject(kMobile, QStringLiteral("via %1 number %2").arg(n).arg(k), 10000, n));
        QVERIFY2(SwitchNetwork::waitUntil([&] { return net.archiveCount() >= 6; }, kDeliveryMs),
                 qPrintable(net.logText(0) + net.logText(second)));
        const QString faults = net.onceEachFaults(6);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        const auto bySource = net.rows(
            QStringLiteral("SELECT Source, COUNT(*) AS N FROM ZAXMessages WHERE Message LIKE ? GROUP BY Source"),
            {QStringLiteral("Source"), QStringLiteral("N")}, {QStringLiteral("via 0 %")});
        QCOMPARE(bySource, (QList<QStringList>{{QStringLiteral("s01"), QStringLiteral("3")}}));
        QCOMPARE(net.rows(QStringLiteral("SELECT Source, COUNT(*) AS N FROM ZAXMessages WHERE Message LIKE ? "
                                         "GROUP BY Source"),
                          {QStringLiteral("Source"), QStringLiteral("N")}, {QStringLiteral("via 1 %")}),
                 (QList<QStringList>{{QStringLiteral("s02"), QStringLiteral("3")}}));

        // A third switch finds no free row that fits the pattern.
        const int third = net.addSwitch();
        QVERIFY(net.startSwitch(third, QString()));
        QCOMPARE(net.waitForSwitchExit(third), 1);
        QVERIFY2(
            net.switchOutput(third).contains(QStringLiteral("FATAL ERROR: Load function has failed to initialise")),
            qPrintable(net.switchOutput(third)));

        // A start as s01, which the first switch holds: unattended, the override is refused.
        setModuleDevice(net.db().sql(), QStringLiteral("s01"));
        const int plain = net.addSwitch();
        QVERIFY(net.startSwitch(plain, QString()));
        QCOMPARE(net.waitForSwitchExit(plain), 1);
        const QString refused = net.switchOutput(plain);
        QVERIFY2(refused.contains(QStringLiteral("Do you wish to overide the Client s01 system state (answered No)")),
                 qPrintable(refused));
        QVERIFY2(refused.contains(QStringLiteral("FATAL ERROR: Load function has failed to initialise")),
                 qPrintable(refused));

        // Neither refused start let go of a row it never held.
        QCOMPARE(net.rows(QStringLiteral("SELECT Device, State FROM ZAXClient WHERE Device LIKE 's%' ORDER BY Device"),
                          {QStringLiteral("Device"), QStringLiteral("State")}),
                 (QList<QStringList>{{QStringLiteral("s01"), QStringLiteral("1")},
                                     {QStringLiteral("s02"), QStringLiteral("1")}}));
        QVERIFY(net.hubMembers().contains(QStringLiteral("s01")));
        QVERIFY(net.hubMembers().contains(QStringLiteral("s02")));
        QVERIFY(net.inject(kMobile, QStringLiteral("after the refused starts"), 10000, 0));
        QVERIFY(SwitchNetwork::waitUntil([&] { return net.archiveCount() == 7; }, kDeliveryMs));

        QCOMPARE(net.terminateSwitch(second), 0);
        QCOMPARE(net.terminateSwitch(0), 0);
    }
};

ZAX_DB_TEST_MAIN(TestTwoSwitches)
#include "tst_twoswitches.moc"
