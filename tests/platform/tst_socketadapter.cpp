/*
 * Exercises SocketAdapter over real loopback connections: its state changes, signals, error
 * numbers and byte transfer. Each test builds its own adapters, and listeners ask for port 0 so
 * that the system picks a free one. The usual path is to listen, connect, take the id from
 * connectionRequest, close the listener and accept that id on the same object, which then carries
 * the data. Spies are set up before the call that may fire them, and the waits run the event loop
 * so that socket events get through.
 */
#include "platform/SocketAdapter.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace zax;

namespace {

// An upper limit for one wait, not a delay: a wait ends as soon as its condition holds.
constexpr int kWaitMs = 5000;

// A port that nothing listens on, found at run time.
int closedPort()
{
    QTcpServer probe;
    // Without a listener serverPort() would give 0, which connectToHost rejects as an invalid
    // argument before any connection is tried.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    // Read while the probe still listens; its destructor then closes the port, so a connection to
    // it is refused.
    return probe.serverPort();
}

} // namespace

class TestSocketAdapter : public QObject {
    Q_OBJECT

private:
    // A listener and a client, connected and accepted on the listening socket.
    struct Pair {
        SocketAdapter server;
        SocketAdapter client;
    };
    // Gives false at the first step that fails. On success p.server is no longer a listener but
    // the accepted end of the connection to p.client.
    static bool connectPair(Pair &p)
    {
        if (!p.server.listen(0))
            return false;
        QSignalSpy requests(&p.server, &SocketAdapter::connectionRequest);
        QSignalSpy connected(&p.client, &SocketAdapter::connected);
        if (!p.client.connectToHost(QStringLiteral("127.0.0.1"), p.server.localPort()))
            return false;
        // wait() only counts signals that arrive during the wait, so the spy is checked as well in
        // case the signal came earlier.
        if (!connected.wait(kWaitMs) && connected.isEmpty())
            return false;
        // The request may already have arrived while the client's signal was awaited, so the spy
        // is looked at before waiting.
        if (requests.isEmpty() && !requests.wait(kWaitMs))
            return false;
        const int id = requests.first().first().toInt();
        p.server.close(); // the answer port's way: stop listening, then take the request
        return p.server.accept(id);
    }

private Q_SLOTS:
    void listenConnectAcceptAndExchange()
    {
        Pair p;
        QVERIFY(p.server.listen(0));
        QCOMPARE(p.server.state(), int(SocketAdapter::Listening));
        QVERIFY(p.server.localPort() > 0);

        QSignalSpy requests(&p.server, &SocketAdapter::connectionRequest);
        QSignalSpy connected(&p.client, &SocketAdapter::connected);
        QVERIFY(p.client.connectToHost(QStringLiteral("127.0.0.1"), p.server.localPort()));
        QVERIFY(p.client.state() == SocketAdapter::Connecting || p.client.state() == SocketAdapter::ResolvingHost ||
                p.client.state() == SocketAdapter::Connected);
        // The two ends learn of the connection through separate events, in no fixed order, so both
        // are awaited before any state is compared.
        QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty() && !requests.isEmpty(), kWaitMs);
        QCOMPARE(p.client.state(), int(SocketAdapter::Connected));
        QCOMPARE(p.server.state(), int(SocketAdapter::ConnectionPending));
        QCOMPARE(p.client.localIp(), QStringLiteral("127.0.0.1"));
        QVERIFY(p.client.localPort() > 0);
        QCOMPARE(p.client.remotePort(), p.server.localPort());

        // Sent before the accept: still reported once the request is taken.
        QVERIFY(p.client.send(QByteArray("early\x01", 6)));
        QVERIFY(p.client.send(QByteArray("late")));
        const int id = requests.first().first().toInt();
        // Closing ends the listening but keeps the pending request: its id can still be accepted
        // below.
        QVERIFY(p.server.close());
        QCOMPARE(p.server.state(), int(SocketAdapter::Closed));
        QSignalSpy arrivals(&p.server, &SocketAdapter::dataArrival);
        QVERIFY(p.server.accept(id));
        QCOMPARE(p.server.state(), int(SocketAdapter::Connected));
        QVERIFY(!p.server.accept(id)); // taken already
        QByteArray got;
        // TCP keeps no message borders, so the two sends may come joined or split. The macro
        // evaluates this expression repeatedly, hence the appending: 6 bytes and 4 bytes make 10,
        // and a further empty read leaves it at 10.
        QTRY_VERIFY_WITH_TIMEOUT((got += p.server.readAll()).size() == 10, kWaitMs);
        QVERIFY(!arrivals.isEmpty());
        QCOMPARE(got, QByteArray("early\x01late", 10));

