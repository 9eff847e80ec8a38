/*
 * Opens the two log files of one device and writes a start line into each. The identifier is
 * normalised first, because it becomes part of both file names; then the directory is made, since
 * connecting a file does not make it. A failure is reported through the switch log, and one file
 * that cannot be opened does not stop the other.
 */
#include "console/log/SystemLogFiles.h"

#include <QDir>

namespace zax {

std::optional<QString> normalDeviceId(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    const QChar letter = id.at(0).toLower();
    if (letter < QLatin1Char('a') || letter > QLatin1Char('z'))
        return std::nullopt;
    bool ok = false;
    // At most two characters are read, so "A 7" gives " 7", trimmed to 7, and comes out as "a07".
    // A letter alone leaves an empty text, which toInt refuses.
    const int number = id.mid(1, 2).trimmed().toInt(&ok);
    if (!ok || number < 0 || number > 99)
        return std::nullopt;
    return letter + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Members are initialised in the order of their declaration, so formats_ and both log files must
// stay declared ahead of the outputs that are handed them.
SystemLogFiles::SystemLogFiles(const Clock &clock, RegionalFormats formats, SystemLog &log, QString directory,
                               AppVersion version)
    : clock_(clock), formats_(std::move(formats)), log_(log), directory_(std::move(directory)), version_(version),
      appLog_(clock, formats_), xmlLog_(clock, formats_), appOutput_(clock, formats_, appLog_),
      xmlWriter_(clock, formats_, xmlLog_)
{}

void SystemLogFiles::OpenSystemLogs(const QString &ownDeviceId)
{
    const auto device = normalDeviceId(ownDeviceId);
    if (!device) {
        log_.AddToSystemLog(-1, QString(),
                            QStringLiteral("OSL: Device identifier \"%1\" is not a letter and two digits: "
                                           "the log files are not opened.")
                                .arg(ownDeviceId));
        return;
    }
    if (!QDir().mkpath(directory_)) {
        log_.AddToSystemLog(-1, QString(),
                            QStringLiteral("OSL: The log directory %1 could not be made: the log files are not opened.")
                                .arg(directory_));
        return;
    }
    open(appLog_, QStringLiteral("system_log_"), *device, QStringLiteral("Application"));
    open(xmlLog_, QStringLiteral("system_log_XML_"), *device, QStringLiteral("XML"));
}

void SystemLogFiles::open(RawLogClass &file, const QString &prefix, const QString &device, const QString &kind)
{
    // Its lines carry their own time stamp.
    file.ShowDate = false;
    file.ShowIdent = false;
    file.ShowTime = false;
    // Must come before Connect, which builds the path from the prefix: "system_log_" and device
    // "a07" give system_log_a07.txt.
    file.setFileName(prefix);
    if (!file.Connect(directory_, device)) {
        log_.AddToSystemLog(-1, QString(),
                            QStringLiteral("OSL: The log file %1 could not be opened.").arg(file.FileName()));
        return;
    }
    file.AddLog(logStartLine(clock_.nowDays(), formats_, kind, version_.major, version_.minor, version_.revision));
}

} // namespace zax
