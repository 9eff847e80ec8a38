#pragma once

#include "platform/Regional.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace zax {

// The settings file (in place of the registry): an INI file read with QSettings. A
// registry key becomes a group of the same path ([Database], [SWITCH_s01/TCPSetup]).
// Every value is read whole, commas and all (QSettings alone would split "dd,MM,yyyy"
// into a list); blanks beside a comma are kept only when the value is quoted.
class SettingsFile {
public:
    // What the registry reader's buffer held, its terminating zero included: a value of
    // 255 characters or more does not fit and reads as none.
    static constexpr int kRegistryBuffer = 255;

    // The file named by ZAX_CONFIG, else /etc/zax/zax.ini.
    static QString defaultPath();

    // The program's settings: the file named by ZAX_CONFIG, which must be there, else
    // /etc/zax/zax.ini, which may be absent (as the registry key may be: every setting
    // then takes its default).
    SettingsFile();
    // The file at `path`; `mayBeAbsent`: a missing file is no refusal.
    explicit SettingsFile(const QString &path, bool mayBeAbsent = false);

    QString path() const { return settings_->fileName(); }
    bool exists() const;
    // Why the program cannot start with this file, naming it: it is missing (unless it may
    // be absent), a folder, or cannot be read. Empty when it can.
    QString refusal() const;
    // A value of `group`; `fallback` when the group or key is missing.
    QString value(const QString &group, const QString &key, const QString &fallback = {}) const;
    // A value as the registry reader gives it: empty when missing, empty, or 255 characters
    // or longer.
    QString GetRegString(const QString &group, const QString &key) const;
    bool contains(const QString &group, const QString &key) const;
    // The [Regional] formats: ShortDate, LongTime and DecimalSign; a missing or empty key
    // keeps its default, and a decimal sign must be one character.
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
    // Whether an unattended start may override its device row's claim ([Instance]
    // OverrideClaim): true only for "true", "yes" or "1"; anything else keeps the safe No.
    bool overrideClaim() const;

private:
    QString givenPath_;
    bool mayBeAbsent_ = false;
    std::unique_ptr<QSettings> settings_;
};

} // namespace zax
