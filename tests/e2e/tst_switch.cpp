// The real switch program driven from outside: its answer port, the stand-in hub and
// clients as separate processes, the database it archives into.
#include "tests/e2e/SwitchNetwork.h"
#include "tests/support/ReceiptListener.h"

#include <QTest>

#include <csignal>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

constexpr int kDeliveryMs = 30000;

} // namespace

class TestSwitchProgram : public EngineTestCase {
    Q_OBJECT

private slots:
    // A message handed in at the answer port reaches the SMS client, which reports it
    // delivered: one archive row with the client's word, and the request acknowledged.
    void answerPortMessageIsDelivered()
    {
        SwitchNetwork net(engine);
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        QVERIFY(net.startOutputClient(QStringLiteral("m01"), {QStringLiteral("SMSACK")}));

        const QByteArray request = "RQST0412345678|Hello through the answer port";
        QCOMPARE(net.answerPortRequest(request), "ACK|" + request);
        QVERIFY2(SwitchNetwork::waitUntil([&] { return net.archiveCount() == 1; }, kDeliveryMs),
                 qPrintable(net.switchOutput()));
        const auto rows = net.rows(QStringLiteral("SELECT Number, Status, Message FROM ZAXMessages"),
                                   {QStringLiteral("Number"), QStringLiteral("Status"), QStringLiteral("Message")});
        QCOMPARE(rows.value(0), (QStringList{QStringLiteral("0412345678"), QStringLiteral("SMSACK"),
                                             QStringLiteral("Hello through the answer port")}));
    }

    // A request the hub link could never carry (a Chr(1) in its text or number) is refused
    // at the door: nothing of it is queued, so nothing is resent until it expires, while a
    // sound request beside it is delivered.
    void unsendableRequestIsRefused()
    {
        SwitchNetwork net(engine);
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        QVERIFY(net.startOutputClient(QStringLiteral("m01"), {QStringLiteral("SMSACK")}));

        for (const QByteArray &refused : {QByteArray("RQST0412345678|one\x01two"), QByteArray("RQST04123\x01|one")})
            QCOMPARE(net.answerPortRequest(refused), "NAK|" + refused);
        const QByteArray request = "RQST0412345678|sound";
        QCOMPARE(net.answerPortRequest(request), "ACK|" + request);
        QVERIFY2(SwitchNetwork::waitUntil([&] { return net.archiveCount() == 1; }, kDeliveryMs),
                 qPrintable(net.switchOutput()));
        QCOMPARE(net.terminateSwitch(), 0);

        const QString log = net.logText();
        QCOMPARE(log.count(QStringLiteral("SMSD: Adding new mess")), 1);
        QVERIFY2(!log.contains(QStringLiteral("Chr(1)")), qPrintable(log));
        const auto rows = net.rows(QStringLiteral("SELECT Message FROM ZAXMessages"), {QStringLiteral("Message")});
        QCOMPARE(rows, (QList<QStringList>{{QStringLiteral("sound")}}));
    }

    // A switch killed outright leaves its device row claimed. Started again unattended, it
    // is asked whether to override that claim: by default it answers No and ends with the
    // fatal error; with OverrideClaim it answers Yes, runs, and releases the row as it stops.
    void restartAfterCrash_data()
    {
        QTest::addColumn<bool>("overrideClaim");
        QTest::newRow("by default") << false;
        QTest::newRow("OverrideClaim") << true;
    }

    void restartAfterCrash()
    {
        QFETCH(bool, overrideClaim);
        SwitchNetwork net(engine);
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        ::kill(pid_t(net.switchProcess()->processId()), SIGKILL);
        QVERIFY(net.switchProcess()->waitForFinished(SwitchNetwork::kStartMs));
        QVERIFY(SwitchNetwork::waitUntil([&] { return !net.hubMembers().contains(QStringLiteral("s01")); }, 10000));
        const QString stateSql = QStringLiteral("SELECT State FROM ZAXClient WHERE Device = 's01'");
        QCOMPARE(net.rows(stateSql, {QStringLiteral("State")}).value(0).value(0), QStringLiteral("1"));

        if (overrideClaim)
            net.setSetting(QStringLiteral("Instance/OverrideClaim"), QStringLiteral("true"));
        const QString question = QStringLiteral("Do you wish to overide the Client s01 system state (answered %1)");
        if (!overrideClaim) {
            QVERIFY(net.startSwitch(0, {}));
            QCOMPARE(net.waitForSwitchExit(), 1);
            const QString out = net.switchOutput();
            QVERIFY2(out.contains(question.arg(QStringLiteral("No"))), qPrintable(out));
            QVERIFY2(out.contains(QStringLiteral("FATAL ERROR: Load function has failed")), qPrintable(out));
            return;
        }
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        QVERIFY2(net.switchOutput().contains(question.arg(QStringLiteral("Yes"))), qPrintable(net.switchOutput()));
        QCOMPARE(net.terminateSwitch(), 0);
        QCOMPARE(net.rows(stateSql, {QStringLiteral("State")}).value(0).value(0), QStringLiteral("0"));
    }

