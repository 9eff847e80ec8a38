#pragma once

#include "engine/Engine.h"
#include "platform/SocketAdapter.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace zax {

// The answer port log, lstTCPLOG on the main window's "Watchdog" tab: a list box of lines,
// top line 0. The window implements it; a failing call is ignored by the caller.
class AnswerPortLogView {
public:
    virtual ~AnswerPortLogView() = default;
    virtual void insertLine(int index, const QString &text) = 0;
    virtual void selectLine(int index) = 0;
    virtual int lineCount() const = 0;
    virtual void removeLine(int index) = 0;
};

// The answer port (frmTCPMessageANS, "TCP ANS"): a listener through which another program
// puts messages into the input queue without the hub. One socket, wskMessage, listens and
// then carries one client's connection; while a client is connected nobody else can
// connect. A request is "RQST", the destination number, "|" and the message text, with
// no framing: the data of one arrival event is one request. Each is answered on the same
// connection with "ACK|" (queued), "BSY|" (queue full, or not yet created) or "NAK|" (not
// a request, or one the hub link could never carry) followed by the request byte for
// byte. Every event gets a line in the answer port log, newest first, 50 kept.
//
// A client that sends nothing for 30 s is closed and the port listens again, so that one
// silent client cannot keep every other one out. So is a client that sends on without
// reading its replies once kMaxUnsentReplyBytes of them wait: the switch would otherwise
// hold every reply it could not send. The request that finds them waiting is not taken
// (neither queued nor answered).
//
// No failure inside a socket event goes further than the event: it is logged to the
// switch log and the port goes on serving.
//
// The engine and the log view are not owned and must outlive the port. A test may hand in
// its own socket; otherwise the port makes a real one.
class AnswerPort : public QObject {
    Q_OBJECT

public:
    static constexpr int kLogLines = 50;
    static constexpr int kIdleSeconds = 30;
    static constexpr qint64 kMaxUnsentReplyBytes = 1 << 20;

    // `port`: the listening port ([AnswerPort] Port of the settings file; 0 for any free
    // one, see socket().localPort()).
    AnswerPort(EngineContext &engine, AnswerPortLogView &log, int port, std::unique_ptr<SocketAdapter> socket = {},
               QObject *parent = nullptr);
    ~AnswerPort() override;

    // The window's load (start-up, before the database is open): listens and logs the
    // local port and address.
    void Load();
    // The window's unload (shutdown): closes the socket.
    void Unload();
    // The idle check, every second from the load on: closes a client that has sent
    // nothing for kIdleSeconds and listens again.
    void tick();

    // Splits a request ("RQST" number "|" text) and queues its text for its number; true
    // when queued. A request without "|" queues nothing and answers false.
    bool ParseMessageRequest(const QString &data);
    // Puts "<time>  <text>" at the top of the answer port log, selected; 50 lines kept.
    void AddTCPLog(const QString &text);

    // The number and text of the last request that held a "|".
    QString pnumber;
    QString pmessage;

    SocketAdapter &socket() { return *wskMessage_; }

private:
    void wskMessage_ConnectionRequest(int requestId);
    void wskMessage_DataArrival();
    void wskMessage_Close();
    void wskMessage_Error(const QString &description);
    void wskMessage_Connect();
    // Listens on the port again; a refusal is logged.
    void startListening();
    // Why the hub link could never carry the request's number or text; empty when it can.
    static QString unsendable(const QString &request, qsizetype bar);
    // Runs one event's work in the port's trap; `name` begins its log line.
    template <typename Work> void event(const char *name, Work &&work);

    EngineContext &engine_;
    AnswerPortLogView &log_;
    const int port_;
    std::unique_ptr<SocketAdapter> wskMessage_;
    QDateTime lastHeard_; // the client's connection or its last data
    QTimer idleTimer_;
};

} // namespace zax
