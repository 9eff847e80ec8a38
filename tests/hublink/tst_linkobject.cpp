// The link object without a connection: packet interrogation, the identifier check, the
// send buffer while logged out.
#include "LinkFixture.h"

#include "hublink/codec/ControlCodes.h"

using namespace zax;
using namespace zax::test;

// Puts the link into a chosen state by hand and calls its methods directly, so a test sees one
// reaction without first logging in to a hub. The packet tests set state, timeout and mode through
// setState, hand packet text built by the fixture to InterigatePacket, and read the state,
// counters and ReceivedData signals straight after the call, with no waiting. The others drive
// Connect, Send, Receive and Request the same way, and one steps the engine with tick. Each test
// body makes its own LinkFixture, so no state carries over between tests or data rows.
class TestLinkObject : public QObject {
    Q_OBJECT

private:
    // The timeout of 7 is a marker: a packet that restarts the wait leaves 2 there, so a 7 found
    // afterwards shows that the timeout was not touched. `logged` adds only the kModeCON bit; no
    // socket is connected.
    static void setState(LinkFixture &f, int state, bool logged)
    {
        f.link.TSystemState(static_cast<std::int16_t>(state));
        f.link.TTimeOut(7);
        f.link.TMode(static_cast<std::int16_t>(logged ? (kSwitchConnectMode | kModeCON) : kSwitchConnectMode));
    }

    // A log-in answer is a member record written by CreatePacket and carried as the message of a
    // 1003 packet. The 3 minutes and the 25 are read back by logInGoesOnAfterADataPacket, so
    // change them in both places.
    QByteArray loginAnswer(LinkFixture &f, std::int16_t mode)
    {
        CommMemberType m(f.codec);
        m.Identifier = QStringLiteral("s01");
        m.Mode = mode;
        m.WatchDog = 3 * oledate::kOneMinute;
        m.BufferMax = 25;
        QString record;
        m.CreatePacket(record);
        return f.packetText(record, QStringLiteral("1003"));
    }

private Q_SLOTS:
    // QSignalSpy keeps signal arguments as QVariants, so CommType has to be registered before the
    // first spy on ReceivedData is made.
    void initTestCase() { qRegisterMetaType<CommType>(); }

