#include "tests/support/DbFixture.h"

#include <QTest>

using namespace zax;
using namespace zax::testsupport;

class TestDbConnection : public EngineTestCase {
    Q_OBJECT
private Q_SLOTS:
    void opens()
    {
        GatewayRig rig(engine);
        QVERIFY(rig.sys.OpenSystemDatabase());
    }
};

ZAX_DB_TEST_MAIN(TestDbConnection)
#include "tst_dbconnection.moc"
