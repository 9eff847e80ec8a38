// The link engine over real loopback sockets against the stand-in hub.
#include "LinkFixture.h"

#include "hublink/codec/ControlCodes.h"
#include "platform/ZaxError.h"

#include <QRegularExpression>

using namespace zax;
using namespace zax::test;

namespace {

QStringList messagesOf(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << args.first().value<CommType>().Message;
    return out;
}

// The refused packets the switch log tells of: one line for the first of a run, one line
// counting the rest.
int refusedInLog(const QStringList &log)
{
    static const QRegularExpression more(QStringLiteral("^RXD: Dropped (\\d+) more packets"));
    int refused = int(log.filter(QStringLiteral("RXD: Dropped a packet of ")).size());
    for (const QString &line : log) {
        const QRegularExpressionMatch m = more.match(line);
        if (m.hasMatch())
            refused += m.captured(1).toInt();
    }
    return refused;
}

// Sends `chunks` one at a time, each arriving as a read of its own that the link has taken
// in when this returns (the link takes each arrival as a posted event).
bool sendInReads(LinkFixture &f, const QList<QByteArray> &chunks)
{
    QSignalSpy arrivals(&f.link.socket(), &SocketAdapter::dataArrival);
    for (const QByteArray &c : chunks) {
        const qsizetype before = arrivals.count();
        if (!f.hub.sendBytes(QStringLiteral("s01"), c))
            return false;
        if (!QTest::qWaitFor([&] { return arrivals.count() > before; }, kWaitMs))
            return false;
        QCoreApplication::sendPostedEvents(&f.link, QEvent::MetaCall);
    }
    return true;
}

// A socket whose next read fails, as a real one cannot be made to; the bytes stay waiting.
class FailingReadSocket final : public SocketAdapter {
public:
    QByteArray readAll() override
    {
        if (failReads > 0) {
            --failReads;
            throw ZaxError(QStringLiteral("the read failed"));
        }
        return SocketAdapter::readAll();
    }
    int failReads = 0;
};

// A socket that reports as many bytes waiting unsent as the test says: a hub that reads
// nothing, without filling the network's buffers first.
class UnreadSocket final : public SocketAdapter {
public:
    qint64 bytesToWrite() const override { return unsent; }
    qint64 unsent = 0;
};

} // namespace

class TestLinkEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<CommType>(); }

    void logInSendReceiveAndLogOff()
    {
        LinkFixture f;
        QVERIFY(f.logIn());
        QCOMPARE(f.link.statusCaption(), QStringLiteral("Connected to 127.0.0.1,%1").arg(f.hub.port()));
        QCOMPARE(f.link.ThisMember.Identifier, QStringLiteral("s01"));
        QVERIFY((f.link.ThisMember.Mode & kModeOUT) != 0);
        QVERIFY(f.clientLog.filter(QStringLiteral("RXD: ACCEPT CONN")).size() == 1);
        QVERIFY(f.clientLog.filter(QStringLiteral("APPL: Sending Connected Request Packet")).size() == 1);

        // Logged in, a packet goes out at once; the hub brings one for ourselves back.
        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        CommType p;
        p.source = QStringLiteral("s01");
        p.target = QStringLiteral("s01");
        p.EDate = 30 * oledate::kOneMinute;
        p.Message = QStringLiteral("to myself");
        const std::int32_t sentBefore = f.link.ThisMember.Packets;
        QVERIFY(f.link.Send(p));
        QCOMPARE(f.link.ThisMember.Packets, sentBefore + 1);
        QCOMPARE(f.link.ThisMember.BufferSize(), std::int16_t(0));
        QCOMPARE(f.link.LastSent.Message, QStringLiteral("to myself"));
        QVERIFY(received.wait(kWaitMs));
        QCOMPARE(messagesOf(received), QStringList{QStringLiteral("to myself")});
        QCOMPARE(f.link.ThisMember.RPackets, 1);
        CommType out;
        QVERIFY(f.link.Receive(out));
        QCOMPARE(out.Message, QStringLiteral("to myself"));
        QVERIFY(!f.link.Receive(out)); // handed out once
        QCOMPARE(f.link.Incomingctr, 1);

        // Log-off: 1002, the hub closes, the port is closed.
        QVERIFY(f.link.Disconnect());
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateLogoff));
        QVERIFY((f.link.ThisMember.Mode & kModePEN) == 0);
        f.link.tick();
        QVERIFY(f.waitForState(CommDisplay::kStateClosePort));
        f.link.tick();
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateIdle));
        QVERIFY(!f.link.Connected());
        QCOMPARE(f.link.statusCaption(), QStringLiteral("Socket: Closed"));
        QTRY_VERIFY_WITH_TIMEOUT(f.hub.members().isEmpty(), kWaitMs);
    }

    void receivePath_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("refused");
        LinkFixture f; // only to build packet texts
        const QByteArray a = f.packetText(QStringLiteral("first"));
        const QByteArray b = f.packetText(QStringLiteral("second"));
        const QByteArray c = f.packetText(QStringLiteral("third"));

        QList<QByteArray> bytes;
        for (char ch : a)
            bytes << QByteArray(1, ch);
        QTest::newRow("byte by byte") << bytes << QStringList{QStringLiteral("first")} << 0;

        QTest::newRow("several in one read, then the rest")
            << QList<QByteArray>{a + b + c.left(10), c.mid(10)}
            << QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")} << 0;

        QByteArray cut = f.packetText(QStringLiteral("ab#cd"));
        cut.replace('#', '\x01');
        QTest::newRow("Chr(1) inside a field")
            << QList<QByteArray>{cut + b} << QStringList{QStringLiteral("second")} << 2;

        QByteArray corrupt = a;
        corrupt[corrupt.size() - 5] = 'X';
        QTest::newRow("corrupted, then good")
            << QList<QByteArray>{corrupt, b} << QStringList{QStringLiteral("second")} << 1;
    }
    void receivePath()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QStringList, messages);
        QFETCH(int, refused);
        LinkFixture f;
        QVERIFY(f.logIn());
        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        QVERIFY(sendInReads(f, reads));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(received), messages, kWaitMs);
        QCOMPARE(f.link.refusedPackets(), refused);
        QCOMPARE(f.link.rxPending(), QByteArray());
        // The good packet after them closes the run: the log has told of each refused one.
        QCOMPARE(refusedInLog(f.switchLog()), refused);
        QCOMPARE(f.link.ThisMember.RPackets, messages.size());
    }

    // A hub sending nothing but garbage: ten thousand packets that do not read, in one
    // read, cost two log lines, and the engine's next step writes the count of the run.
    // The good packet after them is handed on.
    void aFloodOfRefusedPacketsIsLoggedAsOneRun()
    {
        LinkFixture f;
        QVERIFY(f.logIn());
        QByteArray corrupt = f.packetText(QStringLiteral("x"));
        corrupt[0] = corrupt[0] == '9' ? '8' : char(corrupt[0] + 1);
        const QByteArray truncated = f.packetText(QStringLiteral("cut short")).left(30) + '\x01';
        QByteArray flood;
        constexpr int kFlood = 10000;
        for (int k = 0; k < kFlood; ++k)
            flood += k % 3 == 0 ? corrupt : k % 3 == 1 ? truncated : QByteArray(1, '\x01');
        QVERIFY(sendInReads(f, {flood}));
        QTRY_COMPARE_WITH_TIMEOUT(f.link.refusedPackets(), kFlood, kWaitMs);
        QCOMPARE(f.switchLog().filter(QStringLiteral("RXD: Dropped")).size(), 1);
        QCOMPARE(f.link.refusedUnlogged(), kFlood - 1);

        f.link.tick();
        const QStringList dropped = f.switchLog().filter(QStringLiteral("RXD: Dropped"));
        QCOMPARE(dropped.size(), 2);
        QCOMPARE(dropped.last(), QStringLiteral("RXD: Dropped 9999 more packets, %1 characters in all (9999 checksum "
                                                "failed, 0 a field did not read)")
                                     .arg(flood.size() - corrupt.size()));
        QCOMPARE(f.link.refusedUnlogged(), 0);

        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        QVERIFY(sendInReads(f, {corrupt, f.packetText(QStringLiteral("after the flood"))}));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(received), QStringList{QStringLiteral("after the flood")}, kWaitMs);
        // A new run: its one packet has a line of its own, and no count follows.
        QCOMPARE(refusedInLog(f.switchLog()), kFlood + 1);
        QCOMPARE(f.switchLog().filter(QStringLiteral("RXD: Dropped")).size(), 3);
    }

    // The hub delivers a member's data as soon as it has answered the log-in: a packet that
    // comes before the engine's next step has made the link connected is handed out all the same.
    void dataRightAfterTheLogInAnswerIsKept()
    {
        LinkFixture f;
        QVERIFY(f.link.Connect(f.target));
        f.link.tick();
        QVERIFY(f.waitForState(CommDisplay::kStateSocketConnected));
        f.link.tick();
        f.link.tick();
        QVERIFY(f.waitForState(CommDisplay::kStateLoggedIn));
        QVERIFY(!f.link.Connected());

        CommType got;
        int handedOut = 0;
        QObject::connect(&f.link, &CommDisplay::ReceivedData, [&] {
            if (f.link.Receive(got))
                ++handedOut;
        });
        QVERIFY(f.hub.sendBytes(QStringLiteral("s01"), f.packetText(QStringLiteral("READY at once"))));
        QTRY_COMPARE_WITH_TIMEOUT(handedOut, 1, kWaitMs);
        QCOMPARE(got.Message, QStringLiteral("READY at once"));
        f.link.tick(); // 5 -> 0: connected
        QVERIFY(f.link.Connected());
    }

    void aRefusedPacketIsLoggedWithItsLength()
    {
        LinkFixture f;
        QVERIFY(f.logIn());
        QByteArray corrupt = f.packetText(QStringLiteral("x"));
        corrupt[0] = corrupt[0] == '9' ? '8' : char(corrupt[0] + 1);
        QVERIFY(sendInReads(f, {corrupt}));
        QTRY_COMPARE_WITH_TIMEOUT(f.link.refusedPackets(), 1, kWaitMs);
        QCOMPARE(
            f.switchLog()
                .filter(QStringLiteral("RXD: Dropped a packet of %1 characters: checksum failed").arg(corrupt.size()))
                .size(),
            1);
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateIdle)); // nothing else changed
    }

    // A failure while handing on received packets is logged against queue entry 0, so a
    // repeat of it is not logged again while that entry logs nothing else.
    void aReceiveFailureIsLoggedAgainstEntryZero()
    {
        struct RecordingStore final : LastLogStore {
            QString *lastLogOf(int index) override
            {
                indexes << index;
                return &last;
            }
            QList<int> indexes;
            QString last;
        } store;
        LinkFixture f;
        QVERIFY(f.logIn());
        f.log.setLastLogStore(&store);
        QObject::connect(&f.link, &CommDisplay::ReceivedData,
                         [](const CommType &) { throw ZaxError(QStringLiteral("handler failed")); });
        QVERIFY(sendInReads(f, {f.packetText(QStringLiteral("one"))}));
        QVERIFY(sendInReads(f, {f.packetText(QStringLiteral("two"))}));
        QCOMPARE(f.switchLog().filter(QStringLiteral("ERROR: GNPB: handler failed")).size(), 1);
        QCOMPARE(store.indexes, (QList<int>{0, 0}));
    }

    // Bytes whose handling fails as they arrive are logged and the link goes on: nothing that
    // waited is lost, and the next arrival hands on every packet.
    void aFailingArrivalIsLoggedAndTheLinkGoesOn()
    {
        auto socket = std::make_unique<FailingReadSocket>();
        FailingReadSocket *raw = socket.get();
        LinkFixture f(std::move(socket));
        QVERIFY(f.logIn());
        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        raw->failReads = 1;
        QVERIFY(sendInReads(f, {f.packetText(QStringLiteral("one"))}));
        QCOMPARE(raw->failReads, 0);
        QCOMPARE(f.switchLog().filter(QStringLiteral("sckClient_DataArrival")),
                 QStringList{QStringLiteral("sckClient_DataArrival: Error: Windows reports the read failed")});
        QVERIFY(f.link.Connected());

        QVERIFY(sendInReads(f, {f.packetText(QStringLiteral("two"))}));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(received), (QStringList{"one", "two"}), kWaitMs);
        QVERIFY(f.link.Connected());
    }

    void hubAsksForTheLogOff()
    {
        LinkFixture f;
        QVERIFY(f.logIn());
        QSignalSpy fromSwitch(&f.hub, &StandInHub::packetReceived);
        QVERIFY(f.hub.sendDisconnectRequest(QStringLiteral("s01")));
        QVERIFY(f.waitForState(CommDisplay::kStateLogoff));
        QCOMPARE(f.clientLog.filter(QStringLiteral("RXD: DISCONNECT RQST")).size(), 1);
        f.link.tick(); // the log-off notice; the hub closes
        QVERIFY(f.waitForState(CommDisplay::kStateClosePort));
        bool sawLogoff = false;
        for (const auto &args : fromSwitch)
            sawLogoff |= args.at(1).value<CommType>().Mtype == QStringLiteral("1002");
        QVERIFY(sawLogoff);
        f.link.tick();
        QVERIFY(!f.link.Connected());
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateIdle));
    }

    // The hub goes away in the middle of a packet and comes back later: the link closes,
    // fails to connect while the hub is away, and logs in again once it is back; the piece of
    // the old connection does not spoil the new one.
    void hubDropsTheConnectionAndComesBack()
    {
        LinkFixture f;
        QVERIFY(f.logIn());
        QVERIFY(sendInReads(f, {f.packetText(QStringLiteral("cut short")).left(20)}));
        f.hub.stopListening();
        QVERIFY(f.hub.dropMember(QStringLiteral("s01")));
        QVERIFY(f.waitForState(CommDisplay::kStateClosePort));
        f.link.tick();
        QVERIFY(!f.link.Connected());

        QVERIFY(f.link.Connect(f.target));
        f.link.tick(); // connection refused while the hub is away
        QVERIFY(f.waitForState(CommDisplay::kStateClosePort));
        QVERIFY(f.clientLog.filter(QStringLiteral("Socket Error: ")).size() == 1);
        f.link.tick();
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateIdle));

        QVERIFY(f.hub.restartListening());
        QVERIFY(f.logIn());
        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        QVERIFY(sendInReads(f, {f.packetText(QStringLiteral("after"))}));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(received), QStringList{QStringLiteral("after")}, kWaitMs);
        QCOMPARE(f.link.refusedPackets(), 0);
    }

    void hubWatchdogAfterHalfThePeriod()
    {
        LinkFixture f;
        QVERIFY(f.logIn());
        // The log-in tick found no transmission yet and sent the first watchdog at once.
        QTRY_COMPARE_WITH_TIMEOUT(f.hub.watchdogPackets(), 1, kWaitMs);
        f.link.tick(); // the idle step clears WDG
        QVERIFY((f.link.ThisMember.Mode & kModeWDG) == 0);
        const double last = f.link.ThisMember.LastWDog;
        QCOMPARE(last, f.clock.nowDays());
        f.clock.advanceSeconds(149);
        f.link.tick();
        QCOMPARE(f.link.ThisMember.LastWDog, last); // not due yet
        QVERIFY((f.link.ThisMember.Mode & kModeWDG) == 0);
        const int before = f.hub.watchdogPackets();
        f.clock.advanceSeconds(1); // 2.5 minutes of a 5-minute period
        f.link.tick();
        QTRY_COMPARE_WITH_TIMEOUT(f.hub.watchdogPackets(), before + 1, kWaitMs);
        QVERIFY((f.link.ThisMember.Mode & kModeWDG) != 0);
        QCOMPARE(f.link.ThisMember.LastWDog, f.clock.nowDays());
        f.link.tick(); // the next idle step clears WDG
        QVERIFY((f.link.ThisMember.Mode & kModeWDG) == 0);
    }

    // A packet that can never be written, handed over while logged in, leaves the buffer
    // with its log line; the link stays up and the next packet reaches the hub.
    void anUnwritablePacketIsDroppedWhileLoggedIn_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty source") << ""
                                      << "s01"
                                      << "lost";
        QTest::newRow("two-character target") << "s01"
                                              << "s0"
                                              << "lost";
        QTest::newRow("Chr(1) in a field") << "s01"
                                           << "s01"
                                           << "lo\x01st";
    }
    void anUnwritablePacketIsDroppedWhileLoggedIn()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, message);
        LinkFixture f;
        QVERIFY(f.logIn());
        f.link.tick();
        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        CommType bad;
        bad.source = source;
        bad.target = target;
        bad.Message = message;
        f.link.Send(bad);
        QCOMPARE(f.link.ThisMember.BufferSize(), std::int16_t(0));
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateIdle));
        QVERIFY(f.switchLog().contains(QStringLiteral("APPL: Dropped a packet for ") + target +
                                       QStringLiteral(" that cannot be written")));
        f.link.tick();
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateIdle));

        CommType good;
        good.source = QStringLiteral("s01");
        good.target = QStringLiteral("s01");
        good.Message = QStringLiteral("after it");
        QVERIFY(f.link.Send(good));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(received), QStringList{QStringLiteral("after it")}, kWaitMs);
        QVERIFY(f.link.Connected());
    }

    // A failure inside an engine step is logged, and the next tick runs the engine again.
    void aFailingStepIsLoggedAndTheNextTickRuns()
    {
        LinkFixture f;
        int calls = 0;
        QObject::connect(&f.link, &CommDisplay::SwitchWatchdogDue, [&] {
            if (calls++ == 0)
                throw ZaxError(QStringLiteral("the watchdog message could not be made"));
        });
        QVERIFY(f.link.Connect(f.target));
        f.link.tick(); // 1: the socket connects
        QVERIFY(f.waitForState(CommDisplay::kStateSocketConnected));
        f.link.tick(); // 3: the watchdog handler throws
        QVERIFY(f.switchLog().contains(
            QStringLiteral("RunEngine: Error: Windows reports the watchdog message could not be made")));
        f.link.tick(); // 11: the connection request goes out
        QVERIFY(f.waitForState(CommDisplay::kStateLoggedIn));
        f.link.tick();
        QVERIFY(f.link.Connected());
        QCOMPARE(calls, 1);
    }

    void packetsQueuedBeforeTheLogInGoOutAfterIt()
    {
        LinkFixture f;
        CommType p;
        p.source = QStringLiteral("s01");
        p.target = QStringLiteral("s01");
        p.Message = QStringLiteral("queued");
        QVERIFY(f.link.Send(p)); // not logged in: kept
        QCOMPARE(f.link.ThisMember.BufferSize(), std::int16_t(1));
        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        QVERIFY(f.logIn());
        f.link.tick(); // the idle step flushes
        QCOMPARE(f.link.ThisMember.BufferSize(), std::int16_t(0));
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(received), QStringList{QStringLiteral("queued")}, kWaitMs);
    }

    // A full send buffer while logging in: the switch watchdog's refused send does not stop
    // the log-in.
    void aFullSendBufferDoesNotStopTheLogIn()
    {
        LinkFixture f;
        f.target.BufferMax = 2;
        QVERIFY(f.link.Connect(f.target));
        CommType p;
        p.source = QStringLiteral("s01");
        p.target = QStringLiteral("s01");
        QVERIFY(f.link.Send(p));
        QVERIFY(f.link.Send(p));
        bool refused = false;
        QObject::connect(&f.link, &CommDisplay::SwitchWatchdogDue, [&] {
            CommType dog = p;
            dog.Message = QStringLiteral("watchdog");
            if (!f.link.Send(dog)) {
                refused = true;
                f.link.KillConnection(); // what the switch watchdog does with a refused send
            }
        });
        f.link.tick();
        QVERIFY(f.waitForState(CommDisplay::kStateSocketConnected));
        f.link.tick();
        QVERIFY(refused);
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateLoginRequest));
        f.link.tick();
        QVERIFY(f.waitForState(CommDisplay::kStateLoggedIn));
        f.link.tick();
        QVERIFY(f.link.Connected());
    }

    void aLogInAnswerForAnotherIdentifierKeepsOurs()
    {
        LinkFixture f;
        f.hub.setLoginIdentifier(QStringLiteral("x99"));
        QVERIFY(f.logIn());
        QCOMPARE(f.link.ThisMember.Identifier, QStringLiteral("s01"));
        QCOMPARE(f.link.Userid(), QStringLiteral("s01"));
        QCOMPARE(
            f.switchLog().filter(QStringLiteral("APPL: Login answer names x99, keeping the identifier s01")).size(), 1);
    }

    // The hub's answer sets the size of the switch's send buffer, but never to no room at
    // all: with none, every send would be refused while the link is up.
    void theLogInAnswerSetsTheSendBuffer_data()
    {
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("kept");
        QTest::newRow("room for 5") << 5 << 5;
        QTest::newRow("room for 1") << 1 << 1;
        QTest::newRow("no room") << 0 << 10;
        QTest::newRow("negative") << -3 << 10;
    }

    void theLogInAnswerSetsTheSendBuffer()
    {
        QFETCH(int, answered);
        QFETCH(int, kept);
        LinkFixture f;
        f.target.BufferMax = 10;
        f.hub.setLoginEdit([&](CommMemberType &record) { record.BufferMax = std::int16_t(answered); });
        QVERIFY(f.logIn());
        CommType p;
        p.source = QStringLiteral("s01");
        p.target = QStringLiteral("s01");
        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        for (const QString &text : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
            p.Message = text;
            QVERIFY(f.link.Send(p));
        }
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(received),
                                  (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}),
                                  kWaitMs);
        QCOMPARE(f.link.ThisMember.BufferMax, std::int16_t(kept));
        QCOMPARE(
            f.switchLog()
                .filter(
                    QStringLiteral("APPL: Login answer gives a send buffer of %1 packets, keeping 10").arg(answered))
                .size(),
            answered == kept ? 0 : 1);
    }

    void aFailedCloseStillEndsTheLogIn()
    {
        auto socket = std::make_unique<FailingCloseSocket>();
        FailingCloseSocket *raw = socket.get();
        LinkFixture f(std::move(socket));
        QVERIFY(f.logIn());
        raw->failClose = true;
        f.link.KillConnection();
        QCOMPARE(f.clientLog.filter(QStringLiteral("Kill TCP Connection")).size(), 1);
        f.link.tick();
        QCOMPARE(f.link.statusCaption(), QStringLiteral("Socket: Failed to Close Port - [10000] : close refused"));
        QVERIFY(!f.link.Connected());
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateIdle));
        raw->failClose = false;
        QVERIFY(f.link.Connect(f.target)); // would be refused while CON stayed set
    }

    // A backlog past the bound that the hub has not touched for a whole engine step is a
    // broken link: the port is closed and the switch log says why. One that drains, or one
    // that is only just written, is left alone.
    void aHubThatTakesNothingClosesThePort_data()
    {
        QTest::addColumn<qint64>("atFirstTick");
        QTest::addColumn<qint64>("atSecondTick");
        QTest::addColumn<bool>("closed");
        const qint64 past = CommDisplay::kMaxUnsentBytes + 1;
        QTest::newRow("nothing taken") << past << past << true;
        QTest::newRow("draining") << past + 1000 << past << false;
        QTest::newRow("just written") << qint64(0) << past << false;
        QTest::newRow("within the bound") << CommDisplay::kMaxUnsentBytes << CommDisplay::kMaxUnsentBytes << false;
    }

    void aHubThatTakesNothingClosesThePort()
    {
        QFETCH(qint64, atFirstTick);
        QFETCH(qint64, atSecondTick);
        QFETCH(bool, closed);
        auto socket = std::make_unique<UnreadSocket>();
        UnreadSocket *raw = socket.get();
        LinkFixture f(std::move(socket));
        QVERIFY(f.logIn());
        raw->unsent = atFirstTick;
        f.link.tick();
        raw->unsent = atSecondTick;
        f.link.tick();
        QCOMPARE(f.state(), std::int16_t(closed ? CommDisplay::kStateClosePort : CommDisplay::kStateIdle));
        raw->unsent = 0; // taken at last
        f.link.tick();
        QCOMPARE(f.link.Connected(), !closed);
        QCOMPARE(f.switchLog()
                     .filter(QStringLiteral("APPL: The hub took nothing for a whole engine step, %1 bytes wait unsent: "
                                            "closing the port")
                                 .arg(atSecondTick))
                     .size(),
                 closed ? 1 : 0);
    }

    void aFailedWatchdogLogsOff()
    {
        LinkFixture f;
        QVERIFY(f.logIn());
        f.link.tick();
        f.link.socket().close(); // every send fails from here on
        f.clock.advanceSeconds(150);
        f.link.tick();
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateLogoff));
        f.link.tick();
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateWaitClose));
    }
};

QTEST_GUILESS_MAIN(TestLinkEngine)
#include "tst_linkengine.moc"
