/*
 * Checks how per-device parameters are read from and written to ZAXClientConfig. A test builds a
 * Rig on the engine under test, may add rows by direct SQL, calls the ClientConfig inside it, and
 * compares the answer with what the table, the pending warning, the log or the hit counter shows.
 * XML_PORT 8000 and QUEUE_SIZE 301 for s01 are present before a test adds anything. Some tests
 * drop the table or break the connection, so no test may lean on a Rig used by another.
 */
#include "database/ClientConfig.h"
#include "tests/support/DbFixture.h"

#include <QTest>

using namespace zax;
using namespace zax::testsupport;

namespace {

// The device id is set after config has been built on sys, and noDeviceTouchesNothing changes it
// later still, so the tests need ClientConfig to look the id up at call time.
struct Rig : GatewayRig {
    explicit Rig(TestEngine engine) : GatewayRig(engine), config(sys) { sys.setOwnDeviceId(QStringLiteral("s01")); }
    // Goes round ClientConfig, because SetMyConfig updates a row that exists and so could not
    // create the duplicates some tests need.
    void addRow(const QString &device, const QString &param, const QVariant &value)
    {
        db.sql().execute(QStringLiteral("INSERT INTO ZAXClientConfig (Device, Parameter, Value) VALUES (?, ?, ?)"),
                         {device, param, value});
    }
    // Reads the table directly, for s01 alone. A parameter without a row gives an empty list,
    // while duplicates come in ConfigID order, which lets a test say which of them changed.
    QStringList stored(const QString &param)
    {
        RowSet rs = db.sql().query(
            QStringLiteral(
                "SELECT Value FROM ZAXClientConfig WHERE Device = 's01' AND Parameter = ? ORDER BY ConfigID"),
            {param});
        QStringList values;
        for (; !rs.atEnd(); rs.moveNext())
            values.append(rs.textOrEmpty(QStringLiteral("Value")));
        return values;
    }
    ClientConfig config;
};

} // namespace

class TestClientConfig : public EngineTestCase {
    Q_OBJECT

private Q_SLOTS:
    void readsTheDevicesValue()
    {
        Rig rig(engine);
        QCOMPARE(rig.config.GetClientConfig(QStringLiteral("XML_PORT"), QStringLiteral("s01")), QStringLiteral("8000"));
        QCOMPARE(rig.config.GetMyConfig(QStringLiteral("QUEUE_SIZE")), QStringLiteral("301"));
        QCOMPARE(rig.config.GetClientConfig(QStringLiteral("XML_PORT"), QStringLiteral("p01")), QString());
        QCOMPARE(rig.config.GetConfigWarning(), QString());
        // The read for p01 that found no row counts as a hit like the two that did, and it left no
        // warning.
        QCOMPARE(rig.sys.DatabaseHits(), 3);
    }

    // Only the "my config" routines test for "no device"; a read for a named device asks
    // the table whatever the name is.
    void readsAnyNamedDevice()
    {
        Rig rig(engine);
        rig.addRow(QStringLiteral("xxx"), QStringLiteral("XML_PORT"), QStringLiteral("8001"));
        // The null QString here must be stored as something the same null QString finds again
        // below; a database NULL would never match an equality test.
        rig.addRow(QString(), QStringLiteral("XML_PORT"), QStringLiteral("8002"));
        QCOMPARE(rig.config.GetClientConfig(QStringLiteral("XML_PORT"), QStringLiteral("xxx")), QStringLiteral("8001"));
        QCOMPARE(rig.config.GetClientConfig(QStringLiteral("XML_PORT"), QString()), QStringLiteral("8002"));
        QCOMPARE(rig.sys.DatabaseHits(), 2);
    }

    void duplicateRowsWarn()
    {
        Rig rig(engine);
        rig.addRow(QStringLiteral("p01"), QStringLiteral("QUEUE_SIZE"), QStringLiteral("100"));
        rig.addRow(QStringLiteral("p01"), QStringLiteral("QUEUE_SIZE"), QStringLiteral("200"));
        // With two rows the first one added wins: 100, not 200.
        QCOMPARE(rig.config.GetClientConfig(QStringLiteral("QUEUE_SIZE"), QStringLiteral("p01")),
                 QStringLiteral("100"));
        QCOMPARE(rig.config.GetConfigWarning(),
                 QStringLiteral("\r\n GCC: Warning: Parameter QUEUE_SIZE not unique in config database"));
        // Fetching the warning also clears it, so a second call returns nothing.
        QCOMPARE(rig.config.GetConfigWarning(), QString());
    }

    void nullValueWarns()
    {
        Rig rig(engine);
        rig.addRow(QStringLiteral("p01"), QStringLiteral("XML_IP"), QVariant(QMetaType::fromType<QString>()));
        const ConfigLookup found = rig.config.LookupClientConfig(QStringLiteral("XML_IP"), QStringLiteral("p01"));
        // A NULL field still counts as Found with empty text; the warning is what sets it apart
        // from a stored empty string.
        QCOMPARE(found.status, GatewayStatus::Found);
        QCOMPARE(found.value, QString());
        QCOMPARE(rig.config.GetConfigWarning(),
                 QStringLiteral("\r\n GCC: Config Field is NULL for Device [p01] parameter [XML_IP]"));
    }

