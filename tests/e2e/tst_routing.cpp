// Routing through the real switch: a group with pager and mobile members, a paging port
// that fails every message so that its messages move to the backup network, and a number
// nobody has, which the switch reports to the error group.
#include "tests/e2e/SwitchNetwork.h"

#include <QTest>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

constexpr int kRoutedMs = 90000;

} // namespace

class TestSwitchRouting : public EngineTestCase {
    Q_OBJECT

private slots:
    // RESCUE (group 9000001) goes once to the group client; its two pager members get
    // messages of their own on PAGENET, whose port fails them ("PETFAIL"), so both are
    // moved to SMSNET and delivered there. The unknown number ends "USERNOTINBASE" and the
    // switch's own report of it reaches the error group, whose pager member again goes
    // the backup way.
    void groupFailingPortAndErrorGroup()
    {
        SwitchNetwork net(engine);
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        QVERIFY(net.startOutputClient(QStringLiteral("g01"), {QStringLiteral("SMSACK")}));
        QVERIFY(net.startOutputClient(QStringLiteral("p01"), {QStringLiteral("PETSTX"), QStringLiteral("PETFAIL")}));
        QVERIFY(net.startOutputClient(QStringLiteral("m01"), {QStringLiteral("SMSACK")}));

        for (const QByteArray &request :
             {QByteArray("RQSTRESCUE|Team to the north gate"), QByteArray("RQST5550001|For nobody")})
            QCOMPARE(net.answerPortRequest(request), "ACK|" + request);

        const QStringList columns{QStringLiteral("Number"), QStringLiteral("Destination"),
                                  QStringLiteral("OriginalDest"), QStringLiteral("Status"), QStringLiteral("Message")};
        const QString query = QStringLiteral(
            "SELECT Number, Destination, OriginalDest, Status, Message FROM ZAXMessages ORDER BY Number, Message");
        QVERIFY2(SwitchNetwork::waitUntil([&] { return net.archiveCount() >= 6; }, kRoutedMs),
                 qPrintable(net.logText()));
        const QString report = QStringLiteral("From ZAX: User [5550001] is not in the base and Network is empty");
        const QString rescue = QStringLiteral("Team to the north gate");
        const QString moved = QStringLiteral("SMSNET|PAGENET|SMSACK|");
        // The group's mobile member gets no message of its own: the group client serves it.
        const QStringList expected{
            QStringLiteral("1234567|") + moved + report,
            QStringLiteral("1234567|") + moved + rescue,
            QStringLiteral("5550001|||USERNOTINBASE|For nobody"),
            QStringLiteral("7654321|") + moved + rescue,
            QStringLiteral("9000001|GPUID_HURN||SMSACK|") + rescue,
            QStringLiteral("ERRORGROUP|GPUID_HURN||SMSACK|") + report,
        };
        QStringList archived;
        for (const QStringList &r : net.rows(query, columns))
            archived << r.join(QLatin1Char('|'));
        QCOMPARE(archived, expected);
        QVERIFY2(net.logText().contains(QStringLiteral("PET Failed. Message reassigned")), qPrintable(net.logText()));
    }
};

ZAX_DB_TEST_MAIN(TestSwitchRouting)
#include "tst_routing.moc"
