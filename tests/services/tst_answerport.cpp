/*
 * Exercises the answer port over real loopback TCP connections, with the engine, clock, view and
 * logs replaced by fakes. A rig builds the engine first, then creates the port on a free port
 * number and loads it; a requester then connects, writes raw bytes and reads the echo. Port and
 * clients share one thread, so waiting is done by running the event loop; a blocking wait would
 * leave the port no chance to answer. Results are read from three places: the bytes returned, the
 * queue entries, and the two logs. Time moves only when a test advances the fake clock, and the
 * port notices it at its next tick.
 */
#include "console/services/AnswerPort.h"
#include "platform/TextCodec.h"
#include "tests/support/EngineFixture.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

using namespace zax;

namespace {

// An upper limit, not a delay: qWaitFor returns as soon as its condition holds, so the full time
// is spent only when a wait fails.
constexpr int kWaitMs = 5000;

// lstTCPLOG as the main window holds it.
class MemoryLogList final : public AnswerPortLogView {
public:
    void insertLine(int index, const QString &text) override { lines.insert(index, text); }
    void selectLine(int index) override { selected = index; }
    int lineCount() const override { return int(lines.size()); }
    void removeLine(int index) override
    {
        // Throws so that trimming a line that does not exist fails visibly; QList::removeAt
        // requires a valid index and reports nothing in a release build.
        if (index < 0 || index >= lines.size())
            throw std::out_of_range("no such line");
        lines.removeAt(index);
    }
    // Some line ends with `text` (lines start with the time).
    bool has(const QString &text) const
    {
        // Comparing the end skips the time in front but still needs the whole tail: "id = 1" does
        // not match a line ending in "id = 12".
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.endsWith(text); });
    }

    QStringList lines;
    int selected = -1;
};

// A port nobody listens on just now, so that the answer port can listen on it again after
// each client (port 0 would give it a new one each time).
int freePort()
{
    // Port 0 lets the system choose. The probe stops listening when it is destroyed on return,
    // which frees the number for the answer port.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return -1;
    return probe.serverPort();
}

// A program sending requests to the answer port.
class Requester {
public:
    bool connectTo(int port)
    {
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        // Connected here means the client's side only; the answer port may not have handled the
        // connection yet. A test that depends on the port's own state has to wait for that as
        // well.
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }
    // Sends `request` and waits for a reply of the expected length; what came back.
    QByteArray ask(const QByteArray &request)
    {
        // Drops what an earlier request left, so that one connection can be used for several calls
        // without old bytes counting towards the new length.
        received.clear();
        socket.write(request);
        // "NAK|" and "BSY|" are also four bytes, so the sum holds for every answer: "RQST777" is 7
        // bytes and its reply 11.
        const qsizetype expected = request.size() + 4; // "ACK|" and the request
        // A short reply shows as a failed comparison in the test.
        (void)QTest::qWaitFor(
            [&] {
                // TCP may deliver one reply in several pieces, so they are collected until the
                // length is reached.
                received += socket.readAll();
                return received.size() >= expected;
            },
            kWaitMs);
        return received;
    }
    // The connection was refused (the port did not listen).
    bool refused()
    {
        return QTest::qWaitFor([&] { return socket.error() == QAbstractSocket::ConnectionRefusedError; }, kWaitMs);
    }

    QTcpSocket socket;
    QByteArray received;
};

// The answer port on an engine of fakes with a queue of entries 0 to `queueSize` (-1: the
// queue is not created yet), listening on a free loopback port.
struct PortRig {
    explicit PortRig(int queueSize = 5)
    {
        if (queueSize >= 0)
            f.createQueue(queueSize);
        // The port works on the engine and the log for as long as it lives. It is therefore
        // declared after both, which makes it the first to be destroyed.
        port = std::make_unique<AnswerPort>(f.engine, tcpLog, freePort());
        port->Load();
    }
    int listeningPort() { return port->socket().localPort(); }
    bool listening()
    {
        // The port goes back to listening while events are processed after a client leaves, so its
        // state must be waited for rather than read at once.
        return QTest::qWaitFor([&] { return port->socket().state() == SocketAdapter::Listening; }, kWaitMs);
    }
    int liveEntries() const
    {
        int n = 0;
        // The upper bound is included: a queue of size 5 has six entries, 0 to 5, and one of size
        // 0 still has one.
        for (int i = 0; i <= f.engine.InputQ.QueueSize; ++i)
            n += f.engine.InputQ.Inputque[static_cast<std::size_t>(i)].Empty ? 0 : 1;
        return n;
    }

