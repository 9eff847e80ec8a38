#pragma once

#include "console/services/MessageReceipt.h"
#include "engine/ReceiptStore.h"
#include "platform/Clock.h"
#include "platform/Regional.h"
#include "platform/SocketAdapter.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace zax {

class SystemLog;
class XmlLog;

// What the receipt sender shows on the main window's "SMTP ACK" tab. The window implements
// it; method names are the names of the controls they write. The tab's Enable Log box
// steers the XML log itself (XmlLog::setEnabled).
class XMLSenderView {
public:
    virtual ~XMLSenderView() = default;
    // The status lines, newest first.
    virtual void txbStatus(const QString &text) = 0;
    // The number of receipts in the store.
    virtual void txbAckArraySize(const QString &text) = 0;
    // "Max Que = " and the store's high-water mark.
    virtual void lbMaxQue(const QString &caption) = 0;
    // The receiver of the receipt being sent.
    virtual void txbXMLAddress(const QString &text) = 0;
    virtual void txbXMLPort(const QString &text) = 0;
};

// The number of receipts from ReadIdx to WriteIdx counted forward around the store.
int XMLQueueDepth(int readIdx, int writeIdx);

// The delivery receipts: a circular store of 101 slots and the sender that delivers each
// receipt as one line of XML over a TCP connection of its own to the receiver the message
// names, retrying for a minute after the receipt was stored. tick() is the 50 ms timer; it
// spreads connecting, sending and closing over separate ticks and never blocks:
//     XMLSender receipts(clock, formats, log, xmlLog, view);   // the engine's ReceiptStore
//     QObject::connect(&timer, &QTimer::timeout, &receipts, &XMLSender::tick);  // 50 ms
// Every step is reported through AddXMLStatus: the status text, the view and the XML log.
// No failure inside a tick, a socket event or the store reaches the caller: it is logged to
// the switch log and the next tick goes on.
class XMLSender : public QObject, public ReceiptStore {
    Q_OBJECT

public:
    static constexpr int kSlots = 101;            // slots 0 to 100
    static constexpr int kStatusTextLimit = 5000; // characters kept before old lines drop off

    enum SendStates : std::int16_t { kIdle = 0, kConnectRequest = 1, kWaitConnection = 2, kClose = 3 };

    // The clock, log, XML log and view are not owned and must outlive the sender. A test may
    // hand in its own socket; otherwise the sender makes a real one.
    XMLSender(const Clock &clock, RegionalFormats formats, SystemLog &log, XmlLog &xmlLog, XMLSenderView &view,
              std::unique_ptr<SocketAdapter> socket = {}, QObject *parent = nullptr);
    ~XMLSender() override;

    // Empties the store and sets the indexes to 0, nothing in flight.
    void InitXMLAckArray();
    // Stores one receipt in the slot after the last written one, to expire one minute from
    // now. A receipt that finds that slot in use, or standing where the sender reads, is
    // refused with one switch-log line naming its message id: nothing stored is overwritten.
    void StoreXMLPacket(std::int32_t messId, const QString &pagerPin, const QString &messageHash,
                        const QString &machineName, const QString &ackAddress, std::int16_t errorNo,
                        const QString &statusText, double deliveredDateTime, bool deliveredSuccess,
                        double timeRequested) override;
    // The slots in use.
    std::int16_t CountXMLAcks() const;
    // Adds "<time>  <line>" to the front of the status text and shows it.
    void AddXMLStatus(const QString &line);
    // The status lines, newest first, each ended by CR LF.
    QString XMLStatusText() const { return XMLStatusText_; }

    // The "Send Test" button: a test receipt of fixed sample values to the receiver in the
    // two boxes, the count shown and a status line.
    void SendTestReceipt(const QString &xmlAddress, const QString &xmlPort);

    // The 50 ms timer: SendXMLAck, ShowXMLSocketState, ProcessXMLQueue, in this order.
    void tick();

    // What the sender stands on, for the tests and the window.
    const XMLAckRec &slot(int i) const { return XMLAck_.at(std::size_t(i)); }
    int WriteIdx() const { return WriteIdx_; }
    int ReadIdx() const { return ReadIdx_; }
    bool AckBusy() const { return AckBusy_; }
    int SendState() const { return SendState_; }
    int MaxQue() const { return MaxQue_; }
    QString XMLReply() const { return XMLReply_; }
    SocketAdapter &socket() { return *socket_; }

private:
    void SendXMLAck();
    void ShowXMLSocketState();
    void ProcessXMLQueue();
    void ShowMaxQue();
    void RestartXMLSocket();
    void onDataArrival();
    void onSocketError(int number, const QString &description);
    // Runs `step`; a failure is logged to the switch log under `where` and goes no further.
    template <typename Step> void trapped(const char *where, Step &&step);

    bool passed(double deadline) const;
    void clearSlot(int i) { XMLAck_.at(std::size_t(i)).ClearXMLAck(); }
    void endAttemptIdle();

    const Clock &clock_;
    const RegionalFormats formats_;
    SystemLog &log_;
    XmlLog &xmlLog_;
    XMLSenderView &view_;
    std::unique_ptr<SocketAdapter> socket_;

    std::array<XMLAckRec, kSlots> XMLAck_;
    std::int16_t WriteIdx_ = 0; // the slot last written
    std::int16_t ReadIdx_ = 0;  // the slot being processed
    std::int16_t SentIdx_ = 0;  // the slot whose receipt is in flight
    bool AckBusy_ = false;
    std::int16_t SendState_ = kIdle;
    bool XmlConnected_ = false;
    int LastSockState_ = SocketAdapter::Closed;
    QString AckAddr_;
    QString AckPort_;
    double ConnectDeadline_ = 0.0;
    // A failed attempt (refused, failed, or a send that did not take every byte) holds the
    // next connection until its 2 s have passed, so a dead receiver is tried every 2 s and
    // not at every tick.
    double RetryNotBefore_ = 0.0;
    QString XMLPacket_;
    QString XMLStatusText_;
    std::int16_t MaxQue_ = 0;
    QString XMLReply_;
    bool ticking_ = false;
};

} // namespace zax
