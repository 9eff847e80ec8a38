/*
 * Moves two log files aside once their backup period has passed and reports each outcome in the
 * system log. Both checks go through backUp, which receives the file, a reference to that file's
 * last backup time, its message texts and whether the database takes part. No timer lives here:
 * callers repeat the checks, and a check that is not due changes nothing.
 */
#include "console/log/LogBackups.h"

#include "platform/OleDate.h"
#include "platform/ZaxError.h"

#include <cmath>
#include <exception>

namespace zax {

namespace {

// A ZaxError gives its own description; other exceptions give what(), read in the local 8-bit
// encoding.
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
    // Strictly greater: with a period of 24 hours, a gap of exactly 86400000 ms is not yet due,
    // one of 86400001 ms is. A last time of 0.0 lies so far back that the check is due at once.
    return std::llround((clock_.nowDays() - last) * kMsPerDay) >
           std::llround(backUpPeriod_ * oledate::kOneHour * kMsPerDay);
}

void LogBackups::log(const QString &text)
{
    log_.AddToSystemLog(-1, QString(), text);
}

void LogBackups::TimeForBackup()
{
    backUp(appLog_, lastBackUp_,
           {QStringLiteral("TFB: "), QStringLiteral("TFB: Begin Backup client log."),
            QStringLiteral("TFB: Backup system logs successful."), QStringLiteral("TFB: Backup to system log failed.")},
           true);
}

void LogBackups::CheckXmlLogBackup()
{
    backUp(xmlLog_, lastXmlBackup_,
           {QStringLiteral("CXLB: "), QStringLiteral("CXLB: Begin Backup debug xml logs."),
            QStringLiteral("CXLB: Backup debug xml logs successful."),
            QStringLiteral("CXLB: Backup to xml system log failed.")},
           false);
}

void LogBackups::backUp(RawLogClass &file, double &last, const CheckTexts &texts, bool stored)
{
    if (!due(last))
        return;
    try {
        log(texts.begin);
        const QString made = file.Backup();
        // Taken before the result is looked at, so that a failed attempt also waits a full period
        // instead of being repeated on every check.
        last = clock_.nowDays();
        if (made.isEmpty()) {
            const RawLogClass::BackupFailure &why = file.backupFailure();
            log(errorLine(texts, why.number, why.description));
            log(texts.failed);
            return;
        }
        if (stored)
            db_.UpdateLastBackUp();
        log(texts.successful);
        if (stored)
            db_.ReopenDatabase();
    } catch (const std::exception &e) {
        // No file operation reported it: it has no system error number.
        log(errorLine(texts, 0, describe(e)));
        log(texts.failed);
    }
}

QString LogBackups::errorLine(const CheckTexts &texts, int number, const QString &description)
{
    return texts.tag + QStringLiteral("error: ") + QString::number(number) + QLatin1Char(' ') + description;
}

} // namespace zax
