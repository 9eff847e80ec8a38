/*
 * Sends a pop-up text through a NetSendPlatform and turns the result code into a stored code, a
 * text and a signal. The platform is asked for its type in the constructor, and that stored answer
 * gates NetSendMessage but not the two name calls. Messenger calls run under a BusyPointer, whose
 * destructor restores the pointer on every way out.
 */
#include "console/clsNetSend.h"

#include <QCursor>
#include <QGuiApplication>

namespace zax {

namespace {

// The busy pointer for as long as it lives.
class BusyPointer {
public:
    explicit BusyPointer(NetSendPlatform &platform) : platform_(platform) { platform_.showBusyPointer(); }
    ~BusyPointer() { platform_.restorePointer(); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    NetSendPlatform &platform_;
};

} // namespace

void NoMessengerPlatform::showBusyPointer()
{
    // The cursor calls need a QGuiApplication. Under a plain QCoreApplication, or with no
    // application object, the cast gives null and nothing happens; restorePointer makes the same
    // test, so overrides stay paired.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void NoMessengerPlatform::restorePointer()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
        QGuiApplication::restoreOverrideCursor();
}

QString NetSendErrorText(std::int32_t code, const QString &sendTo, const QString &sendFromServer)
{
    switch (code) {
    case 0:
        return QStringLiteral("Message sent.");
    case 5:
        return QStringLiteral("Access Denied!");
    case 50:
        return QStringLiteral("Network request not supported.");
    case 53:
        return QStringLiteral("Server '") + sendFromServer.toUpper() + QStringLiteral("' not Found.");
    case 87:
        return QStringLiteral("Invalid parameter specified.");
    case 123:
        return QStringLiteral("Illegal character or malformed name.");
    case 2136:
        return QStringLiteral("General network error occurred.");
    case 2273:
        return QStringLiteral("User/Workstation '") + sendTo + QStringLiteral("' not found.");
    default:
        return QStringLiteral("Unknown error executing command.");
    }
}

clsNetSend::clsNetSend(NetSendPlatform &platform, Prompt &prompt, QObject *parent)
    : QObject(parent), platform_(platform), isNT_(IsWindowsNT())
{
    if (!isNT_)
        prompt.inform(QStringLiteral("Net Send"), QStringLiteral("The NetSend class requires Windows NT."));
    else
        err_ = 0;
}

bool clsNetSend::IsWindowsNT() const
{
    return platform_.platformId() == NetSendPlatform::kPlatformNT;
}

void clsNetSend::ClearError()
{
    err_ = 0;
    errorText_.clear();
}

bool clsNetSend::NetSendMessage(const QString &sUser, const QString &sMsg)
{
    if (!isNT_)
        return false;
    // A recipient passed here replaces the stored one and stays for later calls, even if this send
    // fails.
    if (!sUser.isEmpty())
        sendTo_ = sUser;
    if (sendTo_.isEmpty())
        return false;
    std::int32_t code = 0;
    {
        BusyPointer busy(platform_);
        if (!sMsg.isEmpty())
            message_ = sMsg;
        // size() counts UTF-16 units of two bytes each, so "Hello" is passed with a length of 10,
        // no terminator counted.
        code = platform_.messageBufferSend(sendTo_, message_, static_cast<int>(message_.size() * 2));
        err_ = code;
        errorText_ = NetSendErrorText(code, sendTo_, sendFromServer_);
        // Code and text are stored before the signals, so a directly connected slot can read them.
        if (code != 0)
            emit NetSendError(errorText_, code);
        else
            emit NetSendComplete();
    }
    // The local code decides, as a slot may have changed err_ by now.
    return code == 0;
}

bool clsNetSend::AddNewNameNetwork(const QString &name)
{
    BusyPointer busy(platform_);
    platform_.messageNameAdd(name);
    return false;
}

bool clsNetSend::DelNameNetwork(const QString &name)
{
    BusyPointer busy(platform_);
    platform_.messageNameDel(name);
    return false;
}

} // namespace zax