    // The engine can tell a missing parameter from a database it could not reach.
    void missingAndUnreachableDiffer()
    {
        Rig rig(engine);
        QCOMPARE(rig.config.LookupClientConfig(QStringLiteral("NOPE"), QStringLiteral("s01")).status,
                 GatewayStatus::NotFound);
        QCOMPARE(rig.config.LookupClientConfig(QStringLiteral("XML_PORT"), QStringLiteral("xxx")).status,
                 GatewayStatus::NotFound);
        rig.breakConnection();
        const ConfigLookup down = rig.config.LookupClientConfig(QStringLiteral("XML_PORT"), QStringLiteral("s01"));
        QCOMPARE(down.status, GatewayStatus::NotReady);
        QCOMPARE(down.value, QString());
        QVERIFY(!rig.config.SetMyConfig(QStringLiteral("NEW"), QStringLiteral("1")));
        // The table is looked at after the mend, which also shows that the refused write was not
        // kept back and made on reconnection.
        rig.mendConnection();
        QVERIFY(rig.stored(QStringLiteral("NEW")).isEmpty());
    }

    void failedReadIsReported()
    {
        Rig rig(engine);
        // The connection stays up and just the query fails, so the status is Failed here and not
        // NotReady.
        rig.db.sql().executeRaw(QStringLiteral("DROP TABLE ZAXClientConfig"));
        const ConfigLookup failed = rig.config.LookupClientConfig(QStringLiteral("XML_PORT"), QStringLiteral("s01"));
        QCOMPARE(failed.status, GatewayStatus::Failed);
        const QStringList lines = rig.logTexts();
        // The engines word their errors differently, so the test asks for the fixed prefix and at
        // least one character after it.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QLatin1String(" GCC: Database error is Windows reports: ")) &&
                   l.size() > QStringLiteral(" GCC: Database error is Windows reports: ").size();
        }));
        QVERIFY(!rig.config.SetMyConfig(QStringLiteral("NEW"), QStringLiteral("1")));
    }

    void writesInsertThenUpdate()
    {
        Rig rig(engine);
        QVERIFY(rig.config.SetMyConfig(QStringLiteral("Auto Connect"), QStringLiteral("1")));
        QCOMPARE(rig.stored(QStringLiteral("Auto Connect")), QStringList{"1"});
        QVERIFY(rig.config.SetMyConfig(QStringLiteral("Auto Connect"), QStringLiteral("0")));
        // A list of exactly one value proves that the second write changed the row and did not add
        // another.
        QCOMPARE(rig.stored(QStringLiteral("Auto Connect")), QStringList{"0"});
        QCOMPARE(rig.sys.DatabaseHits(), 0); // writes count no hits
    }

    void writeToDuplicatesUpdatesTheFirst()
    {
        Rig rig(engine);
        // s01 already has XML_PORT 8000, so this makes a second row. The write turns 8000 into
        // 8100 and leaves 9000 alone, yet still succeeds.
        rig.addRow(QStringLiteral("s01"), QStringLiteral("XML_PORT"), QStringLiteral("9000"));
        QVERIFY(rig.config.SetMyConfig(QStringLiteral("XML_PORT"), QStringLiteral("8100")));
        QCOMPARE(rig.stored(QStringLiteral("XML_PORT")), (QStringList{"8100", "9000"}));
        QCOMPARE(rig.config.GetConfigWarning(),
                 QStringLiteral("\r\n GCC: Warning: Parameter XML_PORT not unique in config database for ID s01"));
    }

    void noDeviceTouchesNothing_data()
    {
        QTest::addColumn<QString>("own");
        QTest::newRow("xxx") << "xxx";
        QTest::newRow("empty") << "";
    }
    void noDeviceTouchesNothing()
    {
        QFETCH(QString, own);
        Rig rig(engine);
        // Replaces the s01 set by the Rig, so both "no device" forms are seen by the calls below.
        rig.sys.setOwnDeviceId(own);
        QCOMPARE(rig.config.GetMyConfig(QStringLiteral("XML_PORT")), QString());
        QVERIFY(!rig.config.SetMyConfig(QStringLiteral("XML_PORT"), QStringLiteral("1")));
        QCOMPARE(rig.sys.DatabaseHits(), 0);
        QVERIFY(rig.logTexts().isEmpty()); // not even opened
    }

    // Values and names with quotes, "--" and ";" are stored and read back as they are.
    void valuesAreBound()
    {
        Rig rig(engine);
        const QString name = QStringLiteral("P'; DROP TABLE ZAXClient; --");
        const QString value = QStringLiteral("it's -- a \"test\"; DELETE FROM ZAXClientConfig");
        QVERIFY(rig.config.SetMyConfig(name, value));
        QCOMPARE(rig.config.GetMyConfig(name), value);
        // The name now exists, so this write takes the update path; the first one took the insert
        // path. Both must bind name and value.
        QVERIFY(rig.config.SetMyConfig(name, value + value));
        QCOMPARE(rig.config.GetMyConfig(name), value + value);
        // Still 8000, so the DELETE inside the value was never run as a statement.
        QCOMPARE(rig.config.GetMyConfig(QStringLiteral("XML_PORT")), QStringLiteral("8000"));
    }
};

// The moc output is included after this line because the Q_OBJECT class is defined in a .cpp and
// not in a header.
ZAX_DB_TEST_MAIN(TestClientConfig)
#include "tst_clientconfig.moc"
