#include "console/services/XMLSender.h"
#include "log/LogOutputs.h"
#include "log/SystemLog.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"
#include "tests/support/ReceiptListener.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

using namespace zax;
using namespace zax::test;

namespace {

constexpr int kWaitMs = 5000;

// Counts the sender's connection attempts with the test-clock time each started; its send
// can be told to fail, as a real one cannot be made to.
class WatchedSocket final : public SocketAdapter {
public:
    explicit WatchedSocket(const Clock &clock) : clock_(clock) {}
    bool connectToHost(const QString &host, int port) override
    {
        attempts.append(clock_.now());
        hosts.append(QStringLiteral("%1|%2").arg(host).arg(port));
        return SocketAdapter::connectToHost(host, port);
    }
    // A close that fails leaves the connection as it was.
    bool close() override
    {
        if (failCloses > 0) {
            --failCloses;
            setLastError(kErrOther, QStringLiteral("close refused"));
            return false;
        }
        return SocketAdapter::close();
    }
    bool send(const QByteArray &bytes) override
    {
        if (failSends > 0) {
            --failSends;
            setLastError(kErrOther, QStringLiteral("only part of the receipt was written"));
            return false;
        }
        return SocketAdapter::send(bytes);
    }
    bool connecting() const
    {
        const int s = state();
        return s == ResolvingHost || s == HostResolved || s == Connecting;
    }

    QList<QDateTime> attempts;
    QStringList hosts;
    int failSends = 0;
    int failCloses = 0;

private:
    const Clock &clock_;
};

struct SenderView final : XMLSenderView {
    QString status, arraySize, maxQue, address, port;
    bool failNextStatus = false;
    void txbStatus(const QString &text) override
    {
        if (failNextStatus) {
            failNextStatus = false;
            throw ZaxError(QStringLiteral("Out of memory"));
        }
        status = text;
    }
    void txbAckArraySize(const QString &text) override { arraySize = text; }
    void lbMaxQue(const QString &caption) override { maxQue = caption; }
    void txbXMLAddress(const QString &text) override { address = text; }
    void txbXMLPort(const QString &text) override { port = text; }
};

struct Lines final : LogOutput, LineFile {
    QStringList switchLog; // "<id>|<text>"
    QStringList xmlLog;
    void writeLine(const QString &id, const QString &text) override { switchLog.append(id + QLatin1Char('|') + text); }
    bool AddLog(const QString &line) override
    {
        xmlLog.append(line);
        return true;
    }
};

// The receipt sender with a watched socket, driven by calling tick() with the test clock.
struct ReceiptFixture {
    ReceiptFixture()
    {
        log.addOutput(&lines);
        xmlLog.setEnabled(true);
        sender.InitXMLAckArray();
    }

    // 50 ms pass and the timer fires. Pending socket events run first; with `settle`, a
    // connection under way is given the real time it needs to be answered (at once on
    // loopback), so that the test clock does not overtake it.
    void tick(bool settle = false)
    {
        clock.advanceMSecs(50);
        QCoreApplication::processEvents();
        try {
            sender.tick();
        } catch (...) {
            ++escaped;
        }
        if (settle && socket->connecting())
            (void)QTest::qWaitFor([this] { return !socket->connecting(); }, kWaitMs);
    }
    // Ticks until `done` holds or `seconds` of the test clock have passed.
    bool runUntil(const std::function<bool()> &done, double seconds, bool settle = true)
    {
        const QDateTime end = clock.now().addMSecs(qint64(seconds * 1000));
        while (!done()) {
            if (clock.now() >= end)
                return false;
            tick(settle);
        }
        return true;
    }
    // Ticks until the store is empty and the sender idle.
    bool sendAll(double seconds = 10)
    {
        return runUntil([this] { return sender.CountXMLAcks() == 0 && sender.SendState() == 0; }, seconds);
    }

    void store(std::int32_t messId, const QString &ackAddress, const QString &hash = QStringLiteral("h1"))
    {
        sender.StoreXMLPacket(messId, QStringLiteral("1234567"), hash, QStringLiteral("DESK1"), ackAddress, 1,
                              QStringLiteral("Delivered to the pager network"), clock.nowDays(), true, clock.nowDays());
    }

