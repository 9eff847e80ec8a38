/*
 * Accepts connections, logs members in under an id and passes data packets between them. Bytes go
 * from onData() through the member's own cutter to onPacket(), which answers a log-in, acts on
 * other control codes or writes the packet to the member that find() returns for its target.
 * members_ also holds the connections that have no id yet. Closing a socket can remove and free
 * its Member inside the same call, through disconnected and removeMember(), so code that has
 * closed one must not use it again.
 */
#include "tools/StandInHub.h"

#include "hublink/PacketCutter.h"
#include "hublink/codec/CommMemberType.h"
#include "hublink/codec/ControlCodes.h"
#include "platform/OleDate.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace zax {

namespace {

const QString kHub = QStringLiteral("h01");

// True means that Qt has queued all the bytes, not that they have been sent. Made on the stack for
// each send, as it only borrows the socket.
class TcpSink final : public HubByteSink {
public:
    explicit TcpSink(QTcpSocket &s) : s_(s) {}
    bool SendData(const QByteArray &bytes) override
    {
        return s_.state() == QAbstractSocket::ConnectedState && s_.write(bytes) == bytes.size();
    }

private:
    QTcpSocket &s_;
};

} // namespace

// Kept behind a unique_ptr so that its address, which the socket's handlers capture, stays the
// same while members_ grows and shrinks.
struct StandInHub::Member {
    std::unique_ptr<QTcpSocket> socket;
    PacketCutter rx;
    QString id; // empty until logged in
    int connection = 0;
    bool stalled = false;
};

StandInHub::StandInHub(const CommShared &codec, QObject *parent) : QObject(parent), codec_(codec)
{}

StandInHub::~StandInHub()
{
    // A socket destroyed while connected still signals disconnected, which would call
    // removeMember() on a list being torn down.
    for (auto &m : members_)
        m->socket->disconnect(this);
}

bool StandInHub::listen(int port)
{
    // The old server goes first, so that the same port can be bound again. If the new one fails,
    // the hub is left not listening and port_ keeps its value for restartListening().
    stopListening();
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::Any, static_cast<quint16>(port))) {
        say(QStringLiteral("HUB: cannot listen on port %1: %2").arg(port).arg(server->errorString()));
        return false;
    }
    // Read back from the server because port 0 lets the system choose; restartListening() then
    // reuses the port it chose.
    port_ = server->serverPort();
    connect(server.get(), &QTcpServer::newConnection, this, &StandInHub::onNewConnection);
    server_ = std::move(server);
    say(QStringLiteral("HUB: listening on port %1").arg(port_));
    return true;
}

bool StandInHub::isListening() const
{
    return server_ && server_->isListening();
}

void StandInHub::stopListening()
{
    if (!server_)
        return;
    server_->close();
    server_.reset();
    say(QStringLiteral("HUB: stopped listening"));
}

bool StandInHub::restartListening()
{
    return listen(port_);
}

void StandInHub::onNewConnection()
{
    while (server_ && server_->hasPendingConnections()) {
        auto m = std::make_unique<Member>();
        m->socket.reset(server_->nextPendingConnection());
        // A pending socket is a child of the server and would be deleted with it; without a parent
        // it belongs to the Member alone and outlives stopListening().
        m->socket->setParent(nullptr);
        m->connection = nextConnection_++;
        Member *raw = m.get();
        connect(raw->socket.get(), &QTcpSocket::readyRead, this, [this, raw] { onData(*raw); });
        connect(raw->socket.get(), &QTcpSocket::disconnected, this, [this, raw] { removeMember(raw); });
        say(QStringLiteral("HUB: connection %1 from %2")
                .arg(m->connection)
                .arg(m->socket->peerAddress().toString().remove(QStringLiteral("::ffff:"))));
        members_.push_back(std::move(m));
    }
}

