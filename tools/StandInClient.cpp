/*
 * Plays one member of the hub over a single socket. A connection sends the log-in; the hub's
 * answer sets loggedIn_, which sendData() requires, and an output client then announces itself.
 * Incoming bytes go through the packet cutter to onPacket(), which handles control codes itself
 * and hands message texts to onMessage() for the automatic answers. Outgoing message texts pass
 * through sendData(), which wraps them in a packet; control packets go to the codec directly.
 */
#include "tools/StandInClient.h"

#include "hublink/codec/CommMemberType.h"
#include "hublink/codec/ControlCodes.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"

#include <QCryptographicHash>

namespace zax {

namespace {

const QString kHub = QStringLiteral("h01");
// A length of time in days, not a moment: it goes into EDate as it stands, beside the current time
// in SDate.
constexpr double kDataLife = 30.0 * oledate::kOneMinute;

// Holds only a reference, so the socket must outlive it; the class declares socket_ before sink_
// for that order.
class AdapterSink final : public HubByteSink {
public:
    explicit AdapterSink(SocketAdapter &s) : s_(s) {}
    bool SendData(const QByteArray &bytes) override { return s_.send(bytes); }

private:
    SocketAdapter &s_;
};

} // namespace

StandInClient::StandInClient(const CommShared &codec, RegionalFormats formats, Options options, QObject *parent)
    : QObject(parent), codec_(codec), formats_(std::move(formats)), options_(std::move(options)),
      socket_(std::make_unique<SocketAdapter>()), sink_(std::make_unique<AdapterSink>(*socket_))
{
    connect(socket_.get(), &SocketAdapter::connected, this, [this] {
        CommMemberType record(codec_);
        record.Identifier = options_.identifier;
        record.Description = options_.role == Role::Source ? QStringLiteral("Stand-in source")
                                                           : QStringLiteral("Stand-in output client");
        record.Mode = kSwitchConnectMode;
        QString text;
        record.CreatePacket(text);
        codec_.SendControlPacket(*sink_, options_.identifier, kHub, kConnectRequest, text);
        say(QStringLiteral("CLIENT %1: connected, logging in").arg(options_.identifier));
    });
    connect(socket_.get(), &SocketAdapter::dataArrival, this, &StandInClient::onData);
    auto gone = [this] {
        // Both signals may report one loss. The flag is read and cleared first, so that
        // disconnected() is emitted once per log-in, and last, when the state is ready for a new
        // connectToHub().
        const bool was = loggedIn_;
        loggedIn_ = false;
        socket_->close();
        rx_.clear();
        say(QStringLiteral("CLIENT %1: connection closed").arg(options_.identifier));
        if (was)
            Q_EMIT disconnected();
    };
    connect(socket_.get(), &SocketAdapter::closed, this, gone);
    connect(socket_.get(), &SocketAdapter::error, this, gone);
}

StandInClient::~StandInClient()
{
    // The socket outlives rx_ and received_ during destruction, so a signal it raised then would
    // reach members already gone.
    socket_->disconnect(this);
}

bool StandInClient::connectToHub(const QString &host, int port)
{
    socket_->close();
    // Half a packet of the old connection would otherwise run into the first bytes of the new one.
    rx_.clear();
    loggedIn_ = false;
    return socket_->connectToHost(host, port);
}

bool StandInClient::logOff()
{
    return codec_.SendControlPacket(*sink_, options_.identifier, kHub, kClientDisconnect, QString());
}

void StandInClient::onData()
{
    rx_.append(socket_->readAll());
    while (auto packet = rx_.next())
        onPacket(*packet);
}

void StandInClient::onPacket(const QByteArray &text)
{
    CommType packet;
    if (!codec_.ExtractCommPacket(text, packet)) {
        say(QStringLiteral("CLIENT %1: refused a packet of %2 characters").arg(options_.identifier).arg(text.size()));
        return;
    }
    bool isCode = false;
    const int code = packet.Mtype.toInt(&isCode);
    if (isCode && code == kLoginAnswer) {
        // A repeated answer is ignored. The flag is set before sendReady(), which sendData() would
        // otherwise refuse, and READY leaves before a slot of loggedIn() can send anything.
        if (!loggedIn_) {
            loggedIn_ = true;
            say(QStringLiteral("CLIENT %1: logged in").arg(options_.identifier));
            if (options_.role == Role::Output)
                sendReady();
            Q_EMIT loggedIn();
        }
        return;
    }
    if (isCode && code == kServerDisconnect) {
        logOff();
        return;
    }
    if (IsControlCode(packet.Mtype))
        return;
    MessageType m;
    try {
        m.ConvertIntoMtype(packet.Message, formats_);
    } catch (const ZaxError &e) {
        say(QStringLiteral("CLIENT %1: unreadable message text: %2").arg(options_.identifier, e.description()));
        return;
    }
    received_.append(m);
    say(QStringLiteral("CLIENT %1: received %2 for %3").arg(options_.identifier, m.ComChannel).arg(m.MessId));
    // The automatic answers go out before the signal, so a slot finds them already handed to the
    // socket.
    onMessage(m, packet.source);
    Q_EMIT messageReceived(m);
}

void StandInClient::onMessage(const MessageType &m, const QString &from)
{
    if (options_.role != Role::Output)
        return;
    if (m.ComChannel == QLatin1String("NEWMESS")) {
        // MessId ties each report to its message. With the default words one NEWMESS brings two
        // reports, PETSTX and then PETACK; an empty list brings none.
        for (const QString &word : options_.statusWords) {
            MessageType report;
            report.MessId = m.MessId;
            report.Created = codec_.clock().nowDays();
            report.source = options_.identifier;
            report.ComChannel = QStringLiteral("UPDATE");
            report.status = word;
            sendData(report.ConCatMe(formats_), from);
        }
    } else if (m.ComChannel == QLatin1String("DELETE")) {
        MessageType ack;
        ack.MessId = m.MessId;
        ack.Created = codec_.clock().nowDays();
        ack.source = options_.identifier;
        ack.ComChannel = QStringLiteral("MESSDELETED");
        sendData(ack.ConCatMe(formats_), from);
    }
}

bool StandInClient::sendNewMessage(std::int32_t messId, const QString &number, const QString &text,
                                   const QString &network)
{
    MessageType m;
    m.MessId = messId;
    m.Created = codec_.clock().nowDays();
    m.source = options_.identifier;
    m.destination = network;
    m.Number = number;
    m.Message = text;
    m.ComChannel = QStringLiteral("NEWMESS");
    if (!options_.receiptAddress.isEmpty()) {
        m.InterfaceAddress = options_.receiptAddress;
        // The hash is taken over the three values run together in UTF-8: id 7, number "31" and
        // text "hi" give the MD5 of "731hi", as 32 hex digits.
        m.Hash = QString::fromLatin1(
            QCryptographicHash::hash((QString::number(messId) + number + text).toUtf8(), QCryptographicHash::Md5)
                .toHex());
        m.Machine = options_.identifier;
    }
    return sendMessage(m);
}

bool StandInClient::sendControlWord(const QString &word)
{
    MessageType m;
    m.Created = codec_.clock().nowDays();
    m.source = options_.identifier;
    m.ComChannel = word;
    return sendMessage(m);
}

bool StandInClient::sendMessage(const MessageType &m)
{
    return sendData(m.ConCatMe(formats_));
}

bool StandInClient::sendData(const QString &text, const QString &target)
{
    // StandInHub drops data from a connection that has not logged in, so nothing is sent before
    // the answer.
    if (!loggedIn_)
        return false;
    CommType packet;
    packet.source = options_.identifier;
    packet.target = target.isEmpty() ? options_.switchId : target;
    packet.SDate = codec_.clock().nowDays();
    packet.EDate = kDataLife;
    packet.Message = text;
    return codec_.SendCommPacket(*sink_, packet);
}

void StandInClient::say(const QString &line)
{
    Q_EMIT logLine(line);
}

} // namespace zax
