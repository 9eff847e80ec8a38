#pragma once

#include "platform/Regional.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace zax {

// The settings file (in place of the registry): an INI file read with QSettings. A
// registry key becomes a group of the same path ([Database], [SWITCH_s01/TCPSetup]).
class SettingsFile {
public:
    // The file named by ZAX_CONFIG, else /etc/zax/zax.ini.
    static QString defaultPath();

    explicit SettingsFile(const QString &path = defaultPath());

    QString path() const { return settings_->fileName(); }
    // A value of `group`; `fallback` when the group or key is missing.
    QString value(const QString &group, const QString &key, const QString &fallback = {}) const;
    bool contains(const QString &group, const QString &key) const;
    RegionalFormats regional() const;
    // The log directory setting ([Logging] Directory), default /var/log/zax.
    QString logDirectory() const;
    // The file the queue tick appends its timings to ([Logging] TickTimes); empty (the
    // default) for none.
    QString tickTimesPath() const;
    // The answer port's listening port ([AnswerPort] Port), default 7000; -1 when the value
    // is not a port number (0 to 65535), so that the listener refuses it with an error.
    int answerPort() const;
    // The single-copy lock ([Instance] LockFile), default zax-switch.lock in the machine's
    // temporary directory; switches that run side by side each name their own.
    QString lockFilePath() const;

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace zax
