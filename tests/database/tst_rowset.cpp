#include "platform/ZaxError.h"
#include "tests/support/DbFixture.h"

#include <QTest>

using namespace zax;
using namespace zax::testsupport;

// Reading the columns of a row set by name, on every engine: PostgreSQL answers names
// folded to lower case.
class TestRowSet : public EngineTestCase {
    Q_OBJECT
private Q_SLOTS:
    void columnsByName()
    {
        TestDatabase db(engine, TestDatabase::Seed::Demo);
        const QString statement = QStringLiteral("SELECT PagerID, Network FROM ZAXUser WHERE PagerID = ?");
        const RowSet first = db.sql().query(statement, {QStringLiteral("1234567")});
        QCOMPARE(first.text(QStringLiteral("Network")), QStringLiteral("PAGENET"));
        QCOMPARE(first.text(QStringLiteral("network")), QStringLiteral("PAGENET"));
        QCOMPARE(first.text(QStringLiteral("PAGERID")), QStringLiteral("1234567"));
        // The same statement again: its positions were found once and serve this row set too.
        const RowSet second = db.sql().query(statement, {QStringLiteral("0412345678")});
        QCOMPARE(second.text(QStringLiteral("Network")), QStringLiteral("SMSNET"));
        QCOMPARE(second.text(QStringLiteral("PagerID")), QStringLiteral("0412345678"));
        // Another statement puts the same names elsewhere.
        const RowSet swapped = db.sql().query(QStringLiteral("SELECT Network, PagerID FROM ZAXUser WHERE PagerID = ?"),
                                              {QStringLiteral("1234567")});
        QCOMPARE(swapped.text(QStringLiteral("PagerID")), QStringLiteral("1234567"));
        QCOMPARE(swapped.text(QStringLiteral("Network")), QStringLiteral("PAGENET"));
        try {
            first.text(QStringLiteral("Region"));
            QFAIL("a column the statement did not select was read");
        } catch (const ZaxError &e) {
            QCOMPARE(e.description(), QStringLiteral("Item cannot be found in the collection corresponding to the "
                                                     "requested name or ordinal. (Region)"));
        }
        QVERIFY_THROWS_EXCEPTION(ZaxError, RowSet().field(QStringLiteral("PagerID")));
    }
};

ZAX_DB_TEST_MAIN(TestRowSet)
#include "tst_rowset.moc"