    // A message from a source through the hub, delivered with the paging handshake and a
    // receipt asked for: archived once, the receipt reaches its receiver and reads back.
    void hubMessageWithReceipt()
    {
        SwitchNetwork net(engine);
        test::ReceiptListener receiver;
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        QVERIFY(net.startOutputClient(QStringLiteral("p01"), {QStringLiteral("PETSTX"), QStringLiteral("PETACK")}));
        QVERIFY(net.startSource(QStringLiteral("a01"), receiver.ackAddress()));
        QVERIFY(net.sendFromSource(QStringLiteral("a01"), QStringLiteral("1234567"), QStringLiteral("Page me")));

        QVERIFY2(SwitchNetwork::waitUntil([&] { return !receiver.receipts().isEmpty(); }, kDeliveryMs),
                 qPrintable(net.switchOutput()));
        const test::ParsedReceipt receipt = test::parseReceipt(receiver.receipts().first());
        QVERIFY2(receipt.error.isEmpty(), qPrintable(receipt.error));
        QCOMPARE(receipt.text.value(QStringLiteral("PagerPin")), QStringLiteral("1234567"));
        QCOMPARE(receipt.text.value(QStringLiteral("MachineName")), QStringLiteral("a01"));

        QCOMPARE(net.archiveCount(), 1);
        const auto rows = net.rows(QStringLiteral("SELECT Source, Status FROM ZAXMessages"),
                                   {QStringLiteral("Source"), QStringLiteral("Status")});
        QCOMPARE(rows.value(0), (QStringList{QStringLiteral("a01"), QStringLiteral("PETACK")}));
        // Nothing more arrives for it: it was archived once.
        QTest::qWait(3000);
        QCOMPARE(net.archiveCount(), 1);
    }

    // Messages still waiting when the switch is stopped (no client to send them) are not
    // lost with the queue: each goes to the archive as it stands, with a line saying so.
    void messagesWaitingAtTheStopAreArchived()
    {
        SwitchNetwork net(engine);
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        for (const char *text : {"waiting one", "waiting two", "waiting three"})
            QVERIFY(net.inject(QStringLiteral("0412345678"), QLatin1String(text)));

        QCOMPARE(net.terminateSwitch(), 0);

        const auto rows = net.rows(QStringLiteral("SELECT MessID, Message FROM ZAXMessages ORDER BY Message"),
                                   {QStringLiteral("MessID"), QStringLiteral("Message")});
        QCOMPARE(rows.size(), 3);
        const QString log = net.logText();
        for (const QStringList &row : rows) {
            const QString line = QStringLiteral("Main: Message %1 archived and dropped with the queue.").arg(row[0]);
            QVERIFY2(log.contains(line), qPrintable(line + QLatin1Char('\n') + log));
        }
        QCOMPARE(rows.value(0).value(1), QStringLiteral("waiting one"));
    }

    // SIGTERM while connected: the switch logs off, releases its device row, writes its
    // last log lines and ends with 0; a second copy with the same lock is refused.
    void terminatedWhileConnected()
    {
        SwitchNetwork net(engine);
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZAX_CONFIG"), net.db().iniPath());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(ZAX_SWITCH_BIN), {});
        QVERIFY(second.waitForFinished(SwitchNetwork::kStartMs));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("Another instance")));

        QCOMPARE(net.terminateSwitch(), 0);
        QVERIFY(SwitchNetwork::waitUntil([&] { return !net.hubMembers().contains(QStringLiteral("s01")); }, 5000));
        const auto row = net.rows(QStringLiteral("SELECT State, Available FROM ZAXClient WHERE Device = 's01'"),
                                  {QStringLiteral("State"), QStringLiteral("Available")});
        QCOMPARE(row.value(0), (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
        QVERIFY2(net.logText().contains(QStringLiteral("now operational")), qPrintable(net.logDir()));
    }
};

ZAX_DB_TEST_MAIN(TestSwitchProgram)
#include "tst_switch.moc"