void StandInHub::onData(Member &m)
{
    // Left unread, the bytes fill the buffers that stallMember() has made small, until the sender
    // can get no more through.
    if (m.stalled)
        return;
    m.rx.append(m.socket->readAll());
    while (auto packet = m.rx.next()) {
        onPacket(m, *packet);
        // The packet's handling may have closed this member.
        if (std::none_of(members_.begin(), members_.end(), [&m](const auto &p) { return p.get() == &m; }))
            return;
    }
}

void StandInHub::onPacket(Member &m, const QByteArray &text)
{
    CommType packet;
    if (codec_.ReadCommPacket(text, packet) != PacketRead::Decoded) {
        ++refused_;
        say(QStringLiteral("HUB: refused a packet of %1 characters from connection %2")
                .arg(text.size())
                .arg(m.connection));
        Q_EMIT packetRefused(int(text.size()));
        return;
    }
    // Emitted for control packets as well; before the log-in the id is empty.
    Q_EMIT packetReceived(m.id, packet);
    bool isCode = false;
    const int code = packet.Mtype.toInt(&isCode);
    if (isCode) {
        switch (code) {
        case kConnectRequest:
            answerLogin(m, packet);
            return;
        case kClientDisconnect:
            say(QStringLiteral("HUB: %1 logs off").arg(m.id));
            m.socket->disconnectFromHost();
            return;
        case kLinkWatchdog:
            ++watchdogs_;
            return;
        default:
            // Numbers outside this range fall through and are treated as data, like a type that is
            // not a number.
            if (code >= kConnectRequest && code <= kLinkWatchdog)
                return; // other control packets need nothing from this hub
            break;
        }
    }
    if (m.id.isEmpty()) {
        ++undeliverable_;
        say(QStringLiteral("HUB: data from connection %1, which has not logged in, dropped").arg(m.connection));
        return;
    }
    Member *to = find(packet.target.trimmed());
    if (to == nullptr) {
        ++undeliverable_;
        say(QStringLiteral("HUB: no member %1 for a packet from %2").arg(packet.target, m.id));
        return;
    }
    // Delivered as it came: the target checks the same checksum.
    to->socket->write(text);
    ++delivered_;
}

void StandInHub::answerLogin(Member &m, const CommType &packet)
{
    CommMemberType record(codec_);
    if (!record.ExtractPacket(packet.Message)) {
        say(QStringLiteral("HUB: unreadable log-in from connection %1, closed").arg(m.connection));
        m.socket->disconnectFromHost();
        return;
    }
    QString id = record.Identifier.trimmed();
    if (id.isEmpty())
        id = packet.source.trimmed();
    // The id is not stored, so the connection counts as not logged in and its data are dropped.
    if (!answerLogins_) {
        say(QStringLiteral("HUB: log-in of %1 left unanswered").arg(id));
        return;
    }
    // A member that logs in again replaces its old connection.
    if (Member *old = find(id); old != nullptr && old != &m) {
        // Cleared before the close, so that find() no longer meets the old connection and
        // removeMember() does not emit memberLeft() for an id that is still in use.
        old->id.clear();
        old->socket->disconnectFromHost();
    }
    m.id = id;
    // Changes only the answer; the hub goes on finding the member by its own id.
    record.Identifier = loginIdentifier_.isEmpty() ? id : loginIdentifier_;
    record.Mode = static_cast<std::int16_t>((record.Mode & ~(kModeCON | kModePEN | kModeWDG | kModeLTH)) | kModeOUT);
    record.socket = static_cast<std::int16_t>(m.connection);
    record.LastConnection = codec_.clock().nowDays();
    if (loginEdit_)
        loginEdit_(record);
    QString text;
    record.CreatePacket(text);
    TcpSink sink(*m.socket);
    codec_.SendControlPacket(sink, kHub, id, kLoginAnswer, text);
    say(QStringLiteral("HUB: %1 logged in on connection %2").arg(id).arg(m.connection));
    Q_EMIT memberLoggedIn(id);
}

