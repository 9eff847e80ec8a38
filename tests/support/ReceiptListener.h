#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zax::test {

// A receipt receiver on a free loopback port. It keeps what each connection sent, once the
// sender has closed it, and greets each connection with `greeting` when one is given.
class ReceiptListener {
public:
    explicit ReceiptListener(QByteArray greeting = {}) : greeting_(std::move(greeting))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { acceptAll(); });
        server_.listen(QHostAddress::LocalHost, 0);
    }
    // Serves a socket that already listens (a receiver that starts late, see RefusingPort).
    explicit ReceiptListener(qintptr listeningDescriptor)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { acceptAll(); });
        server_.setSocketDescriptor(listeningDescriptor);
    }

    quint16 port() const { return server_.serverPort(); }
    QString ackAddress() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }

    // Per closed connection, its bytes (empty for one that sent nothing).
    QList<QByteArray> received;
    QList<QByteArray> receipts() const
    {
        QList<QByteArray> out;
        for (const QByteArray &r : received)
            if (!r.isEmpty())
                out.append(r);
        return out;
    }

private:
    void acceptAll()
    {
        while (server_.hasPendingConnections()) {
            QTcpSocket *s = server_.nextPendingConnection();
            auto bytes = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, bytes] { bytes->append(s->readAll()); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s, bytes] {
                bytes->append(s->readAll());
                received.append(*bytes);
                s->deleteLater();
            });
            if (!greeting_.isEmpty())
                s->write(greeting_);
        }
    }

    QTcpServer server_;
    QByteArray greeting_;
};

// A loopback port held bound without listening: connections to it are refused, and no other
// program can take the port meanwhile. listen() then makes it a receiver's listening socket.
class RefusingPort {
public:
    RefusingPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&a), len) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~RefusingPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    quint16 port() const { return port_; }
    int descriptor() const { return fd_; }
    // Starts listening and hands the socket over; -1 when it cannot.
    qintptr listen()
    {
        if (fd_ < 0 || ::listen(fd_, 50) != 0)
            return -1;
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// A receiver whose connections are never answered: a listener with no room in its backlog
// (one connection fills it and is never accepted), so every further connection attempt
// waits for an answer that does not come.
class DeafReceiver {
public:
    DeafReceiver()
    {
        if (bound_.port() == 0 || ::listen(bound_.descriptor(), 0) != 0)
            return;
        filler_.connectToHost(QHostAddress::LocalHost, bound_.port());
        filler_.waitForConnected(5000);
    }
    ~DeafReceiver() { filler_.abort(); }

    bool ready() const { return filler_.state() == QAbstractSocket::ConnectedState; }
    QString ackAddress() const { return QStringLiteral("127.0.0.1:%1").arg(bound_.port()); }

private:
    RefusingPort bound_;
    QTcpSocket filler_;
};

// A MessageReceipt read back: its element names in order and their texts.
struct ParsedReceipt {
    QString root;
    QString xmlns;
    QStringList names;
    QMap<QString, QString> text;
    QString error; // empty when the receipt is well-formed
};

inline ParsedReceipt parseReceipt(const QByteArray &xml)
{
    ParsedReceipt p;
    QXmlStreamReader r(xml);
    if (r.readNextStartElement()) {
        p.root = r.name().toString();
        p.xmlns = r.namespaceUri().toString();
        while (r.readNextStartElement()) {
            const QString name = r.name().toString();
            p.names.append(name);
            p.text.insert(name, r.readElementText());
        }
    }
    while (!r.atEnd() && !r.hasError())
        r.readNext();
    if (r.hasError())
        p.error = r.errorString();
    return p;
}

} // namespace zax::test
