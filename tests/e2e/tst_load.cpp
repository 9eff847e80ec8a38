#include "tests/e2e/SwitchNetwork.h"

#include <QTest>

using namespace zax::testsupport;

class TestE2eload : public EngineTestCase {
    Q_OBJECT
};

ZAX_DB_TEST_MAIN(TestE2eload)
#include "tst_load.moc"
