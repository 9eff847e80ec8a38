/*
 * Runs one TCP endpoint on Qt's event loop, as an outgoing connection or as a listener that takes
 * over one of its waiting requests. connectToHost() and accept() both hand their socket to
 * adopt(), which resets the two flags and wires the signals; listen() keeps incoming sockets by
 * number until accept() picks one. state() is worked out afresh from the sockets and flags at each
 * call. An error or a close by the peer sticks until close(), which must come before the next
 * connect or listen.
 */
#include "platform/SocketAdapter.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace zax {

namespace {

// A socket that was closed while it still had bytes to send gets this long to send them.
constexpr int kLingerMs = 5000;

// Errors without a case of their own become kErrOther: a listen refused for lack of permission
// gives 10000.
int errorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return SocketAdapter::kErrConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return SocketAdapter::kErrConnectionReset;
    case QAbstractSocket::HostNotFoundError:
        return SocketAdapter::kErrHostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return SocketAdapter::kErrTimedOut;
    case QAbstractSocket::AddressInUseError:
        return SocketAdapter::kErrAddressInUse;
    case QAbstractSocket::NetworkError:
        return SocketAdapter::kErrNetwork;
    default:
        return SocketAdapter::kErrOther;
    }
}

// Addresses of a dual-stack socket come as IPv4-mapped IPv6; the system shows IPv4.
QString addressText(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

SocketAdapter::SocketAdapter(QObject *parent) : QObject(parent)
{}

SocketAdapter::~SocketAdapter() = default;

int SocketAdapter::state() const
{
    // A connection hides the listener: after an accept the server may still be listening, but the
    // state told is the connection's.
    if (socket_ != nullptr) {
        // The flags come before Qt's state because a failed or ended socket is already unconnected
        // there, which would read as Closed although close() is still due.
        if (errorLatched_)
            return Error;
        if (peerClosed_)
            return Closing;
        switch (socket_->state()) {
        case QAbstractSocket::HostLookupState:
            return ResolvingHost;
        case QAbstractSocket::ConnectingState:
            return Connecting;
        case QAbstractSocket::ConnectedState:
            return Connected;
        case QAbstractSocket::BoundState:
            return Open;
        case QAbstractSocket::ClosingState:
            return Closing;
        case QAbstractSocket::ListeningState:
            return Listening;
        case QAbstractSocket::UnconnectedState:
            return Closed;
        }
        return Closed;
    }
    if (server_ != nullptr && server_->isListening())
        return pending_.empty() ? Listening : ConnectionPending;
    return errorLatched_ ? Error : Closed;
}

void SocketAdapter::setLastError(int number, const QString &description)
{
    lastErrorNumber_ = number;
    lastErrorDescription_ = description;
}

bool SocketAdapter::connectToHost(const QString &host, int port)
{
    // A latched error or a peer's close is not Closed either, so a retry after a failed attempt
    // needs close() first.
    if (state() != Closed) {
        setLastError(kErrWrongState,
                     QStringLiteral("Wrong protocol or connection state for the requested transaction"));
        return false;
    }
    if (host.trimmed().isEmpty() || port < 1 || port > 65535) {
        setLastError(kErrInvalidArgument, QStringLiteral("Invalid argument"));
        return false;
    }
    // The signals are wired before the connecting starts, so an early failure is reported too.
    adopt(new QTcpSocket(this));
    socket_->connectToHost(host.trimmed(), static_cast<quint16>(port));
    return true;
}

bool SocketAdapter::listen(int port)
{
    if (state() != Closed) {
        setLastError(kErrWrongState,
                     QStringLiteral("Wrong protocol or connection state for the requested transaction"));
        return false;
    }
    if (port < 0 || port > 65535) {
        setLastError(kErrInvalidArgument, QStringLiteral("Invalid argument"));
        return false;
    }
    // Held by the unique_ptr until it listens: a failed listen destroys the server, leaves server_
    // null and the state Closed, and may be tried again at once.
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::Any, static_cast<quint16>(port))) {
        setLastError(errorNumber(server->serverError()), server->errorString());
        return false;
    }
    server->setParent(this);
    server_ = server.release();
    connect(server_, &QTcpServer::newConnection, this, &SocketAdapter::onNewConnection);
    return true;
}

void SocketAdapter::onNewConnection()
{
    // server_ is tested on each turn because a handler of connectionRequest() may call close(),
    // which sets it to null.
    while (server_ != nullptr && server_->hasPendingConnections()) {
        QTcpSocket *s = server_->nextPendingConnection();
        // Qt makes the socket a child of the server; moved to the adapter, it outlives the server
        // that close() deletes.
        s->setParent(this);
        // Numbers count up and are not handed out again, so a late accept() cannot pick up a
        // different peer's connection.
        const int id = nextRequestId_++;
        pending_[id] = s;
        // A request whose peer gives up before it is accepted is forgotten.
        connect(s, &QTcpSocket::disconnected, this, [this, id] {
            auto it = pending_.find(id);
            if (it == pending_.end())
                return;
            if (it->second)
                it->second->deleteLater();
            pending_.erase(it);
        });
        Q_EMIT connectionRequest(id);
    }
}

