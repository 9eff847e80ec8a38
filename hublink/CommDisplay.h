#pragma once

#include "hublink/LinkDisplay.h"
#include "hublink/PacketCutter.h"
#include "hublink/codec/CommMemberType.h"
#include "hublink/codec/CommShared.h"
#include "hublink/codec/CommType.h"
#include "platform/Regional.h"
#include "platform/SocketAdapter.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace zax {

class SystemLog;

// The link object: the switch's one TCP connection to the message hub. Its engine (tick(),
// every 2000 ms in the program) opens the connection, logs in with the member record,
// flushes the send buffer, keeps the hub watchdog, logs off and closes; received bytes are
// cut into packets, control packets are acted on and data packets raise ReceivedData.
//
// What the link window shows the link keeps in its display (display()): every setter
// refreshes its grid row there and every client log line goes through its ring, with or
// without a window attached. The status label and each log line are also signalled.
class CommDisplay : public QObject {
    Q_OBJECT

public:
    // Engine states.
    enum EngineState : std::int16_t {
        kStateIdle = 0,
        kStateConnectRequest = 1,
        kStateWaitSocket = 2,
        kStateSocketConnected = 3,
        kStateWaitLogin = 4,
        kStateLoggedIn = 5,
        kStateDisconnected = 6,
        kStateLogoff = 8,
        kStateWaitClose = 9,
        kStateClosePort = 10,
        kStateLoginRequest = 11,
        kStateRequestingData = 30,
        kStateRequestDone = 31,
    };
    static constexpr std::int32_t kCounterWrap = 100000000;
    // Bytes waiting unsent, untouched for a whole engine step, past which the hub is taken
    // for one that reads nothing.
    static constexpr qint64 kMaxUnsentBytes = 1 << 20;
    static inline const QString kHubId = QStringLiteral("h01");

    // The codec, the switch log and the client log ring are not owned and must outlive the
    // link. A test may hand in its own socket; otherwise the link makes a real one.
    CommDisplay(const CommShared &codec, SystemLog &log, ClientLogRing &clientLog, RegionalFormats formats,
                std::unique_ptr<SocketAdapter> socket = {}, QObject *parent = nullptr);
    ~CommDisplay() override;

    // Public fields.
    CommType LastSent;            // the last packet transmitted
    CommMemberType ThisMember;    // the link's own member record and send buffer
    std::int32_t Incomingctr = 0; // data packets handed out by Receive

    QString Version() const { return QStringLiteral("1.00.00"); }
    QString Userid() const { return ThisMember.Identifier; }
    // Logged in to the hub (CON).
    bool Connected() const;
    QString LocalHostName() const;
    QString LocalIp() const;

    // Starts a connection with the parameters of `target` (hub address and port,
    // identifier, Mode, buffer sizes, description, watchdog period); the engine opens the
    // socket on its next tick. False, starting nothing, when already logged in or when the
    // identifier is not a letter and two digits, "??" or "**".
    bool Connect(CommMemberType &target);
    // Asks for the log-off (when logged in). Always true.
    bool Disconnect();
    // Closes the port on the next engine tick, without log-off.
    void KillConnection();

    // Queues one packet and transmits the buffer while logged in. False when the buffer was
    // full (the packet is still queued, the oldest dropped) or a transmission failed. The
    // shape of the engine's hub sender.
    bool Send(const CommType &source);

    // Decodes and acts on one packet text, Chr(1) included. True when it decoded.
    bool InterigatePacket(const QByteArray &target);
    // Hands out the waiting data packet. False when none waits, when the hub has not yet
    // answered the log-in, or when called from inside itself.
    bool Receive(CommType &source);
    bool RequestDataHub(CommType &source);
    // Request as a property: the set form sends a data request (true) or cancels it.
    void SetRequest(CommType &source, bool target);
    bool Request(CommType &source);
    // Cuts the received bytes into packets and hands each to InterigatePacket.
    void GetNextPktBuffer();

    // Sends the hub watchdog packet (1007).
    bool KickHubTCPDog();
    // A time-stamped line for the client log.
    void InsertClientLog(const QString &StringToInsert);
    // Stops the engine and closes the socket.
    void StopCommDisplay();

    // The Engine timer: one engine step.
    void tick();

