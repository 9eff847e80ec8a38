#include "hublink/CommDisplay.h"

#include "hublink/codec/ControlCodes.h"
#include "log/SystemLog.h"
#include "platform/EventPump.h"
#include "platform/OleDate.h"

#include <exception>
#include <utility>

namespace zax {

namespace {

// Format(n, "00") and Format(n, "000").
QString digits(int n, int width)
{
    const QString s = QStringLiteral("%1").arg(n < 0 ? -n : n, width, 10, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + s : s;
}

QString errorText(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

} // namespace

class CommDisplay::StatusLabel final : public CaptionLabel {
public:
    explicit StatusLabel(CommDisplay &owner) : owner_(owner) {}
    QString caption() const override { return caption_; }
    void setCaption(const QString &text) override
    {
        caption_ = text;
        Q_EMIT owner_.statusCaptionChanged(text);
    }

private:
    CommDisplay &owner_;
    QString caption_;
};

class CommDisplay::SocketSink final : public HubByteSink {
public:
    explicit SocketSink(SocketAdapter &socket) : socket_(socket) {}
    bool SendData(const QByteArray &bytes) override
    {
        if (!socket_.send(bytes))
            return false;
        sent_ += bytes.size();
        return true;
    }
    // The bytes handed to the socket since the last call.
    qint64 takeSent() { return std::exchange(sent_, 0); }

private:
    SocketAdapter &socket_;
    qint64 sent_ = 0;
};

CommDisplay::CommDisplay(const CommShared &codec, SystemLog &log, ClientLogRing &clientLog, RegionalFormats formats,
                         std::unique_ptr<SocketAdapter> socket, QObject *parent)
    : QObject(parent), ThisMember(codec), codec_(codec), log_(log), clientLog_(clientLog), formats_(std::move(formats)),
      display_(ThisMember, formats_), socket_(socket ? std::move(socket) : std::make_unique<SocketAdapter>()),
      sink_(std::make_unique<SocketSink>(*socket_)), lblError_(std::make_unique<StatusLabel>(*this)), LoginMember(codec)
{
    connect(socket_.get(), &SocketAdapter::connected, this, &CommDisplay::sckClient_Connect);
    connect(socket_.get(), &SocketAdapter::closed, this, &CommDisplay::sckClient_Close);
    connect(socket_.get(), &SocketAdapter::error, this, &CommDisplay::sckClient_Error);
    // The socket announces no new bytes while a slot of its arrival signal still runs, and
    // handing a packet on lets events run (the main window's queue refresh, a whole routing
    // pass inside it): taken directly, every byte that came meanwhile waited for the hub
    // window's tick, or for longer when that tick was itself inside the hand-over. Taken as
    // a posted event, each arrival is received in the event run that sees it, nested inside
    // the hand-over in progress as the link expects.
    connect(socket_.get(), &SocketAdapter::dataArrival, this, &CommDisplay::sckClient_DataArrival,
            Qt::QueuedConnection);
    // The window's load: never connected, idle.
    TIdentifier(QStringLiteral("NOTINIT"));
    setCon(false);
}

CommDisplay::~CommDisplay()
{
    // The socket's signals must not reach a half-destroyed link.
    socket_->disconnect(this);
}

double CommDisplay::now() const
{
    return codec_.clock().nowDays();
}

void CommDisplay::logLine(const QString &text)
{
    log_.AddToSystemLog(-1, QString(), text);
}

bool CommDisplay::Connected() const
{
    return (ThisMember.Mode & kModeCON) != 0;
}

QString CommDisplay::LocalHostName() const
{
    return socket_->localHostName();
}

QString CommDisplay::LocalIp() const
{
    return socket_->localIp();
}

QString CommDisplay::statusCaption() const
{
    return lblError_->caption();
}

void CommDisplay::setStatus(const QString &text)
{
    codec_.SetStatusCaption(*lblError_, text);
}

void CommDisplay::setCon(bool on)
{
    TMode(static_cast<std::int16_t>(on ? (ThisMember.Mode | kModeCON) : (ThisMember.Mode & ~kModeCON)));
}

void CommDisplay::moveTo(std::int16_t state, std::int16_t timeOut)
{
    TSystemState(state);
    TTimeOut(timeOut);
}

// ---------------------------------------------------------------- connect and log-off

bool CommDisplay::Connect(CommMemberType &target)
{
    TMode(static_cast<std::int16_t>(ThisMember.Mode | kModePEN));
    target.Mode = static_cast<std::int16_t>(target.Mode | kModePEN);
    bool result = false;
    if (!Connected() && CheckConnectId(target.Identifier)) {
        TServerAddress(target.ServerAddress.isEmpty() ? socket_->localIp() : target.ServerAddress);
        RequestPkt.Clear();
        TAddress(socket_->localIp());
        TPort(socket_->localPort());
        TServerPort(target.ServerPort);
        TMode(static_cast<std::int16_t>(target.Mode | kModeOUT));
        TRemoteBuffer(target.RemoteBuffer);
        TBufferMax(target.BufferMax);
        TDescription(target.Description);
        TSystemState(kStateConnectRequest);
        TWatchDog(target.WatchDog);
        if ((ThisMember.Mode & kModeFLH) != 0)
            ThisMember.BufferClear();
        result = true;
    }
    TMode(static_cast<std::int16_t>(ThisMember.Mode & ~kModePEN));
    return result;
}

bool CommDisplay::CheckConnectId(const QString &id)
{
    if (ThisMember.State != 0)
        return false;
    QString letter = ParseIdLetter(id);
    if (letter.isEmpty())
        letter = QStringLiteral(" ");
    const std::int16_t number = ParseIdNumber(id);
    switch (number) {
    case -3:
        ThisMember.Identifier = letter + QStringLiteral("??");
        return true;
    case -2:
        ThisMember.Identifier = letter + QStringLiteral("**");
        return true;
    case -1:
        return false;
    default:
        ThisMember.Identifier = letter + digits(number, 2);
        return true;
    }
}

bool CommDisplay::Disconnect()
{
    TMode(static_cast<std::int16_t>(ThisMember.Mode | kModePEN));
    if (Connected())
        moveTo(kStateLogoff, 0);
    TMode(static_cast<std::int16_t>(ThisMember.Mode & ~kModePEN));
    return true;
}

void CommDisplay::KillConnection()
{
    try {
        // A send the switch watchdog finds refused while the socket has only just connected
        // means a full send buffer, not a broken link: the log-in goes on.
        if (inConnectStep_) {
            InsertClientLog(QStringLiteral("Kill TCP Connection ignored while logging in"));
            return;
        }
        TSystemState(kStateClosePort);
        InsertClientLog(QStringLiteral("Kill TCP Connection"));
    } catch (...) {
        // ignored: the kill has no result
    }
}

bool CommDisplay::KickHubTCPDog()
{
    if (!codec_.SendControlPacket(*sink_, ThisMember.Identifier, kHubId, kLinkWatchdog, QString()))
        return false;
    TLastWDog(now());
    TMode(static_cast<std::int16_t>(ThisMember.Mode | kModeWDG));
    return true;
}

void CommDisplay::StopCommDisplay()
{
    logRefusedRun();
    stopped_ = true;
    socket_->close();
}

// ---------------------------------------------------------------- engine

void CommDisplay::tick()
{
    ReentryGuard guard(engineBusy_);
    if (!guard.entered() || stopped_)
        return;
    try {
        logRefusedRun();
        RunEngine();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("RunEngine: Error: Windows reports ") + errorText(e));
    } catch (...) {
        logLine(QStringLiteral("RunEngine: Error: Windows reports unknown error"));
    }
}

void CommDisplay::RunEngine()
{
    QString StepText;
    const QString A = ThisMember.ServerAddress;
    const QString P = QString::number(ThisMember.ServerPort);
    switch (ThisMember.SystemState) {
    case kStateIdle:
        if (ThisMember.TimeOut == 1)
            TSystemStateDES(QStringLiteral("APPL: Idle"));
        if (ThisMember.BufferSize() > 0 && FlushSendBuffer() == 2)
            ThisMember.SystemState = kStateClosePort;
        if ((ThisMember.Mode & kModeWDG) != 0)
            TMode(static_cast<std::int16_t>(ThisMember.Mode & ~kModeWDG));
        break;
    case kStateConnectRequest:
        StepText = QStringLiteral("Socket: Connection Request to ") + A + QLatin1Char(',') + P;
        setStatus(QString());
        if (socket_->state() != SocketAdapter::Closed)
            socket_->close();
        // Bytes left from an earlier connection can never complete a packet of this one.
        rx_.clear();
        sink_->takeSent();
        unsentAtTick_ = 0;
        if (!socket_->connectToHost(A, ThisMember.ServerPort)) {
            StepText = QStringLiteral("Socket: Failed to connect - [") + QString::number(socket_->lastErrorNumber()) +
                       QStringLiteral("] : ") + socket_->lastErrorDescription();
            moveTo(kStateClosePort, 3);
            setCon(false);
        } else {
            moveTo(kStateWaitSocket, 5);
        }
        break;
    case kStateWaitSocket:
        StepText = QStringLiteral("Socket: Waiting for Connection ") + digits(ThisMember.TimeOut, 2);
        if (ThisMember.TimeOut == 0) {
            StepText = QStringLiteral("Failed to connect - Server failed to connect");
            setStatus(StepText);
            moveTo(kStateClosePort, 1);
            setCon(false);
        }
        break;
    case kStateSocketConnected: {
        StepText = QStringLiteral("Socket: TCP Connect");
        moveTo(kStateLoginRequest, 0);
        TAddress(socket_->localIp());
        TPort(socket_->localPort());
        const bool wasInStep = inConnectStep_;
        inConnectStep_ = true;
        try {
            Q_EMIT SwitchWatchdogDue();
        } catch (...) {
            inConnectStep_ = wasInStep;
            throw;
        }
        inConnectStep_ = wasInStep;
        break;
    }
    case kStateLoginRequest: {
        QString record;
        if (ThisMember.CreatePacket(record)) {
            StepText = QStringLiteral("APPL: Sending Connected Request Packet");
            moveTo(kStateWaitLogin, 10);
            codec_.SendControlPacket(*sink_, ThisMember.Identifier, kHubId, kConnectRequest, record);
        } else {
            StepText = QStringLiteral("APPL: Could not create Connection Request Packet");
            moveTo(kStateClosePort, 0);
        }
        break;
    }
    case kStateWaitLogin:
        StepText =
            QStringLiteral("APPL: Waiting for Login Packet (") + digits(ThisMember.TimeOut, 2) + QLatin1Char(')');
        if (ThisMember.TimeOut == 0) {
            StepText = QStringLiteral("Failed to connect - Never received Login Packet");
            setStatus(StepText);
            moveTo(kStateClosePort, 0);
        }
        break;
    case kStateLoggedIn:
        StepText = QStringLiteral("APPL: Connected to ") + A + QLatin1Char(',') + P;
        setStatus(QStringLiteral("Connected to ") + A + QLatin1Char(',') + P);
        moveTo(kStateIdle, 2);
        setCon(true);
        WatchdogTripped = false;
        break;
    case kStateDisconnected:
        StepText = QStringLiteral("APPL: Disconnected");
        break;
    case kStateLogoff:
        StepText = QStringLiteral("APPL: Sending Disconnection notice (server)");
        moveTo(kStateWaitClose, 10);
        codec_.SendControlPacket(*sink_, ThisMember.Identifier, kHubId, kClientDisconnect, QString());
        break;
    case kStateWaitClose:
        StepText =
            QStringLiteral("APPL: Waiting for Disconnection ... (") + digits(ThisMember.TimeOut, 2) + QLatin1Char(')');
        if (ThisMember.TimeOut == 0) {
            StepText = QStringLiteral("Failed to Disconnect - Remote host did not close port");
            setStatus(QStringLiteral("Failed to Disconnect - Local will attempt to close port"));
            moveTo(kStateClosePort, 0);
        }
        break;
    case kStateClosePort:
        StepText = QStringLiteral("Socket: Closing Port - ") + A + QLatin1Char(',') + P;
        if (!socket_->close()) {
            StepText = QStringLiteral("Socket: Failed to Close Port - [") +
                       QString::number(socket_->lastErrorNumber()) + QStringLiteral("] : ") +
                       socket_->lastErrorDescription();
            setStatus(StepText);
        } else {
            setStatus(QStringLiteral("Socket: Closed"));
        }
        // Even a close that failed ends the log-in, so that the link can connect again.
        setCon(false);
        moveTo(kStateIdle, 2);
        break;
    case kStateRequestingData:
        StepText = QStringLiteral("APPL: Requesting data ....");
        setStatus(QString());
        moveTo(kStateIdle, 0);
        break;
    case kStateRequestDone:
        moveTo(kStateIdle, 2);
        break;
    default:
        break;
    }

    TTimeOut(ThisMember.TimeOut > 0 ? static_cast<std::int16_t>(ThisMember.TimeOut - 1) : std::int16_t(0));

    if (Connected() && HubTakesNothing())
        ThisMember.SystemState = kStateClosePort;

    if (Connected() && ThisMember.WatchDog > 0 && !WatchdogTripped && !CheckHubWatchdog()) {
        WatchdogTripped = true;
        ThisMember.SystemState = kStateLogoff;
    }

    if (!StepText.isEmpty()) {
        clientLog_.AddClientLog(StepText);
        TSystemStateDES(StepText);
    }

    QString line;
    while (clientLog_.NextClientLog(line))
        InsertClientLog(line);
}

// A hub that takes nothing more leaves every send in the switch's memory. A backlog past the
// bound at the last tick that has not moved since is a broken link: the port is closed as
// after a failed send, and the packets still buffered wait for the next log-in. (A burst
// written just before a tick may still wait whole: it counts from the next.)
bool CommDisplay::HubTakesNothing()
{
    const qint64 before = unsentAtTick_;
    const qint64 unsent = socket_->bytesToWrite();
    const qint64 taken = before + sink_->takeSent() - unsent;
    unsentAtTick_ = unsent;
    if (before <= kMaxUnsentBytes || taken > 0 || unsent <= kMaxUnsentBytes)
        return false;
    logLine(QStringLiteral("APPL: The hub took nothing for a whole engine step, %1 bytes wait unsent: closing the port")
                .arg(unsent));
    unsentAtTick_ = 0;
    return true;
}

bool CommDisplay::CheckHubWatchdog()
{
    const double due = ThisMember.LastWDog + ThisMember.WatchDog / 2.0;
    if (due <= now())
        return KickHubTCPDog();
    return true;
}

// ---------------------------------------------------------------- send path

bool CommDisplay::Send(const CommType &source)
{
    CommType packet = source;
    packet.SDate = now();
    if (!ThisMember.BufferAdd(packet)) {
        TOPackets((ThisMember.OPackets + 1) % kCounterWrap);
        TLastOPacket(now());
        return false;
    }
    if (FlushSendBuffer() == 2) {
        ThisMember.SystemState = kStateClosePort;
        return false;
    }
    return true;
}

int CommDisplay::FlushSendBuffer()
{
    int result = 0;
    if ((ThisMember.Mode & kModeCON) != 0 && (ThisMember.Mode & kModeOUT) != 0) {
        while (ThisMember.BufferSize() > 0) {
            std::shared_ptr<CommType> packet;
            if (!ThisMember.BufferRetrieve(packet)) {
                result = 1;
                break;
            }
            // A packet that can never be written would stop the link for good at every
            // log-in: it is dropped and logged instead of closing the port over it.
            QByteArray text;
            if (packet->source.isEmpty() || packet->target.size() != 3 || !codec_.CreateCommPacket(text, *packet)) {
                logLine(QStringLiteral("APPL: Dropped a packet for ") + packet->target +
                        QStringLiteral(" that cannot be written"));
                ThisMember.BufferDelete(packet);
                continue;
            }
            if (!sink_->SendData(text)) {
                result = 2;
                break;
            }
            packet->Copy(&LastSent);
            ThisMember.BufferDelete(packet);
            TPackets((ThisMember.Packets + 1) % kCounterWrap);
            TLastPacket(now());
            TLastWDog(now());
            result = 0;
        }
    }
    TBufferSize(0);
    return result;
}

// ---------------------------------------------------------------- receive path

void CommDisplay::sckClient_DataArrival()
{
    try {
        rx_.append(socket_->readAll());
        GetNextPktBuffer();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("sckClient_DataArrival: Error: Windows reports ") + errorText(e));
    } catch (...) {
        logLine(QStringLiteral("sckClient_DataArrival: Error: Windows reports unknown error"));
    }
}

void CommDisplay::GetNextPktBuffer()
{
    try {
        // Bytes that came in while an arrival was being handled (its hand-over lets events
        // run) raise no arrival of their own: the socket reports new data once per read.
        rx_.append(socket_->readAll());
        // Each packet is taken off the buffer before it is handed on, so a nested arrival
        // (the handling may let events run) hands on the packets after it, each once.
        while (auto packet = rx_.next())
            InterigatePacket(*packet);
    } catch (const std::exception &e) {
        // Logged against queue entry 0, so that a failure repeating itself is logged once.
        log_.AddToSystemLog(0, QString(), QStringLiteral("ERROR: GNPB: ") + errorText(e));
    }
}

// A line per dropped packet would let a hub that sends garbage flood the switch log and
// everything that writes it out. A run of dropped packets is one line for the first and one
// that counts the rest, written when a packet reads again or at the next engine step.
void CommDisplay::dropRefused(const QByteArray &target, PacketRead read)
{
    const bool checksum = read == PacketRead::Refused;
    if (!checksum)
        RxPacket.Clear(); // a refused packet left it cleared, one whose field failed did not
    ++refusedPackets_;
    if (!refusedRun_.open) {
        refusedRun_.open = true;
        logLine(QStringLiteral("RXD: Dropped a packet of %1 characters: %2")
                    .arg(target.size())
                    .arg(checksum ? QStringLiteral("checksum failed") : QStringLiteral("a field did not read")));
        return;
    }
    ++refusedRun_.packets;
    refusedRun_.chars += target.size();
    if (checksum)
        ++refusedRun_.checksums;
}

void CommDisplay::logRefusedRun()
{
    const RefusedRun run = std::exchange(refusedRun_, RefusedRun{});
    if (run.packets == 0)
        return;
    logLine(QStringLiteral("RXD: Dropped %1 more packets, %2 characters in all (%3 checksum failed, %4 a field did "
                           "not read)")
                .arg(run.packets)
                .arg(run.chars)
                .arg(run.checksums)
                .arg(run.packets - run.checksums));
}

bool CommDisplay::InterigatePacket(const QByteArray &target)
{
    const PacketRead read = codec_.ReadCommPacket(target, RxPacket);
    if (read != PacketRead::Decoded) {
        dropRefused(target, read);
        return false;
    }
    logRefusedRun();
    bool isNumber = false;
    const int code = RxPacket.Mtype.toInt(&isNumber);
    if (isNumber) {
        switch (code) {
        case kConnectRequest:
        case kRequestNextPacket:
            return true;
        case kServerDisconnect:
            moveTo(kStateLogoff, 0);
            InsertClientLog(QStringLiteral("RXD: DISCONNECT RQST"));
            return true;
        case kLoginAnswer:
            if (ThisMember.SystemState == kStateWaitLogin)
                acceptLogin();
            return true;
        case kBufferEmpty:
            InsertClientLog(QStringLiteral("RXD: BUFFER EMPTY"));
            if (ThisMember.SystemState == kStateRequestingData || ThisMember.SystemState == kStateRequestDone) {
                moveTo(kStateIdle, 2);
                DataWaiting = false;
            }
            return true;
        default:
            break; // 1002, 1004, 1007 and any other number are data
        }
    }
    dataPath();
    return true;
}

void CommDisplay::acceptLogin()
{
    if (!LoginMember.ExtractPacket(RxPacket.Message)) {
        TSystemStateDES(QStringLiteral("Returned Packet Extraction failed"));
        moveTo(kStateLogoff, 0);
        return;
    }
    // The switch's identity is its own: an answer naming another member is logged, not taken.
    if (LoginMember.Identifier != ThisMember.Identifier) {
        logLine(QStringLiteral("APPL: Login answer names ") + LoginMember.Identifier +
                QStringLiteral(", keeping the identifier ") + ThisMember.Identifier);
    } else {
        TIdentifier(LoginMember.Identifier);
    }
    TMode(LoginMember.Mode);
    TDescription(LoginMember.Description);
    Tsocket(LoginMember.socket);
    TWatchDog(LoginMember.WatchDog);
    TExpWatchDog(LoginMember.ExpWatchDog);
    TMemberExpire(LoginMember.MemberExpire);
    TCreated(LoginMember.Created);
    // A send buffer with room for no packet refuses every send, and the switch takes a refused
    // send for a broken link: an answer that leaves no room is logged, not taken.
    if (LoginMember.BufferMax >= 1) {
        TBufferMax(LoginMember.BufferMax);
    } else {
        logLine(QStringLiteral("APPL: Login answer gives a send buffer of %1 packets, keeping %2")
                    .arg(LoginMember.BufferMax)
                    .arg(ThisMember.BufferMax));
    }
    TRemoteBuffer(LoginMember.RemoteBuffer);
    TLastConnection(LoginMember.LastConnection);
    moveTo(kStateLoggedIn, 0);
    InsertClientLog(QStringLiteral("RXD: ACCEPT CONN"));
}

void CommDisplay::dataPath()
{
    RxPacket.Copy(&LastRxPkt);
    DataWaiting = true;
    // Data ends a wait for data; a log-in or log-off in progress goes on.
    const std::int16_t s = ThisMember.SystemState;
    if (s == kStateIdle || s == kStateRequestingData || s == kStateRequestDone)
        moveTo(kStateIdle, 2);
    TRPackets((ThisMember.RPackets + 1) % kCounterWrap);
    TLastRPacket(now());
    if ((ThisMember.Mode & kModeSYN) != 0)
        LatchReset();
    Q_EMIT ReceivedData(RxPacket);
}

bool CommDisplay::Receive(CommType &source)
{
    if (InReceive)
        return false;
    ReentryGuard guard(InReceive);
    bool result = false;
    // Once the hub has answered the log-in it delivers the member's data at once, before the
    // engine's next step makes the link connected: such a packet is handed out, not lost.
    if (Connected() || ThisMember.SystemState == kStateLoggedIn) {
        if (ThisMember.Identifier == QStringLiteral("NOTINIT"))
            return false;
        if ((ThisMember.Mode & kModeSYN) != 0 && (ThisMember.Mode & kModeNWT) != 0) {
            DataWaiting = false;
            SetRequest(source, true);
            moveTo(kStateRequestingData, 0);
            while (ThisMember.SystemState != kStateIdle)
                pumpEvents();
        }
        if (DataWaiting) {
            ++Incomingctr;
            LastRxPkt.Copy(&source);
            DataWaiting = false;
            result = true;
        }
    }
    return result;
}

void CommDisplay::SetRequest(CommType &source, bool target)
{
    if (!Connected())
        return;
    if (target) {
        codec_.SendControlPacket(*sink_, ThisMember.Identifier, kHubId, kRequestNextPacket, QString());
        LatchSet();
    } else {
        codec_.SendControlPacket(*sink_, ThisMember.Identifier, kHubId, kKillRequest, QString());
        LatchReset();
    }
    DataWaiting = false;
    source.Copy(&RequestPkt);
}

bool CommDisplay::Request(CommType &source)
{
    if (!Connected()) {
        source.Clear();
        return false;
    }
    RequestPkt.Copy(&source);
    return (ThisMember.Mode & kModeLTH) != 0;
}

bool CommDisplay::RequestDataHub(CommType &source)
{
    if (Request(source))
        return false;
    SetRequest(source, true);
    return true;
}

void CommDisplay::LatchSet()
{
    if ((ThisMember.Mode & kModeSYN) != 0 && (ThisMember.Mode & kModeNWT) == 0) {
        TMode(static_cast<std::int16_t>(ThisMember.Mode | kModeLTH));
        InsertClientLog(QString(35, QLatin1Char(' ')) + QStringLiteral("LATCH SET"));
    }
}

// ---------------------------------------------------------------- socket events

void CommDisplay::sckClient_Connect()
{
    moveTo(kStateSocketConnected, 0);
}

void CommDisplay::sckClient_Close()
{
    moveTo(kStateClosePort, 0);
}

void CommDisplay::sckClient_Error(int /*number*/, const QString &description)
{
    InsertClientLog(QStringLiteral("Socket Error: ") + description);
    sckClient_Close();
}

// ---------------------------------------------------------------- client log and setters

void CommDisplay::InsertClientLog(const QString &StringToInsert)
{
    const QString line = oledate::format(now(), formats_.longTime) + QStringLiteral("  ") + StringToInsert;
    Q_EMIT clientLogLine(line);
    display_.InsertClientLog(line);
}

#define ZAX_MEMBER_SETTER(Setter, Type, Field, Caption)                                                                \
    void CommDisplay::Setter(Type v)                                                                                   \
    {                                                                                                                  \
        ThisMember.Field = v;                                                                                          \
        display_.ShowField(LinkDisplay::kRow##Caption);                                                                \
        Q_EMIT memberFieldChanged(QStringLiteral(#Caption));                                                           \
    }

ZAX_MEMBER_SETTER(TIdentifier, const QString &, Identifier, Identifier)
ZAX_MEMBER_SETTER(TSystemStateDES, const QString &, SystemStateDES, SystemStateDES)
ZAX_MEMBER_SETTER(TAddress, const QString &, Address, Address)
ZAX_MEMBER_SETTER(TPort, std::int32_t, port, Port)
ZAX_MEMBER_SETTER(TDescription, const QString &, Description, Description)
ZAX_MEMBER_SETTER(TServerAddress, const QString &, ServerAddress, ServerAddress)
ZAX_MEMBER_SETTER(TServerPort, std::int32_t, ServerPort, ServerPort)
ZAX_MEMBER_SETTER(TPackets, std::int32_t, Packets, Packets)
ZAX_MEMBER_SETTER(TLastPacket, double, LastPacket, LastPacket)
ZAX_MEMBER_SETTER(TRPackets, std::int32_t, RPackets, RPackets)
ZAX_MEMBER_SETTER(TLastRPacket, double, LastRPacket, LastRPacket)
ZAX_MEMBER_SETTER(TOPackets, std::int32_t, OPackets, OPackets)
ZAX_MEMBER_SETTER(TLastOPacket, double, LastOPacket, LastOPacket)
ZAX_MEMBER_SETTER(TBufferMax, std::int16_t, BufferMax, BufferMax)
ZAX_MEMBER_SETTER(TRemoteBuffer, std::int16_t, RemoteBuffer, RemoteBuffer)
ZAX_MEMBER_SETTER(TLastConnection, double, LastConnection, LastConnection)
ZAX_MEMBER_SETTER(TMemberExpire, double, MemberExpire, MemberExpire)
ZAX_MEMBER_SETTER(TCreated, double, Created, Created)
ZAX_MEMBER_SETTER(TWatchDog, double, WatchDog, WatchDog)
ZAX_MEMBER_SETTER(TLastWDog, double, LastWDog, LastWDog)
ZAX_MEMBER_SETTER(TExpWatchDog, double, ExpWatchDog, ExpWatchDog)
ZAX_MEMBER_SETTER(TExpNextWDog, double, ExpNextWDog, ExpNextWDog)
ZAX_MEMBER_SETTER(Tsocket, std::int16_t, socket, Socket)
ZAX_MEMBER_SETTER(TMapTo, std::int16_t, MapTo, MapTo)
ZAX_MEMBER_SETTER(TSystemState, std::int16_t, SystemState, SystemState)
ZAX_MEMBER_SETTER(TTimeOut, std::int16_t, TimeOut, TimeOut)
ZAX_MEMBER_SETTER(TBuffer, const QString &, Buffer, Buffer)

#undef ZAX_MEMBER_SETTER

void CommDisplay::TMode(std::int16_t v)
{
    display_.ShowMode(ThisMember.Mode, v);
    ThisMember.Mode = v;
    Q_EMIT memberFieldChanged(QStringLiteral("Mode"));
}

void CommDisplay::TBufferSize(std::int16_t /*ignored*/)
{
    display_.ShowField(LinkDisplay::kRowBufferSize);
    Q_EMIT memberFieldChanged(QStringLiteral("BufferSize"));
}

} // namespace zax
