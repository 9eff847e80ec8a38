#pragma once

#include "console/log/RawLogClass.h"
#include "log/SystemLog.h"
#include "platform/Clock.h"

#include <QString>

#include <cstdint>

namespace zax {

// The database steps of the application log's backup. The program backs it with the
// gateway.
class BackupDatabase {
public:
    virtual ~BackupDatabase() = default;
    // This switch's client row: LastBackUp becomes the database's now.
    virtual void UpdateLastBackUp() = 0;
    // Closes the database connection and opens it again.
    virtual void ReopenDatabase() = 0;
};

// When the two log files are backed up. The application log's last backup time and the
// backup period come from this switch's client row at start-up (setBackupRecord); the XML
// log's last backup is kept in memory only, so the XML log is backed up on the first check
// after every start.
//
// A backup that was not made (no letter left for the day, the file not moved, the new file
// not started) is logged as failed, after "<tag>error: <number> <description>" with the
// system's error number of the file operation that failed; its time is still taken as the
// last attempt, so that
// the next one waits a period. Only a backup that was made is stamped in the database and
// followed by a fresh database connection.
class LogBackups {
public:
    LogBackups(const Clock &clock, SystemLog &log, RawLogClass &appLog, RawLogClass &xmlLog, BackupDatabase &db);

    // lastBackUp: a day count; backUpPeriod: hours.
    void setBackupRecord(double lastBackUp, std::int16_t backUpPeriod);

    // The application log's check: the queue tick runs it while the hub link is up.
    void TimeForBackup();
    // The XML log's check: every system tick runs it.
    void CheckXmlLogBackup();

    double LastBackUp() const { return lastBackUp_; }
    std::int16_t BackUpPeriod() const { return backUpPeriod_; }
    double LastXmlBackup() const { return lastXmlBackup_; }

private:
    struct CheckTexts {
        QString tag; // "TFB: "
        QString begin;
        QString successful;
        QString failed;
    };
    // Backs `file` up when `last` is a period old; `stored`: the backup is stamped in the
    // database and the connection opened afresh.
    void backUp(RawLogClass &file, double &last, const CheckTexts &texts, bool stored);
    bool due(double last) const;
    // "<tag>error: <number> <description>".
    static QString errorLine(const CheckTexts &texts, int number, const QString &description);
    void log(const QString &text);

    const Clock &clock_;
    SystemLog &log_;
    RawLogClass &appLog_;
    RawLogClass &xmlLog_;
    BackupDatabase &db_;
    double lastBackUp_ = 0.0;
    std::int16_t backUpPeriod_ = 0;
    double lastXmlBackup_ = 0.0;
};

} // namespace zax
