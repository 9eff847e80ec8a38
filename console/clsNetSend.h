#pragma once

#include "platform/Prompt.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace zax {

// What Net Send needs of the machine: the operating system's platform identifier and the
// messenger service of the local machine.
class NetSendPlatform {
public:
    static constexpr int kPlatformNT = 2;

    virtual ~NetSendPlatform() = default;
    // The platform identifier of the operating system's version query; kPlatformNT on a
    // system with a messenger service.
    virtual int platformId() = 0;
    // Sends `message` to the user or workstation `recipient` from the local machine, with no
    // server and no sender name; `byteLength` is the message's length in bytes as UTF-16.
    // The messenger's result code (0 sent).
    virtual std::int32_t messageBufferSend(const QString &recipient, const QString &message, int byteLength) = 0;
    // Adds or deletes `name` as a message name of the local machine; the messenger's result.
    virtual std::int32_t messageNameAdd(const QString &name) = 0;
    virtual std::int32_t messageNameDel(const QString &name) = 0;
    // The busy mouse pointer while the messenger works, and the default one after.
    virtual void showBusyPointer() = 0;
    virtual void restorePointer() = 0;
};

// A machine without a messenger service, as every Linux machine is: it reports a platform
// other than NT, so Net Send refuses every send, and its messenger calls answer "not
// supported" (50) without sending anything.
class NoMessengerPlatform final : public NetSendPlatform {
public:
    static constexpr std::int32_t kNotSupported = 50;

    int platformId() override { return 0; }
    std::int32_t messageBufferSend(const QString &, const QString &, int) override { return kNotSupported; }
    std::int32_t messageNameAdd(const QString &) override { return kNotSupported; }
    std::int32_t messageNameDel(const QString &) override { return kNotSupported; }
    void showBusyPointer() override;
    void restorePointer() override;
};

// The text of a send's result `code`; `sendTo` and `sendFromServer` name the recipient and
// the server in the texts that need them.
QString NetSendErrorText(std::int32_t code, const QString &sendTo, const QString &sendFromServer);

// Sends a short pop-up text to a user or workstation of the local network through the
// messenger service, and adds or deletes message names of this machine. The switch carries
// it but creates none. On a system that is not NT its creation says so in a message box and
// every send answers false.
//     clsNetSend netSend(platform, prompt);
//     netSend.NetSendMessage(QStringLiteral("OPS1"), QStringLiteral("Switch restarted"));
class clsNetSend : public QObject {
    Q_OBJECT
public:
    clsNetSend(NetSendPlatform &platform, Prompt &prompt, QObject *parent = nullptr);

    // True when the operating system reports the NT platform.
    bool IsWindowsNT() const;
    // Error code 0, error text empty.
    void ClearError();
    QString ErrorText() const { return errorText_; }
    std::int32_t Err() const { return err_; }

    // Sends `sMsg` (else Message) to `sUser` (else SendTo); an empty text keeps the property.
    // True when the messenger sent it. Raises NetSendComplete on a sent message and
    // NetSendError with the text and code on any other result; false without sending on a
    // system that is not NT or with no recipient.
    bool NetSendMessage(const QString &sUser = QString(), const QString &sMsg = QString());
    // Add or delete `name` as a message name of this machine. Always false: the messenger's
    // result is not looked at.
    bool AddNewNameNetwork(const QString &name);
    bool DelNameNetwork(const QString &name);

    QString Message() const { return message_; }
    void setMessage(const QString &value) { message_ = value; }
    QString SendTo() const { return sendTo_; }
    void setSendTo(const QString &value) { sendTo_ = value; }
    // Named only in the text of result 53.
    QString SendFromServer() const { return sendFromServer_; }
    void setSendFromServer(const QString &value) { sendFromServer_ = value; }

signals:
    void NetSendError(const QString &text, std::int32_t code);
    void NetSendComplete();

private:
    NetSendPlatform &platform_;
    QString sendTo_;
    QString message_;
    QString sendFromServer_;
    std::int32_t err_ = 0;
    QString errorText_;
    bool isNT_ = false;
};

} // namespace zax