    // The status lines so far, oldest first (as the XML log has them).
    QStringList status() const
    {
        QStringList out;
        for (const QString &line : lines.xmlLog)
            out.append(line.mid(line.indexOf(QLatin1Char('\t')) + 1));
        return out;
    }
    QStringList statusWithout(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : status())
            if (!line.startsWith(prefix))
                out.append(line);
        return out;
    }
    QStringList switchLog()
    {
        while (log.pendingLines() > 0)
            log.FlushSystemLog();
        return lines.switchLog;
    }

    TestClock clock;
    SystemLog log;
    Lines lines;
    XmlLog xmlLog{clock, RegionalFormats(), lines};
    SenderView view;
    WatchedSocket *socket = new WatchedSocket(clock);
    XMLSender sender{clock, RegionalFormats(), log, xmlLog, view, std::unique_ptr<SocketAdapter>(socket)};
    int escaped = 0;
};

double at(int h, int m, int s)
{
    return oledate::fromDateTime(QDateTime(QDate(2026, 12, 17), QTime(h, m, s)));
}

// Milliseconds between consecutive attempts.
QList<qint64> gaps(const QList<QDateTime> &attempts)
{
    QList<qint64> out;
    for (qsizetype k = 1; k < attempts.size(); ++k)
        out.append(attempts[k - 1].msecsTo(attempts[k]));
    return out;
}

bool isOneAsciiLine(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\n' || c == '\r')
            return false;
    return true;
}

} // namespace

