#pragma once

#include "engine/MessageType.h"
#include "hublink/PacketCutter.h"
#include "hublink/codec/CommShared.h"
#include "platform/Regional.h"
#include "platform/SocketAdapter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace zax {

// A member of the hub for tests and the demo, acting as a message source or as an output
// client of the switch. A source hands the switch "NEWMESS" texts. An output client answers
// every "NEWMESS" with one "UPDATE" report per configured status word, in order,
// acknowledges every "DELETE" with "MESSDELETED" (both to the switch that sent the
// message, so that it can serve several switches), and announces itself with "READY".
// Both can send "READY", "UNAVAIL" and "WATCHDOG" texts.
class StandInClient : public QObject {
    Q_OBJECT

public:
    enum class Role { Source, Output };
    struct Options {
        QString identifier = QStringLiteral("k01");
        QString switchId = QStringLiteral("s01");
        Role role = Role::Source;
        QStringList statusWords = {QStringLiteral("PETSTX"), QStringLiteral("PETACK")};
        // A source asks for a delivery receipt at this receiver ("address:port") for each
        // new message when set; the receipt hash is made from the message.
        QString receiptAddress;
    };

    // The codec must outlive the client; both ends must use the same regional formats.
    StandInClient(const CommShared &codec, RegionalFormats formats, Options options, QObject *parent = nullptr);
    ~StandInClient() override;

    // Connects and logs in; loggedIn() follows when the hub answers.
    bool connectToHub(const QString &host, int port);
    bool isLoggedIn() const { return loggedIn_; }
    // Sends the log-off (1002); the hub closes the connection.
    bool logOff();

    // A new message for `number`, optionally on a preset network.
    bool sendNewMessage(std::int32_t messId, const QString &number, const QString &text,
                        const QString &network = QString());
    bool sendReady() { return sendControlWord(QStringLiteral("READY")); }
    bool sendUnavailable() { return sendControlWord(QStringLiteral("UNAVAIL")); }
    bool sendWatchdog() { return sendControlWord(QStringLiteral("WATCHDOG")); }
    // Any message text to the switch.
    bool sendMessage(const MessageType &m);

    // Every message text received, oldest first.
    const QList<MessageType> &received() const { return received_; }
    const Options &options() const { return options_; }

Q_SIGNALS:
    void loggedIn();
    void disconnected();
    void messageReceived(const zax::MessageType &m);
    void logLine(const QString &line);

private:
    void onData();
    void onPacket(const QByteArray &text);
    void onMessage(const MessageType &m, const QString &from);
    bool sendControlWord(const QString &word);
    bool sendData(const QString &text, const QString &target = QString());
    void say(const QString &line);

    const CommShared &codec_;
    RegionalFormats formats_;
    Options options_;
    std::unique_ptr<SocketAdapter> socket_;
    std::unique_ptr<HubByteSink> sink_;
    PacketCutter rx_;
    bool loggedIn_ = false;
    QList<MessageType> received_;
};

} // namespace zax