    EngineFixture f;
    MemoryLogList tcpLog;
    std::unique_ptr<AnswerPort> port;
};

} // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row. Every
// run builds its own rig or fixture, so no queue entry, log line or clock setting carries over.
class TestAnswerPort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadListensAndLogs()
    {
        PortRig rig;
        QCOMPARE(rig.port->socket().state(), int(SocketAdapter::Listening));
        // New lines go in at the top, so the address line standing first was written after the
        // port line.
        QCOMPARE(rig.tcpLog.lines,
                 (QStringList{QStringLiteral("10:15:30  Load: Local IP   <%1>").arg(rig.port->socket().localIp()),
                              QStringLiteral("10:15:30  Load: Local port <%1>").arg(rig.listeningPort())}));
        QCOMPARE(rig.tcpLog.selected, 0);
    }

    // A port that cannot listen is refused without raising, in the answer port log and in
    // the switch log, which an unattended switch shows on standard error at its start.
    void loadRefusal_data()
    {
        QTest::addColumn<bool>("taken"); // else the setting was no port number
        QTest::newRow("port taken") << true;
        QTest::newRow("no port number") << false;
    }
    void loadRefusal()
    {
        QFETCH(bool, taken);
        PortRig rig;
        // Removes what setting up the first port may have logged, so that the final check can
        // demand exactly one line.
        rig.f.clearLog();
        MemoryLogList otherLog;
        // The first rig is still listening on its port, which makes that number taken for the
        // second; -1 lies outside 0 to 65535.
        const int port = taken ? rig.listeningPort() : -1;
        AnswerPort second(rig.f.engine, otherLog, port);
        second.Load();
        QCOMPARE(second.socket().state(), int(SocketAdapter::Closed));
        const QString reason = second.socket().lastErrorDescription();
        QVERIFY(otherLog.has(QStringLiteral("Event: Socket Error = ") + reason));
        const QString line =
            taken ? QStringLiteral("TCP ANS: The answer port does not listen on port %1: %2").arg(port).arg(reason)
                  : QStringLiteral("TCP ANS: The answer port does not listen: [AnswerPort] Port is "
                                   "not a port number from 0 to 65535");
        // Nothing stands before the bar because the line belongs to no message; lines about a
        // message carry its id there, as in "1000|SMSD: ...".
        QCOMPARE(rig.f.log(), QStringList{QLatin1Char('|') + line});
    }

    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("number"); // of the queued message; "-" when nothing is queued
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("refusal"); // the answer port log's line saying why; empty for none
        QTest::newRow("queued") << QByteArray("RQST0412345678|Call base") << QByteArray("ACK|") << "0412345678"
                                << "Call base"
                                << "";
        // Only the first bar separates number from text. Later ones are kept as slashes in the
        // queue, so "a|b||c" becomes "a/b//c", while the reply still echoes the original bars.
        QTest::newRow("text keeps every later bar") << QByteArray("RQST555|a|b||c") << QByteArray("ACK|") << "555"
                                                    << "a/b//c"
                                                    << "";
        QTest::newRow("code page text") << QByteArray("RQST555|caf\xe9 \x80") << QByteArray("ACK|") << "555"
                                        << QString::fromUtf8("café €") << "";
        // Has a bar, so the wrong leading word alone must cause the refusal.
        QTest::newRow("not a request") << QByteArray("HELO555|x") << QByteArray("NAK|") << "-"
                                       << ""
                                       << "";
        QTest::newRow("request word in lower case") << QByteArray("rqst555|x") << QByteArray("NAK|") << "-"
                                                    << ""
                                                    << "";
        QTest::newRow("no bar") << QByteArray("RQST0412345678") << QByteArray("NAK|") << "-"
                                << ""
                                << "";
        // The hub link sends no packet holding Chr(1): taken, the message would never leave.
        QTest::newRow("Chr(1) in the text") << QByteArray("RQST555|one\x01two") << QByteArray("NAK|") << "-"
                                            << ""
                                            << "Event: Request Refused = Message holds a Chr(1)";
        // The literal is split because a hex escape takes in every hex digit that follows: written
        // as one piece, "\x015" would be a single character instead of Chr(1) and a 5.
        QTest::newRow("Chr(1) in the number") << QByteArray("RQST55\x01"
                                                            "5|one")
                                              << QByteArray("NAK|") << "-"
                                              << ""
                                              << "Event: Request Refused = Number holds a Chr(1)";
        // Shows that the check covers the whole text and does not stop at the second bar.
        QTest::newRow("Chr(1) behind a later bar") << QByteArray("RQST555|a|b\x01") << QByteArray("NAK|") << "-"
                                                   << ""
                                                   << "Event: Request Refused = Message holds a Chr(1)";
    }

    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(QString, refusal);
        PortRig rig;
        Requester client;
        QVERIFY(client.connectTo(rig.listeningPort()));

        // The echo is compared as raw bytes, so the code page row also proves that decoding for
        // the queue does not alter what is sent back.
        QCOMPARE(client.ask(request), reply + request);
        QVERIFY(rig.tcpLog.has(QStringLiteral("Event: <127.0.0.1> <%1>").arg(textcodec::decodeAnsi(request))));
        QVERIFY(rig.tcpLog.has(QStringLiteral("Event: Connect request id = 1")));
        // Rows with "NAK|" but no refusal text are turned down without a "Refused" line; where
        // there is one, it is the newest and so on top.
        if (refusal.isEmpty())
            QVERIFY(!rig.tcpLog.lines.join(QLatin1Char('\n')).contains(QStringLiteral("Refused")));
        else
            QCOMPARE(rig.tcpLog.lines.first(), QStringLiteral("10:15:30  ") + refusal);
        if (number == QLatin1String("-")) {
            QCOMPARE(rig.liveEntries(), 0);
            return;
        }
        QCOMPARE(rig.liveEntries(), 1);
        const QEntryType &e = rig.f.entry(1); // the search starts after the cursor
        QVERIFY(!e.Empty);
        QCOMPARE(e.QControl, QStringLiteral("GROUPCHECK"));
        QCOMPARE(e.PortClass, QStringLiteral("INPUTQ"));
        QCOMPARE(e.QUe.Number, number);
        QCOMPARE(e.QUe.Message, message);
        QCOMPARE(e.QUe.ComChannel, QStringLiteral("NEWMESS"));
        QCOMPARE(e.QUe.source, QStringLiteral("s01"));
        QCOMPARE(e.QUe.status, QStringLiteral("INPUTQ"));
        QCOMPARE(e.QUe.MessId, 1000);
        QCOMPARE(rig.f.view.comchannelState, QStringLiteral("NEW MESSAGE Socket"));
        QVERIFY(rig.f.log().contains(QStringLiteral("1000|SMSD: Adding new mess ")));
    }

    void busy_data()
    {
        QTest::addColumn<int>("queueSize"); // -1: the queue is not created yet
        QTest::newRow("queue full") << 0;
        QTest::newRow("before the queue exists") << -1;
    }

    void busy()
    {
        QFETCH(int, queueSize);
        PortRig rig(queueSize);
        // With size 0 the single entry is now occupied, so the search for a free one finds
        // nothing.
        if (queueSize >= 0)
            placeLiveEntry(rig.f.engine, 0, QStringLiteral("WAIT"), 42);
        Requester client;
        QVERIFY(client.connectTo(rig.listeningPort()));
        QCOMPARE(client.ask("RQST555|hello"), QByteArray("BSY|RQST555|hello"));
        QCOMPARE(rig.liveEntries(), queueSize >= 0 ? 1 : 0);
        // Id 42 still in place shows that the refused request did not overwrite the live entry.
        QCOMPARE(rig.f.entry(0).QUe.MessId, queueSize >= 0 ? 42 : 0);
    }

    // A request without "|" must not queue the number and text of the one before it again.
    void requestWithoutBarQueuesNothing()
    {
        PortRig rig;
        Requester client;
        QVERIFY(client.connectTo(rig.listeningPort()));
        QCOMPARE(client.ask("RQST555|first"), QByteArray("ACK|RQST555|first"));
        QCOMPARE(client.ask("RQST777"), QByteArray("NAK|RQST777"));
        QCOMPARE(rig.liveEntries(), 1);
        // The refused request leaves the fields of the previous one filled, so their being set
        // says nothing about whether the current request was valid.
        QCOMPARE(rig.port->pnumber, QStringLiteral("555"));
        QCOMPARE(rig.port->pmessage, QStringLiteral("first"));
    }

    void oneClientAtATime()
    {
        PortRig rig;
        Requester first;
        QVERIFY(first.connectTo(rig.listeningPort()));
        QCOMPARE(first.ask("RQST1|one"), QByteArray("ACK|RQST1|one"));

        Requester second;
        // Connects directly because connectTo() would spend its full wait on a connection that is
        // meant to fail.
        second.socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(rig.listeningPort()));
        QVERIFY(second.refused());

        first.socket.disconnectFromHost();
        QVERIFY(rig.listening());
        QVERIFY(rig.tcpLog.has(QStringLiteral("Event: Port Closed")));
        Requester third;
        QVERIFY(third.connectTo(rig.listeningPort()));
        QCOMPARE(third.ask("RQST3|three"), QByteArray("ACK|RQST3|three"));
        // The messages of the first and third client; the refused second one adds nothing.
        QCOMPARE(rig.liveEntries(), 2);
    }

    // A client that connects and then says nothing keeps everybody else out: after 30 s of
    // silence (a request starts the wait again) it is closed and the port listens again.
    void silentClientIsClosed_data()
    {
        QTest::addColumn<int>("setBackSeconds"); // the clock is set back after the request
        QTest::newRow("silent after a request") << 0;
        QTest::newRow("clock set back an hour") << 3600;
    }

    void silentClientIsClosed()
    {
        QFETCH(int, setBackSeconds);
        PortRig rig;
        // A minute of mere listening, twice the limit, must not count as silence: the log still
        // holds just the two lines from Load.
        rig.f.clock.advanceSeconds(60);
        rig.port->tick(); // listening: nobody to close
        QCOMPARE(rig.tcpLog.lineCount(), 2);

        Requester silent;
        QVERIFY(silent.connectTo(rig.listeningPort()));
        // The port has to have accepted the client before the clock moves, or the 29 s would not
        // fall within the connection.
        QVERIFY(QTest::qWaitFor([&] { return rig.port->socket().state() == SocketAdapter::Connected; }, kWaitMs));
        rig.f.clock.advanceSeconds(29);
        rig.port->tick();
        QCOMPARE(silent.ask("RQST1|one"), QByteArray("ACK|RQST1|one"));
        rig.f.clock.advanceSeconds(-setBackSeconds);
        // Lets the port see the clock behind its last mark, from where the wait starts again. In
        // the second row the request comes at 10:16:59 and the clock drops to 09:16:59; the client
        // is closed at 09:17:29, not an hour later.
        rig.port->tick();
        rig.f.clock.advanceSeconds(29);
        rig.port->tick();
        // 58 s after connecting but only 29 s after the request, so the connection must still
        // stand.
        QCOMPARE(rig.port->socket().state(), int(SocketAdapter::Connected));
        Requester waiting;
        waiting.socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(rig.listeningPort()));
        QVERIFY(waiting.refused());

        rig.f.clock.advanceSeconds(1);
        rig.port->tick();
        const QString at = rig.f.clock.now().toString(QStringLiteral("HH:mm:ss  "));
        // Newest first: the time-out was logged before the closing it caused.
        QCOMPARE(rig.tcpLog.lines.mid(0, 2),
                 (QStringList{at + QStringLiteral("Event: Port Closed"),
                              at + QStringLiteral("Event: Client Timed Out = nothing received for 30 s")}));
        QVERIFY(rig.listening());
        QVERIFY(QTest::qWaitFor([&] { return silent.socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
        Requester next;
        QVERIFY(next.connectTo(rig.listeningPort()));
        QCOMPARE(next.ask("RQST2|two"), QByteArray("ACK|RQST2|two"));
        QCOMPARE(rig.liveEntries(), 2);
    }

    void clientDropsMidRequest_data()
    {
        QTest::addColumn<bool>("reset"); // the client resets the connection instead of closing it
        QTest::newRow("closed") << false;
        QTest::newRow("reset") << true;
    }

    void clientDropsMidRequest()
    {
        QFETCH(bool, reset);
        PortRig rig;
        {
            Requester dropping;
            QVERIFY(dropping.connectTo(rig.listeningPort()));
            dropping.socket.write("RQST0412");
            // Hands the bytes to the system now; abort() throws away whatever is still in the
            // socket's own buffer, and the port would then see no partial request.
            dropping.socket.flush();
            if (reset)
                dropping.socket.abort();
            else
                dropping.socket.disconnectFromHost();
            // Waits inside the block so that the client outlives the port's handling of the drop,
            // rather than being closed by its destructor.
            QVERIFY(QTest::qWaitFor([&] { return rig.tcpLog.has(QStringLiteral("Event: Port Closed")); }, kWaitMs));
        }
        QVERIFY(rig.listening());
        QCOMPARE(rig.liveEntries(), 0);
        Requester next;
        QVERIFY(next.connectTo(rig.listeningPort()));
        QCOMPARE(next.ask("RQST555|after"), QByteArray("ACK|RQST555|after"));
    }

    // A client that sends on and never reads its replies would have the switch hold every
    // reply it could not send: once too many wait, it is closed and the port serves the
    // next client.
    void clientNotReadingItsRepliesIsClosed()
    {
        PortRig rig;
        QTcpSocket flooder;
        // Together with the small system buffer, set before connecting, this stops the client from
        // taking in replies, so they soon pile up on the port's side.
        flooder.setReadBufferSize(1);
        flooder.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        flooder.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(rig.listeningPort()));
        QVERIFY(QTest::qWaitFor([&] { return flooder.state() == QAbstractSocket::ConnectedState; }, kWaitMs));
        const QByteArray request(64 * 1024, 'x'); // each one echoed behind "NAK|"
        // 256 MiB, or 4096 requests: the most the test sends if the port never closes the client.
        constexpr qint64 kFloodBytes = qint64(256) << 20;
        qint64 sent = 0;
        const auto closedFor = [&] {
            // Searches inside the line because more text follows the equals sign, which has()
            // would not match.
            return std::any_of(rig.tcpLog.lines.cbegin(), rig.tcpLog.lines.cend(), [](const QString &l) {
                return l.contains(QStringLiteral("  Event: Client Not Reading = "));
            });
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Keeps about 256 KiB pending, then returns to the event loop so that the port can
                // read and answer. The total grows even when a write is rejected, so the loop also
                // ends once the connection is closed.
                while (sent < kFloodBytes && flooder.bytesToWrite() < 4 * request.size()) {
                    flooder.write(request);
                    sent += request.size();
                }
                return closedFor();
            },
            30000));
        QVERIFY(rig.port->socket().bytesToWrite() <= AnswerPort::kMaxUnsentReplyBytes);
        QVERIFY(rig.listening());
        Requester next;
        QVERIFY(next.connectTo(rig.listeningPort()));
        QCOMPARE(next.ask("RQST555|after"), QByteArray("ACK|RQST555|after"));
        QCOMPARE(rig.liveEntries(), 1);
    }

    void failureStaysInsideTheEvent()
    {
        PortRig rig;
        bool failOnce = true;
        rig.f.view.onComchannelState = [&] {
            // The exchange returns true once and clears the flag, so only the first request fails
            // and the next one goes through the same hook undisturbed.
            if (std::exchange(failOnce, false))
                throw ZaxError(QStringLiteral("Caption gone"));
        };
        Requester client;
        QVERIFY(client.connectTo(rig.listeningPort()));
        // Written directly instead of through ask(), since the outcome awaited here is the log
        // line and not a reply.
        client.socket.write("RQST555|lost");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return rig.f.log().contains(
                    QStringLiteral("|wskMessage_DataArrival: Error: Windows reports Caption gone"));
            },
            kWaitMs));
        QCOMPARE(client.ask("RQST555|kept"), QByteArray("ACK|RQST555|kept"));
        // The failed request used up no entry: the next one lands in entry 1, where a first
        // request goes.
        QCOMPARE(rig.f.entry(1).QUe.Message, QStringLiteral("kept"));
    }

    void logKeepsFiftyNewestFirst()
    {
        EngineFixture f;
        MemoryLogList tcpLog;
        // Load is not called: adding log lines needs no listening socket, so the port number plays
        // no part.
        AnswerPort port(f.engine, tcpLog, 0);
        for (int n = 1; n <= 60; ++n) {
            port.AddTCPLog(QStringLiteral("line %1").arg(n));
            // Fifty lines still fit; trimming starts with the fifty-first.
            if (n == 50)
                QCOMPARE(tcpLog.lineCount(), 50);
            f.clock.advanceSeconds(1);
        }
        QCOMPARE(tcpLog.lineCount(), AnswerPort::kLogLines);
        QCOMPARE(tcpLog.lines.first(), QStringLiteral("10:16:29  line 60"));
        QCOMPARE(tcpLog.lines.last(), QStringLiteral("10:15:40  line 11"));
        QCOMPARE(tcpLog.selected, 0);
    }
};

// Starts a QCoreApplication without a GUI, which provides the event loop the sockets and waits
// need.
QTEST_GUILESS_MAIN(TestAnswerPort)
#include "tst_answerport.moc"