class TestReceipts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One receipt, tick by tick: slot 1 first, the reader moves onto it, builds the XML and
    // asks for the send, connects, sees "Connected", sends and frees the slot, closes.
    void oneReceiptTickByTick()
    {
        ReceiptFixture f;
        ReceiptListener listener("HELLO");
        f.store(4002, listener.ackAddress());
        QVERIFY(f.sender.slot(1).InUse);
        QCOMPARE(f.sender.WriteIdx(), 1);
        QCOMPARE(f.sender.ReadIdx(), 0);
        QCOMPARE(f.sender.slot(1).Expiry, f.clock.nowDays() + oledate::kOneMinute);

        f.tick(); // the reader moves on to slot 1
        QCOMPARE(f.sender.ReadIdx(), 1);
        QCOMPARE(f.sender.SendState(), 0);
        f.tick(); // the receipt is built and the send requested
        QCOMPARE(f.sender.SendState(), 1);
        QVERIFY(f.sender.AckBusy());
        QCOMPARE(f.view.address, QStringLiteral("127.0.0.1"));
        QCOMPARE(f.view.port, QString::number(listener.port()));
        f.tick(); // connecting
        QCOMPARE(f.sender.SendState(), 2);
        QCOMPARE(f.socket->hosts, QStringList{QStringLiteral("127.0.0.1|%1").arg(listener.port())});
        QTRY_COMPARE_WITH_TIMEOUT(f.socket->state(), int(SocketAdapter::Connected), kWaitMs);
        f.tick(); // "Connected" seen
        QTRY_VERIFY_WITH_TIMEOUT(f.status().contains(QStringLiteral("-----> HELLO")), kWaitMs);
        QCOMPARE(f.sender.XMLReply(), QStringLiteral("HELLO"));
        QVERIFY(f.sender.slot(1).InUse);
        f.tick(); // sent, slot freed
        QCOMPARE(f.sender.SendState(), 3);
        QVERIFY(!f.sender.slot(1).InUse);
        QVERIFY(!f.sender.AckBusy());
        f.tick(); // closed
        QCOMPARE(f.sender.SendState(), 0);
        QCOMPARE(f.socket->state(), int(SocketAdapter::Closed));
        QTRY_COMPARE_WITH_TIMEOUT(listener.receipts().size(), 1, kWaitMs);

        const QString xml = QString::fromLatin1(listener.receipts()[0]);
        QCOMPARE(f.statusWithout(QStringLiteral("State: ")),
                 (QStringList{QStringLiteral("QUEUE: SEND ACK. Pos[1] Hash is [h1]"), QStringLiteral("-----> HELLO"),
                              QStringLiteral("SEND: Sending [") + xml + QLatin1Char(']'),
                              QStringLiteral("SEND: Close TCP")}));
        const QStringList all = f.status();
        QVERIFY(all.indexOf(QStringLiteral("State: Connected")) >= 0);
        QVERIFY(all.indexOf(QStringLiteral("State: Connected")) <
                all.indexOf(QStringLiteral("SEND: Sending [") + xml + QLatin1Char(']')));
        QCOMPARE(f.view.arraySize, QStringLiteral("0"));
        QCOMPARE(f.escaped, 0);
    }

    // Receipts as the receiver reads them, over a real socket: every field in its place, the
    // outcome in DeliveredStatus, and a line that stays one line of pure ASCII and well-formed
    // XML whatever the texts hold.
    void receiptParsesBack_data()
    {
        QTest::addColumn<QString>("pagerPin");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<int>("errorNo");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("readPin");
        QTest::addColumn<QString>("readStatus");
        QTest::newRow("delivered") << "1234567"
                                   << "DESK1" << 1 << "Delivered to the pager network" << true << "1234567"
                                   << "4002 Delivered to the pager network";
        QTest::newRow("failed") << "0412345678"
                                << "DESK2" << 12 << "Pager not in base" << false << "0412345678"
                                << "4002 Error 12: Pager not in base";
        QTest::newRow("markup in the pin") << "<12&34>"
                                           << "A&B" << 3 << "Rejected <modem>" << false << "<12&34>"
                                           << "4002 Error 3: Rejected <modem>";
        QTest::newRow("non-ASCII in the pin")
            << QString::fromUtf8("Zoë-日本-\U0001F600") << QString::fromUtf8("Büro") << 1
            << QString::fromUtf8("Zugestellt ✓") << true << QString::fromUtf8("Zoë-日本-\U0001F600")
            << QString::fromUtf8("4002 Zugestellt ✓");
        QTest::newRow("characters XML forbids left out") << QStringLiteral("12\x01"
                                                                           "34\x1b") +
                                                                QChar(0xD800) + QChar(0xFFFE)
                                                         << "DESK1" << 1 << "ok" << true << "1234"
                                                         << "4002 ok";
        QTest::newRow("line ends kept, the line stays one line") << "12\r\n34\t5"
                                                                 << "DESK1" << 1 << "ok" << true << "12\r\n34\t5"
                                                                 << "4002 ok";
    }
    void receiptParsesBack()
    {
        QFETCH(QString, pagerPin);
        QFETCH(QString, machine);
        QFETCH(int, errorNo);
        QFETCH(QString, statusText);
        QFETCH(bool, success);
        QFETCH(QString, readPin);
        QFETCH(QString, readStatus);
        ReceiptFixture f;
        ReceiptListener listener;
        f.sender.StoreXMLPacket(4002, pagerPin, QStringLiteral("h-77"), machine, listener.ackAddress(),
                                std::int16_t(errorNo), statusText, at(13, 45, 1), success, at(9, 5, 7));
        QVERIFY(f.sendAll());
        QTRY_COMPARE_WITH_TIMEOUT(listener.receipts().size(), 1, kWaitMs);
        const QByteArray bytes = listener.receipts()[0];

        QVERIFY2(isOneAsciiLine(bytes), bytes.constData());
        QVERIFY(bytes.startsWith("<MessageReceipt xmlns=\"PagerMessageSchema.xsd\"><PagerPin>"));
        QVERIFY(bytes.endsWith("</DeliveredStatus></MessageReceipt>"));
        const ParsedReceipt r = parseReceipt(bytes);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.root, QStringLiteral("MessageReceipt"));
        QCOMPARE(r.xmlns, QStringLiteral("PagerMessageSchema.xsd"));
        QCOMPARE(r.names, (QStringList{"PagerPin", "MachineName", "TimeRequested", "MessageHash", "DeliveredSuccess",
                                       "DeliveredDateTime", "DeliveredStatus"}));
        QCOMPARE(r.text["PagerPin"], readPin);
        QCOMPARE(r.text["MachineName"], machine);
        QCOMPARE(r.text["TimeRequested"], QStringLiteral("2026-12-17 09:05:07"));
        QCOMPARE(r.text["MessageHash"], QStringLiteral("h-77"));
        QCOMPARE(r.text["DeliveredSuccess"], success ? QStringLiteral("True") : QStringLiteral("False"));
        QCOMPARE(r.text["DeliveredDateTime"], QStringLiteral("2026-12-17 13:45:01"));
        QCOMPARE(r.text["DeliveredStatus"], readStatus);
    }

    // The receiver is split at the last ":"; an address or port that cannot be used drops the
    // receipt without a connection.
    void receiverAddress_data()
    {
        QTest::addColumn<QString>("ackAddress");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("dropLine");
        const QString badAddress = QStringLiteral("SEND: Bad XML Ack address. Ignore packet.");
        const QString badPort = QStringLiteral("SEND: Bad XML Ack port. Ignore packet.");
        QTest::newRow("address and port") << "10.0.0.5:8000"
                                          << "10.0.0.5"
                                          << "8000"
                                          << "";
        QTest::newRow("the last colon splits") << "fe80::1:9000"
                                               << "fe80::1"
                                               << "9000"
                                               << "";
        QTest::newRow("no colon") << "receiver"
                                  << ""
                                  << "" << badAddress;
        QTest::newRow("nothing before the colon") << ":8000"
                                                  << ""
                                                  << "8000" << badAddress;
        QTest::newRow("no port") << "10.0.0.5:"
                                 << "10.0.0.5"
                                 << "" << badPort;
        QTest::newRow("port not a number") << "10.0.0.5:80a0"
                                           << "10.0.0.5"
                                           << "80a0" << badPort;
        QTest::newRow("port out of range") << "10.0.0.5:70000"
                                           << "10.0.0.5"
                                           << "70000" << badPort;
    }
    void receiverAddress()
    {
        QFETCH(QString, ackAddress);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, dropLine);
        ReceiptFixture f;
        f.store(7, ackAddress);
        f.tick();
        f.tick(); // built: the receiver shown
        QCOMPARE(f.view.address, host);
        QCOMPARE(f.view.port, port);
        f.tick(); // connect, or drop
        if (dropLine.isEmpty()) {
            QCOMPARE(f.socket->hosts, QStringList{host + QLatin1Char('|') + port});
            QCOMPARE(f.sender.SendState(), 2);
            return;
        }
        QCOMPARE(f.status().last(), dropLine);
        QVERIFY(f.socket->hosts.isEmpty());
        QVERIFY(!f.sender.slot(1).InUse);
        QVERIFY(!f.sender.AckBusy());
        QCOMPARE(f.sender.SendState(), 0);
    }

    // A receiver that never answers: an attempt every 2 s, each ended by the connect timer,
    // then the receipt is dropped once it is a minute old.
    void receiverNeverAnswers()
    {
        DeafReceiver deaf;
        QVERIFY(deaf.ready());
        ReceiptFixture f;
        const QDateTime stored = f.clock.now();
        f.store(9, deaf.ackAddress(), QStringLiteral("h9"));
        const QString dropped = QStringLiteral("QUEUE: ACK Message expired. Pos[1] Hash is [h9]");
        QVERIFY(f.runUntil([&] { return f.status().contains(dropped); }, 70, false));
        const qint64 droppedAfter = stored.msecsTo(f.clock.now());
        QVERIFY2(droppedAfter >= 60000 && droppedAfter <= 62500, qPrintable(QString::number(droppedAfter)));
        QVERIFY(!f.sender.slot(1).InUse);
        QCOMPARE(f.sender.CountXMLAcks(), 0);

        const QList<qint64> between = gaps(f.socket->attempts);
        QVERIFY2(f.socket->attempts.size() >= 26 && f.socket->attempts.size() <= 29,
                 qPrintable(QString::number(f.socket->attempts.size())));
        for (const qint64 ms : between)
            QVERIFY2(ms >= 2000 && ms <= 2300, qPrintable(QString::number(ms)));
        QCOMPARE(f.status().count(QStringLiteral("SEND: TCP timer expired")), f.socket->attempts.size());
        QCOMPARE(f.status().count(QStringLiteral("QUEUE: socket idle restart.")), f.socket->attempts.size() - 1);

        const qsizetype attempts = f.socket->attempts.size();
        f.runUntil([] { return false; }, 5, false);
        QCOMPARE(f.socket->attempts.size(), attempts); // nothing more once dropped
    }

    // A refused connection waits out the 2 s of its attempt before the next one, and the
    // receipt arrives once the receiver listens.
    void refusedConnection()
    {
        ReceiptFixture f;
        RefusingPort refusing;
        QVERIFY(refusing.port() != 0);
        f.store(11, QStringLiteral("127.0.0.1:%1").arg(refusing.port()));
        f.runUntil([] { return false; }, 10);
        QVERIFY2(f.socket->attempts.size() >= 4 && f.socket->attempts.size() <= 5,
                 qPrintable(QString::number(f.socket->attempts.size())));
        for (const qint64 ms : gaps(f.socket->attempts))
            QVERIFY2(ms >= 2000, qPrintable(QString::number(ms)));
        const QString refused = QStringLiteral("WINSOCK_ERROR -----> %1  ").arg(SocketAdapter::kErrConnectionRefused);
        QVERIFY(f.status().filter(refused).size() == f.socket->attempts.size());
        QVERIFY(f.sender.slot(1).InUse);

        ReceiptListener late(refusing.listen());
        QVERIFY(f.sendAll());
        QTRY_COMPARE_WITH_TIMEOUT(late.receipts().size(), 1, kWaitMs);
        QCOMPARE(parseReceipt(late.receipts()[0]).text["DeliveredStatus"],
                 QStringLiteral("11 Delivered to the pager network"));
    }

    // A send that does not take every byte is no delivery: the slot is kept and the attempt
    // is closed and repeated 2 s later.
    void sendNotWhole()
    {
        ReceiptFixture f;
        ReceiptListener listener;
        f.socket->failSends = 1;
        f.store(12, listener.ackAddress());
        QVERIFY(f.runUntil(
            [&] {
                return f.status().contains(QStringLiteral("SEND: Send failed [only part of the receipt was written]"));
            },
            5));
        QVERIFY(f.sender.slot(1).InUse);
        QVERIFY(f.sendAll());
        QTRY_COMPARE_WITH_TIMEOUT(listener.receipts().size(), 1, kWaitMs);
        QCOMPARE(parseReceipt(listener.receipts()[0]).text["DeliveredStatus"],
                 QStringLiteral("12 Delivered to the pager network"));
        QCOMPARE(f.socket->attempts.size(), 2);
        QVERIFY(gaps(f.socket->attempts)[0] >= 2000);
        QCOMPARE(f.status().count(QStringLiteral("QUEUE: socket idle restart.")), 1);
    }

    // A socket left open by the last receipt (its close failed) is closed first: the next
    // receipt's attempt says so, closes, and starts again on the closed socket.
    void aSocketLeftOpenIsClosedFirst()
    {
        ReceiptFixture f;
        ReceiptListener listener;
        f.store(21, listener.ackAddress(), QStringLiteral("h21"));
        f.store(22, listener.ackAddress(), QStringLiteral("h22"));
        f.socket->failCloses = 1;
        QVERIFY(f.sendAll());
        QTRY_COMPARE_WITH_TIMEOUT(listener.receipts().size(), 2, kWaitMs);
        QCOMPARE(f.socket->attempts.size(), 2);

        const QStringList lines = f.statusWithout(QStringLiteral("State: "));
        const qsizetype second = lines.indexOf(QStringLiteral("QUEUE: SEND ACK. Pos[2] Hash is [h22]"));
        QVERIFY(second > 0);
        QCOMPARE(lines.mid(second, 4),
                 (QStringList{QStringLiteral("QUEUE: SEND ACK. Pos[2] Hash is [h22]"),
                              QStringLiteral("SEND: Socket not closed...."), QStringLiteral("SEND: Close TCP"),
                              QStringLiteral("QUEUE: socket idle restart.")}));
        QVERIFY(lines.at(second + 4).startsWith(QStringLiteral("SEND: Sending [")));
    }

    // A receipt already a minute old when the sender reaches it (the window thread was held
    // up) is dropped without a connection.
    void aReceiptFoundExpiredIsDroppedUnsent()
    {
        ReceiptFixture f;
        f.store(31, QStringLiteral("10.0.0.5:8000"), QStringLiteral("h31"));
        f.clock.advanceSeconds(61);
        for (int n = 0; n < 5; ++n)
            f.tick();
        QCOMPARE(f.status(), QStringList{QStringLiteral("QUEUE: Message expire. Pos[1] Hash is [h31]")});
        QVERIFY(!f.sender.slot(1).InUse);
        QVERIFY(!f.sender.AckBusy());
        QVERIFY(f.socket->hosts.isEmpty());
    }

    // A socket error ends the attempt at once: the socket is closed with the RESTART line and
    // the receipt is built afresh on the next tick, without waiting for the connect timer.
    void aSocketErrorRestartsTheAttempt()
    {
        ReceiptFixture f;
        RefusingPort refusing;
        QVERIFY(refusing.port() != 0);
        f.store(41, QStringLiteral("127.0.0.1:%1").arg(refusing.port()), QStringLiteral("h41"));
        QVERIFY(f.runUntil([&] { return f.status().contains(QStringLiteral("RESTART: closing socket...")); }, 1.5));
        QCOMPARE(f.sender.SendState(), 0);
        QCOMPARE(f.socket->state(), int(SocketAdapter::Closed));
        f.tick();

        const QStringList lines = f.statusWithout(QStringLiteral("State: "));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("QUEUE: SEND ACK. Pos[1] Hash is [h41]"));
        QVERIFY2(
            lines[1].startsWith(QStringLiteral("WINSOCK_ERROR -----> %1  ").arg(SocketAdapter::kErrConnectionRefused)),
            qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("RESTART: closing socket..."));
        QCOMPARE(lines[3], QStringLiteral("QUEUE: SEND ACK. Pos[1] Hash is [h41]"));
        QVERIFY(f.sender.AckBusy());
    }

    // A full store refuses the new receipt, with its message id, and keeps every stored one,
    // the one in flight included.
    void storeFull()
    {
        ReceiptFixture f;
        f.store(1000, QStringLiteral("10.0.0.5:8000"), QStringLiteral("first"));
        f.tick();
        f.tick(); // slot 1 in flight
        QVERIFY(f.sender.AckBusy());
        for (int n = 1; n <= 100; ++n)
            f.store(1000 + n, QStringLiteral("10.0.0.5:8000"));
        QCOMPARE(f.sender.CountXMLAcks(), 101);
        QCOMPARE(f.sender.WriteIdx(), 0);
        QVERIFY(f.switchLog().isEmpty());

        f.store(2000, QStringLiteral("10.0.0.5:8000"));
        QCOMPARE(f.switchLog(),
                 QStringList{QStringLiteral("2000| SXP: XML Ack array full. Receipt for message 2000 refused.")});
        QCOMPARE(f.sender.CountXMLAcks(), 101);
        QCOMPARE(f.sender.WriteIdx(), 0);
        QCOMPARE(f.sender.slot(1).MessID, 1000);
        QCOMPARE(f.sender.slot(1).MessageHash, QStringLiteral("first"));
        QCOMPARE(f.sender.slot(0).MessID, 1100);

        f.sender.InitXMLAckArray();
        QCOMPARE(f.sender.CountXMLAcks(), 0);
        f.store(3000, QStringLiteral("10.0.0.5:8000"));
        QCOMPARE(f.sender.WriteIdx(), 1);
    }

    // Before the reader has moved, the store holds 100: the slot the reader stands on is not
    // written, or the store would read as empty and strand the receipts behind it.
    void storeFullBeforeTheFirstTick()
    {
        ReceiptFixture f;
        ReceiptListener listener;
        for (int n = 1; n <= 101; ++n)
            f.store(n, listener.ackAddress());
        QCOMPARE(f.sender.CountXMLAcks(), 100);
        QCOMPARE(f.switchLog(),
                 QStringList{QStringLiteral("101| SXP: XML Ack array full. Receipt for message 101 refused.")});
        QVERIFY(f.sendAll(60));
        QTRY_COMPARE_WITH_TIMEOUT(listener.receipts().size(), 100, kWaitMs);
        QList<int> ids;
        for (const QByteArray &receipt : listener.receipts())
            ids.append(parseReceipt(receipt).text["DeliveredStatus"].section(QLatin1Char(' '), 0, 0).toInt());
        std::sort(ids.begin(), ids.end());
        QList<int> expected;
        for (int n = 1; n <= 100; ++n)
            expected.append(n);
        QCOMPARE(ids, expected);
    }

    void queueDepth_data()
    {
        QTest::addColumn<int>("readIdx");
        QTest::addColumn<int>("writeIdx");
        QTest::addColumn<int>("depth");
        QTest::newRow("empty") << 0 << 0 << 0;
        QTest::newRow("forward") << 1 << 3 << 2;
        QTest::newRow("around the end") << 98 << 2 << 5;
        QTest::newRow("last to first") << 100 << 0 << 1;
        QTest::newRow("full lap") << 5 << 4 << 100;
    }
    void queueDepth()
    {
        QFETCH(int, readIdx);
        QFETCH(int, writeIdx);
        QFETCH(int, depth);
        QCOMPARE(XMLQueueDepth(readIdx, writeIdx), depth);
    }

    // MaxQue is one more than the greatest depth seen, shown from the first tick on, and
    // never falls.
    void maxQue()
    {
        ReceiptFixture f;
        f.tick();
        QCOMPARE(f.view.maxQue, QStringLiteral("Max Que = 1"));
        for (int n = 1; n <= 3; ++n)
            f.store(n, QStringLiteral("10.0.0.5:8000"));
        f.tick(); // the reader moves to slot 1: depth 2
        QCOMPARE(f.sender.MaxQue(), 3);
        QCOMPARE(f.view.maxQue, QStringLiteral("Max Que = 3"));
        f.sender.InitXMLAckArray();
        f.tick();
        QCOMPARE(f.view.maxQue, QStringLiteral("Max Que = 3"));
    }

    // Status lines go in front, "<time>  <line>" CR LF; past 5000 characters the text loses
    // from its end what the new line adds, so it stays near 5000.
    void statusText()
    {
        ReceiptFixture f;
        f.sender.AddXMLStatus(QStringLiteral("first"));
        QCOMPARE(f.sender.XMLStatusText(), QStringLiteral("10:15:30  first\r\n"));
        QCOMPARE(f.view.status, f.sender.XMLStatusText());
        QCOMPARE(f.view.arraySize, QStringLiteral("0"));
        while (f.sender.XMLStatusText().size() <= XMLSender::kStatusTextLimit)
            f.sender.AddXMLStatus(QStringLiteral("line %1").arg(f.sender.XMLStatusText().size()));
        const QString before = f.sender.XMLStatusText();
        const QString entry = QStringLiteral("10:15:30  ") + QString(40, QLatin1Char('x')) + QStringLiteral("\r\n");
        f.sender.AddXMLStatus(QString(40, QLatin1Char('x')));
        QCOMPARE(f.sender.XMLStatusText().size(), before.size());
        QCOMPARE(f.sender.XMLStatusText(), entry + before.left(before.size() - entry.size()));
        for (int n = 0; n < 3000; ++n)
            f.sender.AddXMLStatus(QStringLiteral("status %1").arg(n));
        QVERIFY(f.sender.XMLStatusText().size() <= XMLSender::kStatusTextLimit + entry.size());
        QVERIFY(f.sender.XMLStatusText().startsWith(QStringLiteral("10:15:30  status 2999\r\n")));
        QCOMPARE(f.status().last(), QStringLiteral("status 2999"));
    }

    // The "Send Test" button's receipt reaches the receiver in the two boxes.
    void testReceipt()
    {
        ReceiptFixture f;
        ReceiptListener listener;
        f.sender.SendTestReceipt(QStringLiteral("127.0.0.1"), QString::number(listener.port()));
        QCOMPARE(f.sender.slot(1).AckAddress, listener.ackAddress());
        QCOMPARE(f.view.arraySize, QStringLiteral("1"));
        QCOMPARE(f.status(), QStringList{QStringLiteral("Sent test to machine ") + listener.ackAddress()});
        QVERIFY(f.sendAll());
        QTRY_COMPARE_WITH_TIMEOUT(listener.receipts().size(), 1, kWaitMs);
        const ParsedReceipt r = parseReceipt(listener.receipts()[0]);
        QCOMPARE(r.text["DeliveredStatus"], QStringLiteral("12345 Message sent successfully"));
        QCOMPARE(r.text["DeliveredSuccess"], QStringLiteral("True"));
        QCOMPARE(r.text["PagerPin"].size(), 4);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(r.text["MessageHash"]).hasMatch());
    }

    // A failure inside a tick is logged to the switch log and goes no further; the receipt
    // is still delivered.
    void failureInsideATick()
    {
        ReceiptFixture f;
        ReceiptListener listener;
        f.store(13, listener.ackAddress());
        f.tick();
        f.view.failNextStatus = true;
        f.tick();
        QCOMPARE(f.escaped, 0);
        QCOMPARE(f.switchLog(), QStringList{QStringLiteral("|tmrEmail: Error: Windows reports Out of memory")});
        QVERIFY(f.sendAll());
        QTRY_COMPARE_WITH_TIMEOUT(listener.receipts().size(), 1, kWaitMs);
        QCOMPARE(f.escaped, 0);
    }
};

QTEST_GUILESS_MAIN(TestReceipts)
#include "tst_receipts.moc"
