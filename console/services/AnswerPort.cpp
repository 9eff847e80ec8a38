/*
 * Serves one client at a time: it listens, takes a connection, answers each arriving block of data
 * and goes back to listening when the client leaves, fails or falls silent. The socket's signals
 * and the timer's tick run their work through event(), which traps a failure and logs it. The ways
 * of losing a client meet in wskMessage_Close, which closes the socket and restarts the listening.
 * lastHeard_, set on connection and on data, drives the idle check. Load has to run first, as it
 * starts both the listening and the timer.
 */
#include "console/services/AnswerPort.h"

#include "console/services/ServiceTrap.h"
#include "engine/NewEntries.h"
#include "hublink/codec/CommShared.h"
#include "platform/OleDate.h"
#include "platform/TextCodec.h"

namespace zax {

namespace {

const QString kRequestWord = QStringLiteral("RQST");

} // namespace

// Only wires the signals and sets the timer's interval; nothing listens or ticks until Load.
AnswerPort::AnswerPort(EngineContext &engine, AnswerPortLogView &log, int port, std::unique_ptr<SocketAdapter> socket,
                       QObject *parent)
    : QObject(parent), engine_(engine), log_(log), port_(port),
      wskMessage_(socket ? std::move(socket) : std::make_unique<SocketAdapter>())
{
    SocketAdapter *s = wskMessage_.get();
    connect(s, &SocketAdapter::connectionRequest, this,
            [this](int id) { event("wskMessage_ConnectionRequest", [&] { wskMessage_ConnectionRequest(id); }); });
    connect(s, &SocketAdapter::dataArrival, this,
            [this] { event("wskMessage_DataArrival", [&] { wskMessage_DataArrival(); }); });
    connect(s, &SocketAdapter::closed, this, [this] { event("wskMessage_Close", [&] { wskMessage_Close(); }); });
    connect(s, &SocketAdapter::error, this, [this](int, const QString &description) {
        event("wskMessage_Error", [&] { wskMessage_Error(description); });
    });
    connect(s, &SocketAdapter::connected, this, [this] { event("wskMessage_Connect", [&] { wskMessage_Connect(); }); });
    idleTimer_.setInterval(1000);
    connect(&idleTimer_, &QTimer::timeout, this, &AnswerPort::tick);
}

AnswerPort::~AnswerPort()
{
    // The socket is destroyed after the timer and lastHeard_, while the QObject base still keeps
    // its connections. Without this line a signal sent at that moment would run a handler on a
    // partly destroyed port.
    wskMessage_->disconnect(this);
}

template <typename Work> void AnswerPort::event(const char *name, Work &&work)
{
    trapServiceError(engine_.log, QLatin1String(name) + QStringLiteral(": Error: Windows reports "),
                     std::forward<Work>(work));
}

void AnswerPort::Load()
{
    event("Form_Load", [&] {
        // Listening comes first so that the port logged below is the one really in use, which
        // matters when port_ is 0 and the system picks one.
        startListening();
        AddTCPLog(QStringLiteral("Load: Local port <%1>").arg(wskMessage_->localPort()));
        AddTCPLog(QStringLiteral("Load: Local IP   <%1>").arg(wskMessage_->localIp()));
        idleTimer_.start();
    });
}

void AnswerPort::Unload()
{
    event("Form_Unload", [&] {
        idleTimer_.stop();
        wskMessage_->close();
    });
}

void AnswerPort::tick()
{
    event("tmrIdle_Timer", [&] {
        if (wskMessage_->state() != SocketAdapter::Connected)
            return;
        const QDateTime now = engine_.clock.now();
        // A clock set back must not keep a silent client for the time it went back.
        if (now < lastHeard_)
            lastHeard_ = now;
        // Whole seconds are compared: at 29 the client stays, at 30 it is closed. As the check
        // runs once a second, the close can come about a second late.
        if (lastHeard_.secsTo(now) < kIdleSeconds)
            return;
        AddTCPLog(QStringLiteral("Event: Client Timed Out = nothing received for %1 s").arg(kIdleSeconds));
        wskMessage_Close();
    });
}

void AnswerPort::startListening()
{
    if (wskMessage_->listen(port_))
        return;
    const QString reason = wskMessage_->lastErrorDescription();
    AddTCPLog(QStringLiteral("Event: Socket Error = ") + reason);
    // The answer port log is a window list: an unattended switch would not say why no
    // request reaches it.
    engine_.log.AddToSystemLog(
        -1, QString(),
        port_ < 0
            ? QStringLiteral(
                  "TCP ANS: The answer port does not listen: [AnswerPort] Port is not a port number from 0 to 65535")
            : QStringLiteral("TCP ANS: The answer port does not listen on port %1: %2").arg(port_).arg(reason));
}

void AnswerPort::wskMessage_ConnectionRequest(int requestId)
{
    if (wskMessage_->state() != SocketAdapter::Closed)
        wskMessage_->close(); // ends the listening: one client at a time
    const bool accepted = wskMessage_->accept(requestId);
    // Starts the idle count with the connection, so that a client that never sends anything is
    // timed out too.
    lastHeard_ = engine_.clock.now();
    AddTCPLog(QStringLiteral("Event: Connect request id = %1").arg(requestId));
    // A client gone before it was taken leaves the port closed: it listens again.
    if (!accepted)
        wskMessage_Error(wskMessage_->lastErrorDescription());
}

void AnswerPort::wskMessage_DataArrival()
{
    const QByteArray request = wskMessage_->readAll();
    if (request.isEmpty())
        return;
    // Set before the request is judged, so data answered with NAK or BSY also counts as a sign of
    // life.
    lastHeard_ = engine_.clock.now();
    // Measures what earlier replies have left waiting, before this request adds its own. Exactly
    // 1048576 bytes still pass; one more closes the connection.
    if (const qint64 unsent = wskMessage_->bytesToWrite(); unsent > kMaxUnsentReplyBytes) {
        AddTCPLog(QStringLiteral("Event: Client Not Reading = %1 bytes of replies not taken, request of %2 bytes "
                                 "refused")
                      .arg(unsent)
                      .arg(request.size()));
        wskMessage_Close();
        return;
    }
    const QString text = textcodec::decodeAnsi(request);
    AddTCPLog(QStringLiteral("Event: <") + wskMessage_->remoteHostIp() + QStringLiteral("> <") + text +
              QStringLiteral(">"));
    // The answer unless a branch below replaces it: it stands for a missing RQST, a missing bar
    // and an unsendable request alike.
    QByteArray reply = QByteArrayLiteral("NAK|");
    // A request without "|" names no number and text: it is not taken for a request.
    const qsizetype bar = text.startsWith(kRequestWord) ? text.indexOf(QLatin1Char('|'), kRequestWord.size()) : -1;
    if (bar >= 0) {
        // Taken, it would be resent until it expired and never leave the switch.
        if (const QString why = unsendable(text, bar); !why.isEmpty())
            AddTCPLog(QStringLiteral("Event: Request Refused = ") + why);
        else
            reply = ParseMessageRequest(text) ? QByteArrayLiteral("ACK|") : QByteArrayLiteral("BSY|");
    }
    // Echoes the received bytes, not the decoded text, so that no character is altered by decoding
    // and encoding it again.
    if (!wskMessage_->send(reply + request))
        AddTCPLog(QStringLiteral("Event: Reply not sent = ") + wskMessage_->lastErrorDescription());
}

QString AnswerPort::unsendable(const QString &request, qsizetype bar)
{
    // The hub link ends a packet at its first Chr(1), so it sends no packet holding one.
    const QChar packetEnd = QLatin1Char(kPacketEnd);
    // With "RQST123|Hi" bar is 7: the three characters from 4 on are the number, and those from 8
    // on the text.
    if (request.mid(kRequestWord.size(), bar - kRequestWord.size()).contains(packetEnd))
        return QStringLiteral("Number holds a Chr(1)");
    if (request.mid(bar + 1).contains(packetEnd))
        return QStringLiteral("Message holds a Chr(1)");
    return {};
}

bool AnswerPort::ParseMessageRequest(const QString &data)
{
    // Cuts off the first four characters unchecked, so the caller must have made sure that they
    // are RQST. The split is at the first bar and later ones stay in the text: "RQST5|a|b" gives
    // "5" and "a|b".
    const QString rest = data.mid(kRequestWord.size());
    const qsizetype bar = rest.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return false;
    // Both are set before the queueing, so they show the last request split here even when the
    // queue then refuses it.
    pnumber = rest.left(bar);
    pmessage = rest.mid(bar + 1);
    return StoreMessSocketData(engine_, pmessage, pnumber);
}

void AnswerPort::wskMessage_Close()
{
    AddTCPLog(QStringLiteral("Event: Port Closed"));
    // The handler runs for a close by the other side, after an error and when the port itself
    // drops a client, so the socket may or may not be closed already.
    if (wskMessage_->state() != SocketAdapter::Closed)
        wskMessage_->close();
    startListening();
}

void AnswerPort::wskMessage_Error(const QString &description)
{
    AddTCPLog(QStringLiteral("Event: Socket Error = ") + description);
    wskMessage_Close();
}

void AnswerPort::wskMessage_Connect()
{
    AddTCPLog(QStringLiteral("Event: Connected"));
}

void AnswerPort::AddTCPLog(const QString &text)
{
    try {
        log_.insertLine(0, oledate::format(engine_.now(), engine_.formats.longTime) + QStringLiteral("  ") + text);
        log_.selectLine(0);
        // The newest line is at 0, so with 51 lines the oldest is at index 50. Each call adds one
        // line, so one removal is enough.
        if (log_.lineCount() > kLogLines)
            log_.removeLine(kLogLines);
    } catch (...) {
        // ignored: the log list is a display
    }
}

} // namespace zax