        QSignalSpy back(&p.client, &SocketAdapter::dataArrival);
        QByteArray all;
        // Every byte value once, zero included, so data cut at a zero byte or converted as text
        // would show up.
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QVERIFY(p.server.send(all));
        QByteArray echoed;
        QTRY_VERIFY_WITH_TIMEOUT((echoed += p.client.readAll()).size() == 256, kWaitMs);
        QCOMPARE(echoed, all);
    }

    void peerCloseIsAClosingStateUntilClosed()
    {
        Pair p;
        QVERIFY(connectPair(p));
        QSignalSpy closed(&p.client, &SocketAdapter::closed);
        QSignalSpy errors(&p.client, &SocketAdapter::error);
        QVERIFY(p.server.send(QByteArray("last words")));
        QVERIFY(p.server.close());
        QVERIFY(closed.wait(kWaitMs));
        QCOMPARE(p.client.state(), int(SocketAdapter::Closing));
        // A peer that closes in an orderly way is reported by closed alone, not as an error.
        QVERIFY(errors.isEmpty());
        QCOMPARE(p.client.readAll(), QByteArray("last words")); // nothing received is lost
        // Closing still allows reading but no longer sending.
        QVERIFY(!p.client.send(QByteArray("x")));
        QCOMPARE(p.client.lastErrorNumber(), SocketAdapter::kErrWrongState);
        QVERIFY(p.client.close());
        QCOMPARE(p.client.state(), int(SocketAdapter::Closed));
        // Closed again, it connects again.
        QVERIFY(p.server.listen(0));
        QSignalSpy connected(&p.client, &SocketAdapter::connected);
        QVERIFY(p.client.connectToHost(QStringLiteral("127.0.0.1"), p.server.localPort()));
        QVERIFY(connected.wait(kWaitMs));
    }

    void refusedConnectionIsAnErrorState()
    {
        SocketAdapter client;
        QSignalSpy errors(&client, &SocketAdapter::error);
        QSignalSpy closed(&client, &SocketAdapter::closed);
        QVERIFY(client.connectToHost(QStringLiteral("127.0.0.1"), closedPort()));
        QVERIFY(errors.wait(kWaitMs));
        // The signal carries the error number first and its text second.
        QCOMPARE(errors.first().at(0).toInt(), SocketAdapter::kErrConnectionRefused);
        QVERIFY(!errors.first().at(1).toString().isEmpty());
        QCOMPARE(client.state(), int(SocketAdapter::Error));
        // The Error state lasts until close(); until then a new attempt is turned down with
        // kErrWrongState.
        QVERIFY(!client.connectToHost(QStringLiteral("127.0.0.1"), closedPort())); // not closed yet
        QCOMPARE(client.lastErrorNumber(), SocketAdapter::kErrWrongState);
        QVERIFY(client.close());
        QCOMPARE(client.state(), int(SocketAdapter::Closed));
        // Neither the refusal nor the adapter's own close() emits closed.
        QVERIFY(closed.isEmpty());
    }

    void refusedOperations_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("port 0") << "127.0.0.1" << 0;
        // One above 65535, the highest port a 16-bit number can hold.
        QTest::newRow("port too high") << "127.0.0.1" << 65536;
        // A host of blanks counts as none.
        QTest::newRow("no host") << " " << 6000;
    }
    void refusedOperations()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        SocketAdapter s;
        QVERIFY(!s.connectToHost(host, port));
        QCOMPARE(s.lastErrorNumber(), SocketAdapter::kErrInvalidArgument);
        // A rejected argument leaves the state alone, so no close() is needed afterwards.
        QCOMPARE(s.state(), int(SocketAdapter::Closed));
        QVERIFY(!s.send(QByteArray("x")));
        // No request was ever announced here, so no id is valid.
        QVERIFY(!s.accept(1));
        QCOMPARE(s.readAll(), QByteArray());
        QVERIFY(!s.localIp().isEmpty()); // the machine's address while unconnected
        QVERIFY(!s.localHostName().isEmpty());
    }

    void listenOnAPortInUseFails()
    {
        SocketAdapter first;
        QVERIFY(first.listen(0));
        SocketAdapter second;
        QVERIFY(!second.listen(first.localPort()));
        QCOMPARE(second.lastErrorNumber(), SocketAdapter::kErrAddressInUse);
        // A failed listen ends in Closed, unlike a refused connection, which ends in Error.
        QCOMPARE(second.state(), int(SocketAdapter::Closed));
        QVERIFY(!first.listen(0)); // already listening
    }

    void requestWhosePeerLeftCannotBeAccepted()
    {
        SocketAdapter server;
        QVERIFY(server.listen(0));
        QSignalSpy requests(&server, &SocketAdapter::connectionRequest);
        auto client = std::make_unique<SocketAdapter>();
        QSignalSpy connected(client.get(), &SocketAdapter::connected);
        QVERIFY(client->connectToHost(QStringLiteral("127.0.0.1"), server.localPort()));
        // The request must be pending before the client leaves; otherwise the wait for Listening
        // below would be met by the state the server started in.
        QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty() && !requests.isEmpty(), kWaitMs);
        client->close();
        // The peer's leaving withdraws the request and puts the server back from ConnectionPending
        // to Listening, so the old id is worthless.
        QTRY_COMPARE_WITH_TIMEOUT(server.state(), int(SocketAdapter::Listening), kWaitMs);
        QVERIFY(!server.accept(requests.first().first().toInt()));
    }
};

// Provides the QCoreApplication whose event loop the sockets and waits need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestSocketAdapter)
#include "tst_socketadapter.moc"
