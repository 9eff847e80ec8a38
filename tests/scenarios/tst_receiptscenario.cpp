/*
 * Takes one paging message through the engine to its end and checks the receipt that an XMLSender
 * delivers over a socket. The rig and the sender share one clock, which the test moves by hand,
 * while the socket needs real time. Client reports and engine passes finish the message and queue
 * its receipt; sender ticks then send it, and the parsed XML is compared with the message and its
 * archive row.
 */
#include "log/LogOutputs.h"
#include "console/services/XMLSender.h"
#include "tests/support/DbRows.h"
#include "tests/support/ReceiptListener.h"
#include "tests/support/ScenarioRig.h"

#include <QTest>

using namespace zax;
using namespace zax::testsupport;

namespace {

constexpr int kWaitMs = 5000;

struct QuietView final : XMLSenderView {
    void txbStatus(const QString &) override {}
    void txbAckArraySize(const QString &) override {}
    void lbMaxQue(const QString &) override {}
    void txbXMLAddress(const QString &) override {}
    void txbXMLPort(const QString &) override {}
};

// Reports success without writing, so the XML log leaves no file behind.
struct NoFile final : LineFile {
    bool AddLog(const QString &) override { return true; }
};

QString receiptTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

class TestReceiptScenario : public EngineTestCase {
    Q_OBJECT
private Q_SLOTS:
    // A paging delivery completed by the engine on the real database: its receipt goes
    // through the receipt store and sender to a listening receiver and reads back whole.
    void completedMessageReceiptArrives()
    {
        test::ReceiptListener listener;
        ScenarioRig r(engine);
        NoFile file;
        XmlLog xmlLog(r.clock, RegionalFormats(), file);
        QuietView view;
        XMLSender sender(r.clock, RegionalFormats(), r.log, xmlLog, view);
        sender.InitXMLAckArray();
        r.sendReceiptsTo(sender);

        r.announce(QStringLiteral("p01"), QStringLiteral("READY"));
        MessageType m =
            r.newMessage(4002, QStringLiteral("a01"), QStringLiteral("1234567"), QStringLiteral("Call base"));
        m.Hash = QStringLiteral("h-77");
        // The receipt goes to the address carried in the message, so this points it at the
        // listener.
        m.InterfaceAddress = listener.ackAddress();
        m.Machine = QStringLiteral("DESK1");
        // Taken before the passes move the clock on; the receipt must give this as the time
        // requested.
        const QDateTime created = r.clock.now();
        r.arrive(m);
        // The first pass allocates the port, the second sends.
        r.tick(2);
        r.report(QStringLiteral("p01"), 4002, QStringLiteral("PETSTX"));
        r.report(QStringLiteral("p01"), 4002, QStringLiteral("PETACK"));
        r.tick();
        // PETACK alone does not end the message: the port must first confirm the delete. The two
        // passes after this mark it done, then archive and clear it.
        r.report(QStringLiteral("p01"), 4002, QStringLiteral("MESSDELETED"));
        r.tick(2);
        QCOMPARE(r.entryOf(4002), -1);
        QCOMPARE(sender.CountXMLAcks(), 1);
        QVERIFY(r.receipts.receipts.isEmpty()); // the double was not used

        // The 50 ms timer until the receipt is out; a connection under way gets real time.
        for (int n = 0; n < 200 && (sender.CountXMLAcks() > 0 || sender.SendState() != 0); ++n) {
            // At most 200 rounds of 50 ms, 10 s on the test's clock, so a sender that gets stuck
            // ends the loop.
            r.clock.advanceMSecs(50);
            QCoreApplication::processEvents();
            sender.tick();
            (void)QTest::qWaitFor(
                [&] {
                    // Moving the test's clock does not advance a connection attempt. The result is
                    // ignored, as the check on the listener decides.
                    const int s = sender.socket().state();
                    return s != SocketAdapter::ResolvingHost && s != SocketAdapter::Connecting;
                },
                kWaitMs);
        }
        // The sender can be finished before the listener has read everything.
        QTRY_COMPARE_WITH_TIMEOUT(listener.receipts().size(), 1, kWaitMs);
        const test::ParsedReceipt receipt = test::parseReceipt(listener.receipts()[0]);
        QCOMPARE(receipt.error, QString());
        QCOMPARE(receipt.root, QStringLiteral("MessageReceipt"));
        QCOMPARE(receipt.text["PagerPin"], QStringLiteral("1234567"));
        QCOMPARE(receipt.text["MachineName"], QStringLiteral("DESK1"));
        QCOMPARE(receipt.text["MessageHash"], QStringLiteral("h-77"));
        QCOMPARE(receipt.text["TimeRequested"], receiptTime(created));
        QCOMPARE(receipt.text["DeliveredSuccess"], QStringLiteral("True"));
        // The delivery time is the archive's Sent value, the moment of acceptance, not the later
        // end of the message.
        QCOMPARE(receipt.text["DeliveredDateTime"], receiptTime(r.archiveRow(4002).dateTime(QStringLiteral("Sent"))));
        QCOMPARE(receipt.text["DeliveredStatus"], QStringLiteral("4002 Delivered to the pager network"));
    }
};

ZAX_DB_TEST_MAIN(TestReceiptScenario)
#include "tst_receiptscenario.moc"
