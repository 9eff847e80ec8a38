#pragma once

#include "hublink/codec/CommShared.h"
#include "hublink/codec/CommType.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace zax {

class CommMemberType;

// A small message hub for tests and the demo. It accepts members, answers a log-in (1000)
// with a 1003 carrying the member's record with the OUT bit, delivers each data packet to
// the member its target names (the sender included), closes a member that logs off (1002)
// and drops every packet whose checksum or fields fail. Tests and the demo can make it ask
// a member to log off (1001), drop a member, and stop and start listening.
class StandInHub : public QObject {
    Q_OBJECT

public:
    // The codec must outlive the hub.
    explicit StandInHub(const CommShared &codec, QObject *parent = nullptr);
    ~StandInHub() override;

    // Listens on `port`, 0 for a free one (see port()).
    bool listen(int port = 0);
    int port() const { return port_; }
    bool isListening() const;
    // Stops taking new members; members logged in stay.
    void stopListening();
    // Listens again on the port of the last listen().
    bool restartListening();

    // Identifiers of the members logged in, in log-in order.
    QStringList members() const;
    bool isMember(const QString &id) const;
    // Sends 1001 (log off, please) to a member.
    bool sendDisconnectRequest(const QString &id);
    // Closes a member's connection without notice.
    bool dropMember(const QString &id);
    // Sends a packet (source "h01" when empty) or raw bytes to a member.
    bool sendPacket(const QString &id, CommType packet);
    bool sendBytes(const QString &id, const QByteArray &bytes);
    // Sends `count` packets that no reader takes, in one write: in turn a data packet whose
    // checksum is off by one, the first half of one ended by Chr(1), and a lone Chr(1).
    bool sendInvalidPackets(const QString &id, int count);

    // Whether log-ins are answered (a hub that never answers, for tests).
    void setAnswerLogins(bool on) { answerLogins_ = on; }
    // The identifier written into log-in answers; empty for the member's own.
    void setLoginIdentifier(const QString &id) { loginIdentifier_ = id; }
    // Changes each log-in answer's member record just before it is written (for tests).
    void setLoginEdit(std::function<void(CommMemberType &)> edit) { loginEdit_ = std::move(edit); }
    // Stops reading a member's connection (a hub that hangs): what the member sends waits in
    // the network. Packets can still be sent to it.
    bool stallMember(const QString &id);

    int refusedPackets() const { return refused_; }
    int deliveredPackets() const { return delivered_; }
    int undeliverablePackets() const { return undeliverable_; }
    int watchdogPackets() const { return watchdogs_; }

Q_SIGNALS:
    void memberLoggedIn(const QString &id);
    void memberLeft(const QString &id);
    // Every packet that a member sent and that decoded.
    void packetReceived(const QString &from, const zax::CommType &packet);
    void packetRefused(int length);
    // What the hub did, one line each, for the tool's output.
    void logLine(const QString &line);

private:
    struct Member;

    void onNewConnection();
    void onData(Member &m);
    void onPacket(Member &m, const QByteArray &text);
    void answerLogin(Member &m, const CommType &packet);
    void removeMember(Member *m);
    Member *find(const QString &id) const;
    void say(const QString &line);

    const CommShared &codec_;
    std::unique_ptr<QTcpServer> server_;
    std::vector<std::unique_ptr<Member>> members_;
    int port_ = 0;
    int nextConnection_ = 1;
    bool answerLogins_ = true;
    QString loginIdentifier_;
    std::function<void(CommMemberType &)> loginEdit_;
    int refused_ = 0;
    int delivered_ = 0;
    int undeliverable_ = 0;
    int watchdogs_ = 0;
};

} // namespace zax