void StandInHub::removeMember(Member *m)
{
    auto it = std::find_if(members_.begin(), members_.end(), [m](const auto &p) { return p.get() == m; });
    if (it == members_.end())
        return;
    // Taken out of the list before the signals, so that a slot which asks for members() no longer
    // sees it.
    std::unique_ptr<Member> gone = std::move(*it);
    members_.erase(it);
    gone->socket->disconnect(this);
    say(QStringLiteral("HUB: connection %1 closed").arg(gone->connection));
    if (!gone->id.isEmpty())
        Q_EMIT memberLeft(gone->id);
    // The socket is inside its own signal: it goes once control is back in the event loop.
    gone->socket.release()->deleteLater();
}

StandInHub::Member *StandInHub::find(const QString &id) const
{
    for (const auto &m : members_) {
        // Connections without a log-in are passed over even when an empty id is asked for.
        if (!m->id.isEmpty() && m->id == id)
            return m.get();
    }
    return nullptr;
}

QStringList StandInHub::members() const
{
    QStringList ids;
    for (const auto &m : members_) {
        if (!m->id.isEmpty())
            ids << m->id;
    }
    return ids;
}

bool StandInHub::isMember(const QString &id) const
{
    return find(id) != nullptr;
}

bool StandInHub::sendDisconnectRequest(const QString &id)
{
    Member *m = find(id);
    if (m == nullptr)
        return false;
    TcpSink sink(*m->socket);
    // The connection stays open for now: it closes when the member answers with kClientDisconnect,
    // as StandInClient does.
    return codec_.SendControlPacket(sink, kHub, id, kServerDisconnect, QString());
}

bool StandInHub::dropMember(const QString &id)
{
    Member *m = find(id);
    if (m == nullptr)
        return false;
    say(QStringLiteral("HUB: dropping %1").arg(id));
    m->socket->disconnectFromHost();
    return true;
}

bool StandInHub::stallMember(const QString &id)
{
    Member *m = find(id);
    if (m == nullptr)
        return false;
    say(QStringLiteral("HUB: no longer reading %1").arg(id));
    // Nothing clears this flag: the stall lasts as long as the connection.
    m->stalled = true;
    // Qt reads no more from the network once this much waits unread.
    m->socket->setReadBufferSize(4096);
    m->socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    return true;
}

bool StandInHub::sendPacket(const QString &id, CommType packet)
{
    Member *m = find(id);
    if (m == nullptr)
        return false;
    if (packet.source.isEmpty())
        packet.source = kHub;
    TcpSink sink(*m->socket);
    return codec_.SendCommPacket(sink, packet);
}

bool StandInHub::sendBytes(const QString &id, const QByteArray &bytes)
{
    Member *m = find(id);
    if (m == nullptr || m->socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const bool ok = m->socket->write(bytes) == bytes.size();
    m->socket->flush();
    return ok;
}

bool StandInHub::sendInvalidPackets(const QString &id, int count)
{
    CommType packet;
    packet.source = kHub;
    packet.target = id;
    packet.SDate = codec_.clock().nowDays();
    packet.EDate = 30.0 * oledate::kOneMinute;
    packet.Message = QStringLiteral("flood");
    QByteArray good;
    if (!codec_.CreateCommPacket(good, packet))
        return false;
    QByteArray badChecksum = good;
    // Changes one character and keeps a digit a digit: '4' becomes '5', '9' becomes '0'.
    badChecksum[3] = badChecksum[3] == '9' ? '0' : char(badChecksum[3] + 1);
    // The end mark closes the half packet, so that it does not run into the next one.
    const QByteArray truncated = good.left(good.size() / 2) + kPacketEnd;
    const QByteArray lone(1, kPacketEnd);
    QByteArray bytes;
    // The three kinds take turns: a count of 4 gives bad checksum, truncated, lone end mark, bad
    // checksum.
    for (int k = 0; k < count; ++k)
        bytes += k % 3 == 0 ? badChecksum : k % 3 == 1 ? truncated : lone;
    say(QStringLiteral("HUB: %1 invalid packets (%2 bytes) for %3").arg(count).arg(bytes.size()).arg(id));
    return sendBytes(id, bytes);
}

void StandInHub::say(const QString &line)
{
    Q_EMIT logLine(line);
}

} // namespace zax
