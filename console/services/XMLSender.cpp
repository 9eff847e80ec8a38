/*
 * Delivers stored receipts one at a time over a single socket. StoreXMLPacket puts them in a ring
 * of slots; on each tick SendXMLAck advances the connection, ShowXMLSocketState notes whether the
 * socket has connected, and ProcessXMLQueue picks, repeats or expires a receipt. They share
 * SendState_, AckBusy_ and the ring indexes, and their order within the tick matters: each acts on
 * what the earlier ones left. A receipt is finished when the socket has taken its bytes, not when
 * the receiver answers.
 */
#include "console/services/XMLSender.h"

#include "log/LogOutputs.h"
#include "log/SystemLog.h"
#include "engine/Engine.h"
#include "engine/EntryTrap.h"
#include "platform/EventPump.h"
#include "platform/OleDate.h"
#include "platform/TextCodec.h"

#include <algorithm>

namespace zax {

namespace {

constexpr double kConnectTime = 2 * oledate::kOneSecond;
constexpr double kReceiptLifetime = oledate::kOneMinute;

int nextSlot(int i)
{
    return i + 1 > XMLSender::kSlots - 1 ? 0 : i + 1;
}

QString socketStateText(int state)
{
    switch (state) {
    case SocketAdapter::Closed:
        return QStringLiteral("Socket closed");
    case SocketAdapter::Open:
        return QStringLiteral("Socket Open");
    case SocketAdapter::Listening:
        return QStringLiteral("Listening");
    case SocketAdapter::ConnectionPending:
        return QStringLiteral("Waiting connection");
    case SocketAdapter::ResolvingHost:
        return QStringLiteral("Resolving host");
    case SocketAdapter::HostResolved:
        return QStringLiteral("Host resolved");
    case SocketAdapter::Connecting:
        return QStringLiteral("Connecting");
    case SocketAdapter::Connected:
        return QStringLiteral("Connected");
    case SocketAdapter::Closing:
        return QStringLiteral("Closing");
    case SocketAdapter::Error:
        return QStringLiteral("Socket error");
    default:
        return QString();
    }
}

} // namespace

// WriteIdx_ is the last slot written, so equal indexes give 0. Past the wrap a full round is
// added: reader on kSlots - 1 and writer on 1 gives 1 + kSlots - (kSlots - 1) = 2.
int XMLQueueDepth(int readIdx, int writeIdx)
{
    return readIdx <= writeIdx ? writeIdx - readIdx : writeIdx + XMLSender::kSlots - readIdx;
}

XMLSender::XMLSender(const Clock &clock, RegionalFormats formats, SystemLog &log, XmlLog &xmlLog, XMLSenderView &view,
                     std::unique_ptr<SocketAdapter> socket, QObject *parent)
    : QObject(parent), clock_(clock), formats_(std::move(formats)), log_(log), xmlLog_(xmlLog), view_(view),
      socket_(socket ? std::move(socket) : std::make_unique<SocketAdapter>())
{
    connect(socket_.get(), &SocketAdapter::dataArrival, this, &XMLSender::onDataArrival);
    connect(socket_.get(), &SocketAdapter::error, this, &XMLSender::onSocketError);
}

XMLSender::~XMLSender()
{
    // The socket's events must not reach a half-destroyed sender.
    socket_->disconnect(this);
}

// Errors stop here and become one log line, so they do not escape into the timer or socket event
// that ran the step. What the step changed before the error stays changed.
template <typename Step> void XMLSender::trapped(const char *where, Step &&step)
{
    try {
        std::forward<Step>(step)();
    } catch (const std::exception &e) {
        log_.AddToSystemLog(-1, QString(),
                            QLatin1String(where) + QStringLiteral(": Error: Windows reports ") +
                                trappedErrorDescription(e));
    } catch (...) {
        log_.AddToSystemLog(-1, QString(),
                            QLatin1String(where) + QStringLiteral(": Error: Windows reports an unknown failure"));
    }
}

bool XMLSender::passed(double deadline) const
{
    return ageExceeds(clock_.nowDays(), deadline);
}

// Both indexes on slot 0 with that slot free means an empty ring. The first receipt therefore goes
// into slot 1, and the reader needs one tick to step there before it is sent.
void XMLSender::InitXMLAckArray()
{
    for (XMLAckRec &ack : XMLAck_)
        ack.ClearXMLAck();
    WriteIdx_ = 0;
    ReadIdx_ = 0;
    SentIdx_ = 0;
    AckBusy_ = false;
    XmlConnected_ = false;
}

void XMLSender::StoreXMLPacket(std::int32_t messId, const QString &pagerPin, const QString &messageHash,
                               const QString &machineName, const QString &ackAddress, std::int16_t errorNo,
                               const QString &statusText, double deliveredDateTime, bool deliveredSuccess,
                               double timeRequested)
{
    trapped("SXP", [&] {
        const int next = nextSlot(WriteIdx_);
        // The slot the reader stands on is never written either: the store would then read as
        // empty and strand every receipt behind it.
        if (XMLAck_[std::size_t(next)].InUse || next == ReadIdx_) {
            log_.AddToSystemLog(
                -1, QString::number(messId),
                QStringLiteral(" SXP: XML Ack array full. Receipt for message %1 refused.").arg(messId));
            return;
        }
        // Moved only after the full test, so a refused receipt leaves the ring as it was.
        WriteIdx_ = std::int16_t(next);
        XMLAckRec &ack = XMLAck_[std::size_t(next)];
        ack.MessID = messId;
        ack.PagerPin = pagerPin;
        ack.MessageHash = messageHash;
        ack.MachineName = machineName;
        ack.AckAddress = ackAddress;
        ack.ErrorNo = errorNo;
        ack.StatusText = statusText;
        ack.DeliveredDateTime = deliveredDateTime;
        ack.DeliveredSuccess = deliveredSuccess ? 1 : 0;
        ack.TimeRequested = timeRequested;
        ack.InUse = true;
        // The minute runs from storing, not from timeRequested, and covers all attempts together:
        // a receipt stored at 12:00:00 is given up after 12:01:00.
        ack.Expiry = clock_.nowDays() + kReceiptLifetime;
    });
}

// Counts the slots themselves, the one being sent included, so the result can differ from
// XMLQueueDepth, which goes by the indexes.
std::int16_t XMLSender::CountXMLAcks() const
{
    std::int16_t n = 0;
    for (const XMLAckRec &ack : XMLAck_)
        n += ack.InUse ? 1 : 0;
    return n;
}

void XMLSender::AddXMLStatus(const QString &line)
{
    const QString entry =
        oledate::format(clock_.nowDays(), formats_.longTime) + QStringLiteral("  ") + line + QStringLiteral("\r\n");
    // The newest line stands on top, so room is made at the end, by as much as is about to be
    // added. The oldest line may be cut in the middle, and the text exceeds the limit by one entry
    // at most.
    if (XMLStatusText_.size() > kStatusTextLimit)
        XMLStatusText_.chop(std::min(entry.size(), XMLStatusText_.size()));
    XMLStatusText_.prepend(entry);
    view_.txbStatus(XMLStatusText_);
    view_.txbAckArraySize(QString::number(CountXMLAcks()));
    xmlLog_.WriteXMLLog(line);
}

// The receipt takes the normal way through the ring; later ticks send it. The status line below is
// written at once and says nothing about delivery.
void XMLSender::SendTestReceipt(const QString &xmlAddress, const QString &xmlPort)
{
    trapped("cmdSend_Click", [&] {
        const double now = clock_.nowDays();
        StoreXMLPacket(12345, QStringLiteral("1234"), QStringLiteral("0123456789abcdef0123456789abcdef"),
                       QStringLiteral("TESTMACHINE"), xmlAddress + QLatin1Char(':') + xmlPort, 1001,
                       QStringLiteral("Message sent successfully"), now, true, now);
        view_.txbAckArraySize(QString::number(CountXMLAcks()));
        AddXMLStatus(QStringLiteral("Sent test to machine ") + xmlAddress + QLatin1Char(':') + xmlPort);
    });
}

void XMLSender::tick()
{
    // A tick that arrives while another is still at work does nothing, so the state machine is not
    // advanced from inside itself.
    ReentryGuard guard(ticking_);
    if (!guard.entered())
        return;
    trapped("tmrEmail", [this] {
        SendXMLAck();
        ShowXMLSocketState();
        ProcessXMLQueue();
    });
}

// Ends an attempt before any connection was started, so there is nothing to close. Clearing
// AckBusy_ lets ProcessXMLQueue move on to the next slot in the same tick.
void XMLSender::endAttemptIdle()
{
    SendState_ = kIdle;
    XmlConnected_ = false;
    AckBusy_ = false;
}

// Takes at most one step per tick. A good delivery goes from connect request to waiting, sends
// once XmlConnected_ is set, closes on the following tick and is then idle. An attempt that fails
// also passes through the close, but with AckBusy_ still set, which tells ProcessXMLQueue to
// repeat it.
void XMLSender::SendXMLAck()
{
    switch (SendState_) {
    case kIdle:
        XmlConnected_ = false;
        AckBusy_ = false;
        break;
    case kConnectRequest:
        if (AckAddr_.isEmpty()) {
            clearSlot(ReadIdx_);
            AddXMLStatus(QStringLiteral("SEND: Bad XML Ack address. Ignore packet."));
            endAttemptIdle();
        } else if (AckPortNumber(AckPort_) == 0) {
            clearSlot(ReadIdx_);
            AddXMLStatus(QStringLiteral("SEND: Bad XML Ack port. Ignore packet."));
            endAttemptIdle();
        } else if (socket_->state() != SocketAdapter::Closed) {
            AddXMLStatus(QStringLiteral("SEND: ") + QStringLiteral("Socket not closed...."));
            SendState_ = kClose;
        } else if (passed(RetryNotBefore_)) {
            // A connection that cannot even start ends at its deadline like one that never answers.
            if (!socket_->connectToHost(AckAddr_, AckPortNumber(AckPort_)))
                AddXMLStatus(QStringLiteral("SEND: ") + socket_->lastErrorDescription());
            SendState_ = kWaitConnection;
            ConnectDeadline_ = clock_.nowDays() + kConnectTime;
        }
        break;
    case kWaitConnection:
        if (XmlConnected_) {
            // Sent only when the socket took every byte; otherwise the attempt is closed and
            // repeated, as one that did not connect.
            if (socket_->send(XMLPacket_.toLatin1())) {
                AddXMLStatus(QStringLiteral("SEND: ") + QStringLiteral("Sending [") + XMLPacket_ + QLatin1Char(']'));
                SendState_ = kClose;
                // SentIdx_ is the slot this packet was built from. Once it is free and AckBusy_ is
                // off, the reader can step on, while the socket is closed in the next tick before
                // another receipt starts.
                clearSlot(SentIdx_);
                AckBusy_ = false;
            } else {
                AddXMLStatus(QStringLiteral("SEND: Send failed [") + socket_->lastErrorDescription() +
                             QLatin1Char(']'));
                SendState_ = kClose;
                // Connecting at 12:00:00 sets the deadline to 12:00:02. If the sending fails right
                // away, the next connection still waits for that time. The timeout below needs no
                // such line, as its deadline has already gone by.
                RetryNotBefore_ = ConnectDeadline_;
            }
        } else if (passed(ConnectDeadline_)) {
            AddXMLStatus(QStringLiteral("SEND: TCP timer expired"));
            SendState_ = kClose;
        }
        break;
    // AckBusy_ is left as it is: off after a sent receipt, on after a failed attempt.
    case kClose:
        socket_->close();
        AddXMLStatus(QStringLiteral("SEND: ") + QStringLiteral("Close TCP"));
        SendState_ = kIdle;
        XmlConnected_ = false;
        break;
    default:
        break;
    }
}

void XMLSender::ShowXMLSocketState()
{
    const int state = socket_->state();
    // Only a change counts, so a state that lasts is logged once and not on every tick.
    if (state == LastSockState_)
        return;
    LastSockState_ = state;
    const QString text = socketStateText(state);
    if (text.isEmpty())
        return;
    // This is how the sender learns of a connection. SendXMLAck has already run in this tick, so
    // the packet goes out in the next one.
    if (state == SocketAdapter::Connected)
        XmlConnected_ = true;
    AddXMLStatus(QStringLiteral("State: ") + text);
}

// Looks only at the slot under ReadIdx_. When no attempt is running it expires the receipt, starts
// it or steps on; during one it waits until the state is idle again. Stepping to a slot and
// starting its receipt take separate ticks.
void XMLSender::ProcessXMLQueue()
{
    const int i = ReadIdx_;
    XMLAckRec &ack = XMLAck_[std::size_t(i)];
    // Put together before a slot can be cleared, because the status lines after clearSlot still
    // need its hash.
    const QString where = QStringLiteral("Pos[%1] Hash is [%2]").arg(i).arg(ack.MessageHash);
    if (!AckBusy_) {
        if (ack.InUse && passed(ack.Expiry)) {
            AddXMLStatus(QStringLiteral("QUEUE: Message expire. ") + where);
            clearSlot(i);
        } else if (ack.InUse) {
            // Built once when the receipt is picked; a restart after a failed close uses the same
            // text, address and port again.
            XMLPacket_ = MessageReceiptXml(ack);
            const AckReceiver receiver = SplitAckAddress(ack.AckAddress);
            AckAddr_ = receiver.address;
            AckPort_ = receiver.port;
            view_.txbXMLAddress(AckAddr_);
            view_.txbXMLPort(AckPort_);
            AckBusy_ = true;
            SentIdx_ = std::int16_t(i);
            AddXMLStatus(QStringLiteral("QUEUE: SEND ACK. ") + where);
            SendState_ = kConnectRequest;
        } else if (ReadIdx_ != WriteIdx_) {
            ReadIdx_ = std::int16_t(nextSlot(ReadIdx_));
            // When the slot stepped to is free and is not the last one written, the reader goes
            // straight to WriteIdx_ instead of trying each slot between.
            if (ReadIdx_ != WriteIdx_ && !XMLAck_[std::size_t(ReadIdx_)].InUse)
                ReadIdx_ = WriteIdx_;
        }
    } else if (ack.InUse) {
        // Busy: only the tick in which SendXMLAck closed an attempt that did not send sees
        // state 0 here.
        if (SendState_ == kIdle) {
            // Expiry is looked at between attempts, so one that is already under way is not broken
            // off by it.
            if (passed(ack.Expiry)) {
                AddXMLStatus(QStringLiteral("QUEUE: ACK Message expired. ") + where);
                clearSlot(i);
                AckBusy_ = false;
            } else {
                SendState_ = kConnectRequest; // the same XMLPacket again
                AddXMLStatus(QStringLiteral("QUEUE: socket idle restart."));
            }
        }
    } else {
        AddXMLStatus(QStringLiteral("QUEUE: Looking for a valid packet %1").arg(i));
        if (passed(ack.Expiry)) {
            AddXMLStatus(QStringLiteral("QUEUE: ACK Message expired. ") + where);
            clearSlot(i);
            ReadIdx_ = std::int16_t(nextSlot(ReadIdx_));
        }
    }
    ShowMaxQue();
}

// Keeps the highest value reached and never lowers it. The 1 is for the slot the reader stands on,
// which the depth leaves out: a depth of 3 shows 4.
void XMLSender::ShowMaxQue()
{
    const int depth = XMLQueueDepth(ReadIdx_, WriteIdx_);
    if (depth >= MaxQue_)
        MaxQue_ = std::int16_t(depth + 1);
    view_.lbMaxQue(QStringLiteral("Max Que = %1").arg(MaxQue_));
}

// AckBusy_ is not touched and the receipt keeps its slot. The next tick finds the state idle,
// clears AckBusy_ and picks the same receipt again, unless it has expired.
void XMLSender::RestartXMLSocket()
{
    if (socket_->state() != SocketAdapter::Closed) {
        socket_->close();
        AddXMLStatus(QStringLiteral("RESTART: closing socket..."));
    }
    SendState_ = kIdle;
    XmlConnected_ = false;
}

// The answer is kept and shown but decides nothing: SendXMLAck frees the slot as soon as the bytes
// are taken.
void XMLSender::onDataArrival()
{
    trapped("winsocXML_DataArrival", [this] {
        XMLReply_ = textcodec::decodeAnsi(socket_->readAll());
        AddXMLStatus(QStringLiteral("-----> ") + XMLReply_);
    });
}

void XMLSender::onSocketError(int number, const QString &description)
{
    trapped("winsocXML_Error", [&] {
        AddXMLStatus(QStringLiteral("WINSOCK_ERROR -----> %1  ").arg(number) + description);
        // With the socket already closed the state stays as it is; an attempt still waiting then
        // ends at its own deadline.
        if (socket_->state() == SocketAdapter::Closed)
            return;
        // A connection that failed does not make the next attempt start at once: it waits
        // out the 2 s of the attempt, as one that is never answered does.
        if (SendState_ == kWaitConnection)
            RetryNotBefore_ = ConnectDeadline_;
        // Has to come after the test above, because it sets the state to idle and the waiting
        // attempt could no longer be recognised.
        RestartXMLSocket();
        socket_->close();
    });
}

} // namespace zax