    // Setters of the member record: store the value, refresh its grid row and report the
    // field. TMode compares with the Mode it replaces; TBufferSize shows the buffer's size.
    void TIdentifier(const QString &v);
    void TMode(std::int16_t v);
    void TSystemStateDES(const QString &v);
    void TAddress(const QString &v);
    void TPort(std::int32_t v);
    void TDescription(const QString &v);
    void TServerAddress(const QString &v);
    void TServerPort(std::int32_t v);
    void TPackets(std::int32_t v);
    void TLastPacket(double v);
    void TRPackets(std::int32_t v);
    void TLastRPacket(double v);
    void TOPackets(std::int32_t v);
    void TLastOPacket(double v);
    void TBufferSize(std::int16_t ignored);
    void TBufferMax(std::int16_t v);
    void TRemoteBuffer(std::int16_t v);
    void TLastConnection(double v);
    void TMemberExpire(double v);
    void TCreated(double v);
    void TWatchDog(double v);
    void TLastWDog(double v);
    void TExpWatchDog(double v);
    void TExpNextWDog(double v);
    void Tsocket(std::int16_t v);
    void TMapTo(std::int16_t v);
    void TSystemState(std::int16_t v);
    void TTimeOut(std::int16_t v);
    void TBuffer(const QString &v);

    // The status label (lblError).
    QString statusCaption() const;
    // Received packets dropped because their checksum or a field failed.
    int refusedPackets() const { return refusedPackets_; }
    // Packets dropped since the last line that told of one; logged as one line by the next
    // packet that reads or the next engine step (see dropRefused()).
    int refusedUnlogged() const { return refusedRun_.packets; }
    // Received bytes not yet cut into a packet.
    QByteArray rxPending() const { return rx_.pending(); }
    SocketAdapter &socket() { return *socket_; }
    // The link window's grid and client log; a window attaches its views to it.
    LinkDisplay &display() { return display_; }

Q_SIGNALS:
    // Every packet that takes the data path; the hub window hands it to the switch.
    void ReceivedData(const zax::CommType &source);
    // Declared for the window; nothing raises them.
    void Overflow();
    void Disconnection();
    void TCPBad();

    // The socket has connected and the log-in is about to be requested: the switch
    // watchdog sends its packet here (it waits in the send buffer until the log-in).
    void SwitchWatchdogDue();

    // For the link window: a member field that a setter wrote (its grid caption), a client
    // log line, the status label's new text.
    void memberFieldChanged(const QString &caption);
    void clientLogLine(const QString &line);
    void statusCaptionChanged(const QString &text);

private:
    class StatusLabel;
    class SocketSink;

    void RunEngine();
    int FlushSendBuffer();
    bool CheckHubWatchdog();
    bool HubTakesNothing();
    bool CheckConnectId(const QString &id);
    void LatchSet();
    void LatchReset() {}
    void acceptLogin();
    void dataPath();
    void moveTo(std::int16_t state, std::int16_t timeOut);
    void setStatus(const QString &text);
    void setCon(bool on);
    double now() const;
    void logLine(const QString &text);
    void dropRefused(const QByteArray &target, PacketRead read);
    // Ends a run of dropped packets with the line counting them; nothing when no run is open.
    void logRefusedRun();

    void sckClient_Connect();
    void sckClient_Close();
    void sckClient_Error(int number, const QString &description);
    void sckClient_DataArrival();

    const CommShared &codec_;
    SystemLog &log_;
    ClientLogRing &clientLog_;
    RegionalFormats formats_;
    LinkDisplay display_;
    std::unique_ptr<SocketAdapter> socket_;
    std::unique_ptr<SocketSink> sink_;
    std::unique_ptr<StatusLabel> lblError_;

    CommType LastRxPkt;
    bool DataWaiting = false;
    CommType RequestPkt;
    bool WatchdogTripped = false;
    PacketCutter rx_; // RxBuffer
    CommType RxPacket;
    CommMemberType LoginMember;
    bool InReceive = false;

    bool engineBusy_ = false;
    bool stopped_ = false;
    bool inConnectStep_ = false;
    qint64 unsentAtTick_ = 0;
    int refusedPackets_ = 0;
    // A run of dropped packets: the first is logged on its own, the rest are counted.
    struct RefusedRun {
        bool open = false;
        int packets = 0;
        qsizetype chars = 0;
        int checksums = 0;
    } refusedRun_;
};

} // namespace zax
