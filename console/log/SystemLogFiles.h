#pragma once

#include "log/LogOutputs.h"
#include "console/log/RawLogClass.h"
#include "log/SystemLog.h"
#include "platform/Clock.h"
#include "platform/Regional.h"

#include <QString>

#include <optional>

namespace zax {

// The application's version numbers, as the log files' start lines show them (V3.1 (17)).
struct AppVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// A device identifier in its normal form, a lower-case letter and two digits: the first
// character as the letter (an upper-case one lowered), the second and third as the number
// (blanks and a sign allowed, written with two digits). Empty for anything that does not
// come out as a letter and two digits, so that no other text ever reaches a file name.
std::optional<QString> normalDeviceId(const QString &id);

// The switch's two log files, the application log and the XML log, in the log directory,
// and the outputs that write into them. The application log's output is the file output
// of the switch log; the XML log's writer serves the receipt sender. Both write nothing
// until OpenSystemLogs has opened the files:
//     SystemLogFiles files(clock, formats, log, settings.logDirectory(), version);
//     log.addOutput(&files.appLogOutput());
//     ... files.OpenSystemLogs(OwnDeviceId); // at start-up, once the device is known
class SystemLogFiles {
public:
    SystemLogFiles(const Clock &clock, RegionalFormats formats, SystemLog &log, QString directory, AppVersion version);

    // Opens <directory>/system_log_<device>.txt and <directory>/system_log_XML_<device>.txt
    // (the directory is made when missing) and writes their start lines. A device
    // identifier that is not a letter and two digits, or a directory that cannot be made,
    // leaves both files unopened; every file not opened is logged.
    void OpenSystemLogs(const QString &ownDeviceId);

    RawLogClass &appLog() { return appLog_; }
    RawLogClass &xmlLog() { return xmlLog_; }
    LogOutput &appLogOutput() { return appOutput_; }
    XmlLog &xmlLogWriter() { return xmlWriter_; }
    QString directory() const { return directory_; }

private:
    void open(RawLogClass &file, const QString &prefix, const QString &device, const QString &kind);

    const Clock &clock_;
    const RegionalFormats formats_;
    SystemLog &log_;
    const QString directory_;
    const AppVersion version_;
    RawLogClass appLog_;
    RawLogClass xmlLog_;
    AppLogOutput appOutput_;
    XmlLog xmlWriter_;
};

} // namespace zax
