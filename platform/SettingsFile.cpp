#include "platform/SettingsFile.h"

#include <QDir>

namespace zax {

QString SettingsFile::defaultPath()
{
    const QString fromEnv = qEnvironmentVariable("ZAX_CONFIG");
    return fromEnv.isEmpty() ? QStringLiteral("/etc/zax/zax.ini") : fromEnv;
}

SettingsFile::SettingsFile(const QString &path) : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat))
{}

QString SettingsFile::value(const QString &group, const QString &key, const QString &fallback) const
{
    const QVariant v = settings_->value(group + QLatin1Char('/') + key, fallback);
    // The INI reader splits an unquoted value at its commas ("server,1433"): the value is
    // the whole text again (blanks next to the commas are not kept by the reader).
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool SettingsFile::contains(const QString &group, const QString &key) const
{
    return settings_->contains(group + QLatin1Char('/') + key);
}

RegionalFormats SettingsFile::regional() const
{
    return RegionalFormats::fromSettings(*settings_);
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
    return ok && port >= 0 && port <= 65535 ? port : -1;
}

QString SettingsFile::lockFilePath() const
{
    const QString path = value(QStringLiteral("Instance"), QStringLiteral("LockFile")).trimmed();
    return path.isEmpty() ? QDir::tempPath() + QStringLiteral("/zax-switch.lock") : path;
}

} // namespace zax
