#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>

class QTcpServer;
class QTcpSocket;

namespace zax {

// One TCP socket of the system, used either to listen or for one connection. It reports
// the system's socket states and events; a component that listens accepts a connection
// request on this same socket (closing it ends the listening), as the answer port does.
//
// The operations are virtual so that a test can put a socket in that fails where a real
// one cannot be made to fail (a close, for one).
class SocketAdapter : public QObject {
    Q_OBJECT

public:
    enum State : int {
        Closed = 0,
        Open = 1,
        Listening = 2,
        ConnectionPending = 3,
        ResolvingHost = 4,
        HostResolved = 5,
        Connecting = 6,
        Connected = 7,
        Closing = 8, // the peer has closed; close() completes it
        Error = 9,   // an error was reported; close() clears it
    };

    // Error numbers reported with error() and lastErrorNumber().
    static constexpr int kErrWrongState = 40006; // operation not allowed in the socket's state
    static constexpr int kErrInvalidArgument = 40020;
    static constexpr int kErrAddressInUse = 10048;
    static constexpr int kErrNetwork = 10050;
    static constexpr int kErrConnectionReset = 10054;
    static constexpr int kErrTimedOut = 10060;
    static constexpr int kErrConnectionRefused = 10061;
    static constexpr int kErrHostNotFound = 11001;
    static constexpr int kErrOther = 10000;

    explicit SocketAdapter(QObject *parent = nullptr);
    ~SocketAdapter() override;

    virtual int state() const;

    // Starts connecting; the outcome comes as connected() or error(). False (with
    // lastError set) when the socket is not closed or the address or port is unusable.
    virtual bool connectToHost(const QString &host, int port);
    // Listens on the port (0: any free one, see localPort()). False with lastError set.
    virtual bool listen(int port);
    // Takes over the connection of a request reported by connectionRequest(). False when
    // no such request waits (it was taken or its peer went away) or the socket is not closed.
    virtual bool accept(int requestId);
    // Ends listening and the connection; the socket is closed afterwards. False (with
    // lastError set) when the close failed.
    virtual bool close();

    // Everything received and not yet read, byte for byte.
    virtual QByteArray readAll();
    // Sends the bytes in one operation. False (with lastError set) when the socket is not
    // connected or the write failed.
    virtual bool send(const QByteArray &bytes);
    // Bytes handed to send() that the peer has not yet taken: 0 without a connection.
    virtual qint64 bytesToWrite() const;

    // The address of this end: of the connection while there is one, else the machine's
    // own address (its first non-loopback IPv4 address, else 127.0.0.1).
    virtual QString localIp() const;
    // The local port of the connection or of the listener, 0 when there is neither.
    virtual int localPort() const;
    virtual QString localHostName() const;
    virtual QString remoteHostIp() const;
    virtual int remotePort() const;

    int lastErrorNumber() const { return lastErrorNumber_; }
    QString lastErrorDescription() const { return lastErrorDescription_; }

Q_SIGNALS:
    void connected();
    void connectionRequest(int requestId);
    void dataArrival(qint64 bytesTotal);
    // The peer closed the connection.
    void closed();
    void error(int number, const QString &description);

protected:
    void setLastError(int number, const QString &description);

private:
    void adopt(QTcpSocket *socket);
    void dropConnection();
    void onSocketError();
    void onDisconnected();
    void onNewConnection();

    QTcpSocket *socket_ = nullptr;                // the connection, owned (child)
    QTcpServer *server_ = nullptr;                // the listener, owned (child)
    std::map<int, QPointer<QTcpSocket>> pending_; // requests not yet accepted
    int nextRequestId_ = 1;
    bool hostFound_ = false;
    bool peerClosed_ = false;
    bool errorLatched_ = false;
    int lastErrorNumber_ = 0;
    QString lastErrorDescription_;
};

} // namespace zax
