/*
 * Closes and reconnects the switch on a test database and checks what is left in the ZAXClient
 * table and in the connection state. The rig first marks device s01 as active, then the tests act
 * through SwitchLifecycle or SwitchConsole, whose database calls pass through
 * GatewayConsoleDatabase to the gateway. The row is read back through the fixture's own database
 * access, which still works once the gateway has closed.
 */
#include "console/GatewayConsoleDatabase.h"
#include "console/SwitchLifecycle.h"
#include "database/SystemValues.h"
#include "tests/console/ConsoleRig.h"
#include "tests/support/DbFixture.h"

#include <QTest>

using namespace zax;
using namespace zax::testsupport;

namespace {

// The close on a real database: the gateway's connection under the console's routines,
// the other neighbours doubles.
struct ShutdownRig : ConsoleDoubles {
    explicit ShutdownRig(TestEngine engine) : gateway(engine), values(gateway.sys, gateway.clock, prompt)
    {
        gateway.sys.setOwnDeviceId(QStringLiteral("s01"));
        // Both columns start at '1', so the '0' found after the close must have been written by
        // it.
        gateway.db.sql().execute(QStringLiteral("UPDATE ZAXClient SET State = '1', Available = '1' WHERE Device = ?"),
                                 {QStringLiteral("s01")});
    }
    QString column(const QString &name)
    {
        // A column name cannot be bound as a parameter, so it is put into the SQL text; callers
        // pass fixed names. The alias v lets the result be read the same way for whichever column
        // was asked for.
        const RowSet rs = gateway.db.sql().query(
            QStringLiteral("SELECT %1 AS v FROM ZAXClient WHERE Device = ?").arg(name), {QStringLiteral("s01")});
        return rs.textOrEmpty(QStringLiteral("v"));
    }

    // Members are built in the order declared here: values needs the gateway and the prompt,
    // database needs values, and life needs parts, console and dir.
    GatewayRig gateway;
    ScriptedPrompt prompt;
    SystemValues values;
    GatewayConsoleDatabase database{gateway.sys, values};
    FakeMainWindow view{order};
    ConsoleParts parts{f.engine, database, hub, services, receipts, queueView, windows, view};
    SwitchConsole console{parts};
    QTemporaryDir dir;
    // The lock file lies in this rig's temporary folder, so rigs do not compete for one lock.
    SwitchLifecycle life{
        parts, console, prompt, dir.filePath(QStringLiteral("zax.lock")), nullptr, [](const QString &) {}};
};

} // namespace

class TestShutdownDb : public EngineTestCase {
    Q_OBJECT

private Q_SLOTS:
    // With the link down the hub window saves through the open database, then this
    // switch's row is released and the connection closed.
    void closeReleasesTheDeviceRow()
    {
        ShutdownRig r(engine);
        QVERIFY(r.life.Form_Load());
        QVERIFY(r.gateway.sys.DatabaseReady());
        bool savedThroughTheDatabase = false;
        // Runs while the hub window unloads. The flag turns true if the callback ran and the
        // update succeeded, which ties the unload to a moment before the database close.
        r.hub.onUnload = [&] { savedThroughTheDatabase = r.values.UpdateWatchdog(QStringLiteral("s01")); };
        std::int16_t cancel = 0;
        r.life.Form_QueryUnload(cancel, 0);
        QCOMPARE(cancel, std::int16_t(0));
        QVERIFY(savedThroughTheDatabase);
        QVERIFY(!r.gateway.sys.isOpen());
        QCOMPARE(r.column(QStringLiteral("State")), QStringLiteral("0"));
        QCOMPARE(r.column(QStringLiteral("Available")), QStringLiteral("0"));
        QVERIFY(r.gateway.logTexts().contains(QStringLiteral(" OSD: ODBC Database closed")));
    }

    // "Refresh" connects afresh with the settings file's values, not what was typed.
    void refreshReconnectsFromTheSettings()
    {
        ShutdownRig r(engine);
        QVERIFY(r.gateway.sys.DatabaseReady());
        // Stands for an edit in the connection box; the refresh must overwrite it with the
        // configured source.
        r.gateway.view.dataSource = QStringLiteral("typed over");
        r.console.cmdRefreshDatasource_Click();
        QVERIFY(r.gateway.sys.isOpen());
        QCOMPARE(r.gateway.view.dataSource, r.gateway.db.dataSource());
        QCOMPARE(r.gateway.view.initialCatalog, r.gateway.db.initialCatalog());
    }
};

ZAX_DB_TEST_MAIN(TestShutdownDb)
#include "tst_shutdowndb.moc"
