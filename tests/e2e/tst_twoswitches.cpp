#include "tests/e2e/SwitchNetwork.h"

#include <QTest>

using namespace zax::testsupport;

class TestE2etwoswitches : public EngineTestCase {
    Q_OBJECT
};

ZAX_DB_TEST_MAIN(TestE2etwoswitches)
#include "tst_twoswitches.moc"