bool SocketAdapter::accept(int requestId)
{
    auto it = pending_.find(requestId);
    if (it == pending_.end() || !it->second || it->second->state() != QAbstractSocket::ConnectedState) {
        setLastError(kErrInvalidArgument, QStringLiteral("No connection request with id %1").arg(requestId));
        return false;
    }
    // Tests the pointer and not state(), which is ConnectionPending during a normal accept. A
    // connection that has ended still blocks this until close().
    if (socket_ != nullptr) {
        setLastError(kErrWrongState,
                     QStringLiteral("Wrong protocol or connection state for the requested transaction"));
        return false;
    }
    QTcpSocket *s = it->second;
    pending_.erase(it);
    // Takes off the handler for waiting requests, so that from here a disconnect is handled by
    // onDisconnected() alone.
    s->disconnect(this);
    adopt(s);
    // Bytes the peer sent before the accept are reported as an arrival of their own.
    QMetaObject::invokeMethod(
        this,
        [this, s] {
            // The readyRead for these bytes may have come before adopt() was wired to it. The call
            // is queued, so accept() returns first; close() may run in between, hence the pointer
            // test.
            if (socket_ == s && s->bytesAvailable() > 0)
                Q_EMIT dataArrival(s->bytesAvailable());
        },
        Qt::QueuedConnection);
    return true;
}

void SocketAdapter::adopt(QTcpSocket *socket)
{
    socket_ = socket;
    peerClosed_ = false;
    errorLatched_ = false;
    connect(socket_, &QTcpSocket::connected, this, &SocketAdapter::connected);
    // The count is everything unread, not just the newest bytes: with 10 left unread, 5 more are
    // reported as 15.
    connect(socket_, &QTcpSocket::readyRead, this, [this] { Q_EMIT dataArrival(socket_->bytesAvailable()); });
    connect(socket_, &QTcpSocket::errorOccurred, this, &SocketAdapter::onSocketError);
    connect(socket_, &QTcpSocket::disconnected, this, &SocketAdapter::onDisconnected);
}

void SocketAdapter::onSocketError()
{
    const QAbstractSocket::SocketError e = socket_->error();
    // The peer closing is a close event, not an error.
    if (e == QAbstractSocket::RemoteHostClosedError)
        return;
    // Set before the signal, so a handler sees state Error and may call close() to clear it. It
    // also keeps the disconnect that follows from being reported as closed().
    errorLatched_ = true;
    setLastError(errorNumber(e), socket_->errorString());
    Q_EMIT error(lastErrorNumber_, lastErrorDescription_);
}

void SocketAdapter::onDisconnected()
{
    if (errorLatched_)
        return; // already reported as an error
    peerClosed_ = true;
    Q_EMIT closed();
}

void SocketAdapter::dropConnection()
{
    if (socket_ == nullptr)
        return;
    QTcpSocket *s = socket_;
    // Cleared and unhooked before the disconnect, which may signal at once: closing from this side
    // emits no closed(), and a new connection can start while the old one still sends.
    socket_ = nullptr;
    s->disconnect(this);
    s->disconnectFromHost(); // sends what is still buffered first
    // With nothing left to send the socket is unconnected already, and the disconnected signal
    // awaited below would not come again.
    if (s->state() == QAbstractSocket::UnconnectedState) {
        s->deleteLater();
        return;
    }
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    // The socket is the timer's context, so the timer goes with it when the bytes are out in time;
    // otherwise the rest is discarded after 5000 ms.
    QTimer::singleShot(kLingerMs, s, [s] {
        s->abort();
        s->deleteLater();
    });
}

bool SocketAdapter::close()
{
    if (server_ != nullptr) {
        server_->close();
        // Deleted later, not now, because close() may be running inside a signal of this very
        // server.
        server_->deleteLater();
        server_ = nullptr;
    }
    dropConnection();
    // With the flags cleared state() gives Closed, but the last error number and text stay
    // readable.
    peerClosed_ = false;
    errorLatched_ = false;
    return true;
}

QByteArray SocketAdapter::readAll()
{
    return socket_ != nullptr ? socket_->readAll() : QByteArray();
}

bool SocketAdapter::send(const QByteArray &bytes)
{
    if (socket_ == nullptr || state() != Connected) {
        setLastError(kErrWrongState,
                     QStringLiteral("Wrong protocol or connection state for the requested transaction"));
        return false;
    }
    // Success means that Qt took the bytes into its buffer, not that the peer has them.
    if (socket_->write(bytes) != bytes.size()) {
        setLastError(errorNumber(socket_->error()), socket_->errorString());
        return false;
    }
    return true;
}

qint64 SocketAdapter::bytesToWrite() const
{
    return socket_ != nullptr ? socket_->bytesToWrite() : 0;
}

QString SocketAdapter::localIp() const
{
    if (socket_ != nullptr && socket_->state() == QAbstractSocket::ConnectedState)
        return addressText(socket_->localAddress());
    const auto all = QNetworkInterface::allAddresses();
    for (const QHostAddress &a : all) {
        // Takes the first match in the order Qt lists the addresses, so on a machine with several
        // networks that order decides.
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    }
    return QStringLiteral("127.0.0.1");
}

int SocketAdapter::localPort() const
{
    if (socket_ != nullptr)
        return socket_->localPort();
    if (server_ != nullptr)
        return server_->serverPort();
    return 0;
}

QString SocketAdapter::localHostName() const
{
    return QHostInfo::localHostName();
}

QString SocketAdapter::remoteHostIp() const
{
    return socket_ != nullptr ? addressText(socket_->peerAddress()) : QString();
}

int SocketAdapter::remotePort() const
{
    return socket_ != nullptr ? socket_->peerPort() : 0;
}

} // namespace zax
