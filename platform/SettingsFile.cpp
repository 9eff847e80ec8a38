/*
 * Reads the program's settings from one INI file and turns them into texts, formats, a port and a
 * flag, with a default or a fixed answer where a text is missing or unusable. The named getters go
 * through value(), which undoes the reader's splitting at commas. refusal() has to be asked
 * separately, since a missing or unreadable file otherwise just looks like one without settings.
 * Nothing here writes to the file.
 */
#include "platform/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zax {

QString SettingsFile::defaultPath()
{
    const QString fromEnv = qEnvironmentVariable("ZAX_CONFIG");
    return fromEnv.isEmpty() ? QStringLiteral("/etc/zax/zax.ini") : fromEnv;
}

// Both arguments test the same variable, and an empty ZAX_CONFIG counts as unset in both, so only
// the built-in path may be absent.
SettingsFile::SettingsFile() : SettingsFile(defaultPath(), qEnvironmentVariableIsEmpty("ZAX_CONFIG"))
{}

SettingsFile::SettingsFile(const QString &path, bool mayBeAbsent)
    : givenPath_(path), mayBeAbsent_(mayBeAbsent), settings_(std::make_unique<QSettings>(path, QSettings::IniFormat))
{}

bool SettingsFile::exists() const
{
    return QFileInfo::exists(givenPath_);
}

QString SettingsFile::refusal() const
{
    // The system's own reason, as far as it tells one: QSettings reads a missing file as
    // an empty one, and a folder as an unreadable one.
    const QByteArray name = QFile::encodeName(givenPath_);
    int problem = 0;
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        problem = errno;
    } else if (S_ISDIR(st.st_mode)) {
        // Opening a folder read-only succeeds, so it needs its own test before the open.
        problem = EISDIR;
    } else if (const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC); fd < 0) {
        problem = errno;
    } else {
        ::close(fd);
        // The file opens, yet QSettings may have failed to read it; its status carries no errno,
        // so EACCES stands in for the message.
        if (settings_->status() == QSettings::AccessError)
            problem = EACCES;
    }
    // Only a missing file is forgiven: a folder or an unreadable file at the default path still
    // gives a refusal.
    if (problem == 0 || (problem == ENOENT && mayBeAbsent_))
        return {};
    return QStringLiteral("The settings file %1 cannot be read (%2): the switch does not start.")
        .arg(givenPath_, QString::fromLocal8Bit(std::strerror(problem)));
}

QString SettingsFile::value(const QString &group, const QString &key, const QString &fallback) const
{
    const QVariant v = settings_->value(group + QLatin1Char('/') + key, fallback);
    // The INI reader splits an unquoted value at its commas ("server,1433"): the value is
    // the whole text again (blanks next to the commas are not kept by the reader).
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QString SettingsFile::GetRegString(const QString &group, const QString &key) const
{
    const QString v = value(group, key);
    // The added 1 is the terminating zero: 254 characters make 255 and fit, 255 make 256 and do
    // not. A value that is too long is dropped whole, not cut.
    return v.size() + 1 > kRegistryBuffer ? QString() : v;
}

bool SettingsFile::contains(const QString &group, const QString &key) const
{
    return settings_->contains(group + QLatin1Char('/') + key);
}

RegionalFormats SettingsFile::regional() const
{
    const QString group = QStringLiteral("Regional");
    RegionalFormats formats;
    const QString shortDate = value(group, QStringLiteral("ShortDate")).trimmed();
    const QString longTime = value(group, QStringLiteral("LongTime")).trimmed();
    // Not trimmed, unlike the formats, so a quoted blank can be the sign. An unquoted comma
    // arrives as two empty parts, which value() joins back into one comma.
    const QString decimal = value(group, QStringLiteral("DecimalSign"));
    if (!shortDate.isEmpty())
        formats.shortDate = shortDate;
    if (!longTime.isEmpty())
        formats.longTime = longTime;
    if (decimal.size() == 1)
        formats.decimalSign = decimal.at(0);
    return formats;
}

QString SettingsFile::logDirectory() const
{
    const QString dir = value(QStringLiteral("Logging"), QStringLiteral("Directory")).trimmed();
    return dir.isEmpty() ? QStringLiteral("/var/log/zax") : dir;
}

QString SettingsFile::tickTimesPath() const
{
    return value(QStringLiteral("Logging"), QStringLiteral("TickTimes")).trimmed();
}

int SettingsFile::answerPort() const
{
    const QString text = value(QStringLiteral("AnswerPort"), QStringLiteral("Port")).trimmed();
    if (text.isEmpty())
        return 7000;
    bool ok = false;
    const int port = text.toInt(&ok);
    // "70000" and "abc" both give -1, while 0 passes and lets the listener take a free port.
    return ok && port >= 0 && port <= 65535 ? port : -1;
}

QString SettingsFile::lockFilePath() const
{
    const QString path = value(QStringLiteral("Instance"), QStringLiteral("LockFile")).trimmed();
    return path.isEmpty() ? QDir::tempPath() + QStringLiteral("/zax-switch.lock") : path;
}

bool SettingsFile::overrideClaim() const
{
    const QString text = value(QStringLiteral("Instance"), QStringLiteral("OverrideClaim")).trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("1");
}

} // namespace zax