    // Data ends a wait for data only; a log-in or log-off in progress goes on.
    void dataPacketInEachState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("timeOut");
        QTest::newRow("idle") << 0 << 0 << 2;
        QTest::newRow("requesting data") << 30 << 0 << 2;
        QTest::newRow("31") << 31 << 0 << 2;
        QTest::newRow("waiting for the socket") << 2 << 2 << 7;
        QTest::newRow("waiting for the log-in") << 4 << 4 << 7;
        QTest::newRow("log-off") << 8 << 8 << 7;
        QTest::newRow("waiting for the close") << 9 << 9 << 7;
    }
    // The packet is handed on and counted in every row; only state and timeout differ. From 30 the
    // link falls back to 0 with the timeout set to 2, while from 4 both the state and the 7 stay,
    // so early data cannot cut a log-in short.
    void dataPacketInEachState()
    {
        QFETCH(int, state);
        QFETCH(int, after);
        QFETCH(int, timeOut);
        LinkFixture f;
        setState(f, state, true);
        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        QVERIFY(f.link.InterigatePacket(f.packetText(QStringLiteral("data"))));
        QCOMPARE(received.count(), 1);
        QCOMPARE(int(f.state()), after);
        QCOMPARE(int(f.link.ThisMember.TimeOut), timeOut);
        QCOMPARE(f.link.ThisMember.RPackets, 1);
    }

    // The link is not marked connected here, yet the early packet is accepted and the wait goes
    // on, so the 1003 that follows still finds the state it needs.
    void logInGoesOnAfterADataPacket()
    {
        LinkFixture f;
        setState(f, CommDisplay::kStateWaitLogin, false);
        QVERIFY(f.link.InterigatePacket(f.packetText(QStringLiteral("early"), QStringLiteral("1007"))));
        QVERIFY(f.link.InterigatePacket(loginAnswer(f, kModeOUT)));
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateLoggedIn));
        QCOMPARE(f.link.ThisMember.Mode, std::int16_t(kModeOUT)); // the hub's Mode, whole
        QCOMPARE(f.link.ThisMember.BufferMax, std::int16_t(25));
        QCOMPARE(f.link.ThisMember.WatchDog, 3 * oledate::kOneMinute);
    }

    void controlPackets_data()
    {
        QTest::addColumn<QString>("mtype");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("clientLine");
        QTest::addColumn<bool>("data");
        QTest::newRow("1001 while idle") << "1001" << 0 << 8 << "RXD: DISCONNECT RQST" << false;
        QTest::newRow("1001 logging in") << "1001" << 4 << 8 << "RXD: DISCONNECT RQST" << false;
        QTest::newRow("1005 idle") << "1005" << 0 << 0 << "RXD: BUFFER EMPTY" << false;
        QTest::newRow("1005 requesting") << "1005" << 30 << 0 << "RXD: BUFFER EMPTY" << false;
        // The message sent in this table is a plain "x", not a member record. Outside the log-in
        // wait a 1003 is taken without any effect, whereas the same kind of answer in
        // kStateWaitLogin leads to a log-off.
        QTest::newRow("1003 late") << "1003" << 0 << 0 << "" << false;
        QTest::newRow("1000") << "1000" << 0 << 0 << "" << false;
        QTest::newRow("1006") << "1006" << 0 << 0 << "" << false;
        QTest::newRow("1002 is data") << "1002" << 0 << 0 << "" << true;
        QTest::newRow("1007 is data") << "1007" << 0 << 0 << "" << true;
        QTest::newRow("other number is data") << "42" << 0 << 0 << "" << true;
    }
    void controlPackets()
    {
        QFETCH(QString, mtype);
        QFETCH(int, state);
        QFETCH(int, after);
        QFETCH(QString, clientLine);
        QFETCH(bool, data);
        LinkFixture f;
        setState(f, state, true);
        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        QVERIFY(f.link.InterigatePacket(f.packetText(QStringLiteral("x"), mtype)));
        QCOMPARE(int(f.state()), after);
        QCOMPARE(received.count(), data ? 1 : 0);
        // Rows without a client line leave the client log unchecked; they do not claim that it
        // stays empty.
        if (!clientLine.isEmpty())
            QCOMPARE(f.clientLog.filter(clientLine).size(), 1);
    }

    void anUnreadableLogInAnswerLogsOff()
    {
        LinkFixture f;
        setState(f, CommDisplay::kStateWaitLogin, false);
        // The packet itself is well formed, so the call returns true; only the record inside fails
        // to read. That failure shows in the state and its description, not in the return value.
        QVERIFY(f.link.InterigatePacket(f.packetText(QStringLiteral("0001 not a record"), QStringLiteral("1003"))));
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateLogoff));
        QCOMPARE(f.link.ThisMember.SystemStateDES, QStringLiteral("Returned Packet Extraction failed"));
    }

    void aRefusedPacketChangesNothingButTheCount()
    {
        LinkFixture f;
        setState(f, CommDisplay::kStateIdle, true);
        QByteArray bad = f.packetText(QStringLiteral("data"));
        // Picks a letter that differs from the one already there, so the packet is damaged
        // whatever the sixth index holds.
        bad[6] = bad[6] == 'a' ? 'b' : 'a';
        QSignalSpy received(&f.link, &CommDisplay::ReceivedData);
        QVERIFY(!f.link.InterigatePacket(bad));
        QCOMPARE(received.count(), 0);
        QCOMPARE(f.link.refusedPackets(), 1);
        // A good packet in this state would have set the timeout to 2, so the 7 shows that a
        // refused one does not prolong the wait.
        QCOMPARE(int(f.link.ThisMember.TimeOut), 7);
        QCOMPARE(f.link.ThisMember.RPackets, 0);
    }

    void connectChecksTheIdentifier_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("letter and digits") << "s01"
                                           << "s01";
        QTest::newRow("upper case, blanks") << "  S07 "
                                            << "s07";
        QTest::newRow("wildcard ??") << "k??"
                                     << "k??";
        QTest::newRow("wildcard **") << "k**"
                                     << "k**";
        QTest::newRow("digit and letter") << "s0x"
                                          << "";
        QTest::newRow("one digit") << "s1"
                                   << "";
    }
    // Identifiers are trimmed and put in lower case before they are stored, so "  S07 " becomes
    // "s07". An accepted one only moves the state to 1, as the socket is left to the next tick; a
    // refused one leaves NOTINIT and state 0.
    void connectChecksTheIdentifier()
    {
        QFETCH(QString, id);
        QFETCH(QString, stored);
        LinkFixture f;
        f.target.Identifier = id;
        QCOMPARE(f.link.Connect(f.target), !stored.isEmpty());
        QCOMPARE(f.link.ThisMember.Identifier, stored.isEmpty() ? QStringLiteral("NOTINIT") : stored);
        QCOMPARE(int(f.state()), stored.isEmpty() ? 0 : 1);
        QVERIFY((f.link.ThisMember.Mode & kModePEN) == 0);
    }

    // The refusal must leave nothing behind: state and kModePEN are as before, and the Disconnect
    // that follows still starts a log-off.
    void connectWhileLoggedInIsRefused()
    {
        LinkFixture f;
        setState(f, CommDisplay::kStateIdle, true);
        QVERIFY(!f.link.Connect(f.target));
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateIdle));
        QVERIFY((f.link.ThisMember.Mode & kModePEN) == 0);
        QVERIFY(f.link.Disconnect());
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateLogoff));
    }

    void sendWhileLoggedOut()
    {
        LinkFixture f;
        f.link.TBufferMax(2);
        CommType p;
        p.source = QStringLiteral("s01");
        p.target = QStringLiteral("k01");
        QVERIFY(f.link.Send(p));
        QVERIFY(f.link.Send(p));
        // One below the wrap, so the refused third send takes the counter from kCounterWrap - 1 to
        // 0. This proves both that a refused send is counted and that the counter starts over.
        f.link.TOPackets(CommDisplay::kCounterWrap - 1);
        QVERIFY(!f.link.Send(p)); // full: counted, still queued in place of the oldest
        QCOMPARE(f.link.ThisMember.OPackets, 0);
        QCOMPARE(f.link.ThisMember.LastOPacket, f.clock.nowDays());
        QCOMPARE(f.link.ThisMember.BufferSize(), std::int16_t(2));
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateIdle));
    }

    // The two calls treat their argument differently on failure: Receive leaves the caller's
    // packet as it was, while Request resets it to an empty CommType.
    void receiveWhileLoggedOut()
    {
        LinkFixture f;
        CommType out;
        out.Message = QStringLiteral("kept");
        QVERIFY(!f.link.Receive(out));
        QCOMPARE(out.Message, QStringLiteral("kept"));
        QVERIFY(!f.link.Request(out));
        QCOMPARE(out, CommType());
    }

    void anUnreachableHubFailsTheConnect()
    {
        LinkFixture f;
        f.target.ServerPort = 0; // no port to connect to
        QVERIFY(f.link.Connect(f.target));
        f.link.tick();
        // Checked right after the tick with no wait, since this failure comes back within the step
        // itself and not as a later socket event.
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateClosePort));
        QCOMPARE(f.link.ThisMember.SystemStateDES, QStringLiteral("Socket: Failed to connect - [%1] : Invalid argument")
                                                       .arg(SocketAdapter::kErrInvalidArgument));
        // Further steps let the link close the port and come to rest; it must then be idle, with
        // no new attempt under way.
        f.link.tick();
        f.link.tick();
        f.link.tick();
        QCOMPARE(f.state(), std::int16_t(CommDisplay::kStateIdle));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file has to be
// included after the class, because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestLinkObject)
#include "tst_linkobject.moc"
