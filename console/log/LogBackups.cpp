#include "console/log/LogBackups.h"

#include "platform/OleDate.h"
#include "platform/ZaxError.h"

#include <cmath>
#include <exception>

namespace zax {

namespace {

QString describe(const std::exception &e)
{
    if (const auto *z = dynamic_cast<const ZaxError *>(&e))
        return z->description();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

LogBackups::LogBackups(const Clock &clock, SystemLog &log, RawLogClass &appLog, RawLogClass &xmlLog, BackupDatabase &db)
    : clock_(clock), log_(log), appLog_(appLog), xmlLog_(xmlLog), db_(db)
{}

void LogBackups::setBackupRecord(double lastBackUp, std::int16_t backUpPeriod)
{
    lastBackUp_ = lastBackUp;
    backUpPeriod_ = backUpPeriod;
}

bool LogBackups::due(double last) const
{
    // Compared to the millisecond, so that day-count rounding never decides.
    constexpr double kMsPerDay = 86400000.0;
    return std::llround((clock_.nowDays() - last) * kMsPerDay) >
           std::llround(backUpPeriod_ * oledate::kOneHour * kMsPerDay);
}

void LogBackups::log(const QString &text)
{
    log_.AddToSystemLog(-1, QString(), text);
}

void LogBackups::TimeForBackup()
{
    if (!due(lastBackUp_))
        return;
    try {
        log(QStringLiteral("TFB: Begin Backup client log."));
        const QString made = appLog_.Backup();
        lastBackUp_ = clock_.nowDays();
        if (made.isEmpty()) {
            log(QStringLiteral("TFB: error: ") + appLog_.backupFailure());
            log(QStringLiteral("TFB: Backup to system log failed."));
            return;
        }
        db_.UpdateLastBackUp();
        log(QStringLiteral("TFB: Backup system logs successful."));
        db_.ReopenDatabase();
    } catch (const std::exception &e) {
        log(QStringLiteral("TFB: error: ") + describe(e));
        log(QStringLiteral("TFB: Backup to system log failed."));
    }
}

void LogBackups::CheckXmlLogBackup()
{
    if (!due(lastXmlBackup_))
        return;
    try {
        log(QStringLiteral("CXLB: Begin Backup debug xml logs."));
        const QString made = xmlLog_.Backup();
        lastXmlBackup_ = clock_.nowDays();
        if (made.isEmpty()) {
            log(QStringLiteral("CXLB: error: ") + xmlLog_.backupFailure());
            log(QStringLiteral("CXLB: Backup to xml system log failed."));
            return;
        }
        log(QStringLiteral("CXLB: Backup debug xml logs successful."));
    } catch (const std::exception &e) {
        log(QStringLiteral("CXLB: error: ") + describe(e));
        log(QStringLiteral("CXLB: Backup to xml system log failed."));
    }
}

} // namespace zax
