/*
 * Checks a composed DatabaseGateway from two sides. One test calls it through the client-state
 * interface and reads the ZAXClient rows back with plain SQL; the other follows what a ready
 * report does to the counts in a PortUse, before and after attachment. Each test builds its own
 * rig and gateway, so they share no object but the inherited engine choice.
 */
#include "database/DatabaseGateway.h"
#include "engine/PortAllocation.h"
#include "platform/Prompt.h"
#include "tests/support/DbFixture.h"
#include "tests/support/ScenarioRig.h"

#include <QTest>

using namespace zax;
using namespace zax::testsupport;

// The composed gateway: the engine's client-state calls reach the client table, and the
// client routines work on the engine's port use counts once they are attached.
class TestDatabaseGateway : public EngineTestCase {
    Q_OBJECT
private Q_SLOTS:
    void clientStateCallsReachTheClientTable()
    {
        GatewayRig rig(engine);
        ScenarioGrid grid;
        IgnoredWarnings warnings;
        ScriptedPrompt prompt;
        DatabaseGateway gateway(rig.settings, rig.clock, rig.log, prompt, RegionalFormats(), grid, warnings);
        ClientStateGateway &clients = gateway.gateways().clientState;

        clients.SetClientAvailability(QStringLiteral("p01"), 1);
        // The blanks around the device are deliberate input: the value is looked up below in the
        // row of 'p01', so the name has to reach the table trimmed.
        clients.UpdateCurrentNetwork(QStringLiteral(" p01 "), QStringLiteral("PAGENET"));
        clients.UpdateActivity(QStringLiteral("p01"));
        clients.UpdateWatchdog(QStringLiteral("m01"));

        RowSet p01 = rig.db.sql().query(QStringLiteral("SELECT * FROM ZAXClient WHERE Device = 'p01'"));
        QCOMPARE(p01.text(QStringLiteral("Available")), QStringLiteral("1"));
        QCOMPARE(p01.text(QStringLiteral("CurrentNet")), QStringLiteral("PAGENET"));
        QVERIFY(p01.dateTime(QStringLiteral("Activity")).date() > QDate(2026, 1, 1));
        RowSet m01 = rig.db.sql().query(QStringLiteral("SELECT * FROM ZAXClient WHERE Device = 'm01'"));
        QVERIFY(m01.dateTime(QStringLiteral("Watchdog")).date() > QDate(2026, 1, 1));
        QVERIFY(rig.logTexts().contains(QStringLiteral(" SCA: Client p01 Ready")));
    }

    void readyReportResetsTheAttachedUseCounts()
    {
        GatewayRig rig(engine);
        ScenarioGrid grid;
        IgnoredWarnings warnings;
        ScriptedPrompt prompt;
        DatabaseGateway gateway(rig.settings, rig.clock, rig.log, prompt, RegionalFormats(), grid, warnings);
        PortUse use;
        // Two increments for each device, because the count then reads 1 and not 2. That leaves a
        // value which a reset to 0 visibly changes.
        use.IncPortUse(QStringLiteral("p01"), QStringLiteral("PAGING"));
        use.IncPortUse(QStringLiteral("p01"), QStringLiteral("PAGING"));
        use.IncPortUse(QStringLiteral("m01"), QStringLiteral("SMS"));
        use.IncPortUse(QStringLiteral("m01"), QStringLiteral("SMS"));

        gateway.SetClientAvailability(QStringLiteral("p01"), 1); // nothing attached yet
        QCOMPARE(use.PortUseCount(QStringLiteral("p01")), 1);

        gateway.attachPortUse(use);
        gateway.SetClientAvailability(QStringLiteral("p01"), 1);
        QCOMPARE(use.PortUseCount(QStringLiteral("p01")), 0);
        // m01 sent no ready report, so its count stays at 1: the reset covers the reporting device
        // alone.
        QCOMPARE(use.PortUseCount(QStringLiteral("m01")), 1);
    }
};

ZAX_DB_TEST_MAIN(TestDatabaseGateway)
#include "tst_databasegateway.moc"
