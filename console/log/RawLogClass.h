#pragma once

#include "log/LogOutputs.h"
#include "platform/Clock.h"
#include "platform/Regional.h"

#include <QString>

#include <cstdint>

namespace zax {

// One text log file. The file is opened for append, written and closed again for every
// line, so that between two lines other programs may read, copy or move it (the backup's
// rename relies on this). A file that Connect creates starts with a five-line header;
// lines end with CR LF and are written in the windows-1252 code page.
//
// Backup moves the file into <directory>/BACKUP as "<letter>_dd-mm-yyyy_<file name>",
// the letter the first of A to Z not yet used that day, and starts a fresh file of the
// same name:
//     RawLogClass log(clock, formats);
//     log.setFileName(QStringLiteral("system_log_"));
//     log.Connect(QStringLiteral("/var/log/zax"), QStringLiteral("s01")); // .../system_log_s01.txt
//     log.AddLog(QStringLiteral("text"));
//     const QString backupName = log.Backup(); // empty: no backup was made
class RawLogClass final : public LineFile {
public:
    static constexpr int kPrintZone = 14;

    RawLogClass(const Clock &clock, RegionalFormats formats);

    QString User;          // not used by the component
    bool ShowDate = true;  // the line starts with the date and two blanks
    bool ShowTime = true;  // then the time and a tab
    bool ShowIdent = true; // then the first three characters of the identifier

    // The directory given to the last Connect.
    QString GetRemoteServer() const { return directory_; }
    static QString Version() { return QStringLiteral("1.02.02"); }
    // The full path of the file.
    QString FileName() const { return fullPath_; }
    // Sets the prefix of the file name; ignored while connected.
    void setFileName(const QString &prefix);
    bool Enabled() const { return enabled_; }
    // Recording on or off; the change is written to the file (both lines are written while
    // recording is on).
    void setEnabled(bool on);

    // Opens <fserv>/<prefix><ident>.txt, creating it with its header when missing (the
    // directory is never created). False when already connected (the error flag cleared)
    // or when the file cannot be opened (the error flag set to 1).
    bool Connect(const QString &fserv, const QString &ident);
    // Always false.
    bool Disconnect();
    // Appends one line. True when nothing is to be written (recording off); false when the
    // file is missing or could not be opened, written or closed.
    bool AddLog(const QString &source) override;
    // Always empty; reading it sets the error flag to 1.
    QString fserver();
    // The error flag; reading it resets it to 0.
    std::int16_t Error();
    // The number of lines in the file; 0 when not connected or the file cannot be read.
    std::int32_t Sizeof() const;

    // Why a backup was not made: the system's error number (errno) of the file operation
    // that failed, with its description. A backup that fails on no file operation takes
    // the number that tells it best: EBADF when the log is not open, EEXIST when every name
    // of the day is taken.
    struct BackupFailure {
        int number = 0;
        QString description;
    };

    // Back up the file; the backup file's name, or empty when no backup was made (see
    // backupFailure()). Backup starts the new file under the identifier tag, BackupFile
    // under `temput`.
    QString Backup();
    QString BackupFile(const QString &temput);
    // Why the last backup returned empty; number 0 and no description after one that was
    // made.
    const BackupFailure &backupFailure() const { return backupFailure_; }

    bool connected() const { return connected_; }
    QString identTag() const { return identTag_; }

private:
    bool appendLines(const QStringList &lines) const;
    bool writeHeader() const;
    QString backUp(const QString &startLine, const QString &reconnectIdent);
    // Records why the backup was not made; `systemError` adds the system's description of
    // `number` to `why`.
    QString fail(int number, const QString &why, bool systemError = true);

    const Clock &clock_;
    const RegionalFormats formats_;
    QString directory_;
    QString fullPath_;
    QString backupDirectory_;
    QString fileName_;
    QString prefix_;
    QString identTag_;
    bool connected_ = false;
    bool enabled_ = false;
    std::int16_t error_ = 0;
    int openErrno_ = 0; // errno of the last open that failed
    BackupFailure backupFailure_;
};

// A label printed with its value at the next print zone of `zoneWidth` characters: a label
// of up to zoneWidth - 1 characters is padded with blanks to zoneWidth.
QString printZoned(const QString &label, const QString &value, int zoneWidth = RawLogClass::kPrintZone);

} // namespace zax
