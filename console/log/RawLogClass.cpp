/*
 * Keeps a text log on disk and rolls it over into a BACKUP folder beside it. Connect settles the
 * path, starts a missing file with a header and switches recording on; AddLog then builds one line
 * at a time and hands it to appendLines, which opens and closes the file for each call. A backup
 * renames the file and connects again, so that a new one begins under the same directory. The
 * prefix has to be set before Connect, and operations report failure through return values, the
 * error flag or the backup failure record.
 */
#include "console/log/RawLogClass.h"

#include "platform/OleDate.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace zax {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// errno of a directory that is not there to take files: 0 when it is a directory.
int directoryErrno(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Makes `path` (one level under an existing directory); 0 or its errno.
int makeDirectoryErrno(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return 0;
    // Saved at once, because the directory check below makes a system call that can overwrite
    // errno. An existing directory counts as made, while a plain file of that name still gives
    // EEXIST.
    const int made = errno;
    return made == EEXIST && directoryErrno(path) == 0 ? 0 : made;
}

// Moves `from` to `to`, never over a file of that name; 0 or the errno of the move.
int renameErrno(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two codes mean that the no-replace flag is not supported. Others, such as EEXIST
    // for a taken target, are real failures and must not reach the plain rename, which would
    // overwrite.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot refuse to replace: the name was found free just before.
    return std::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

} // namespace

// Pads the label to the next multiple of zoneWidth, which must not be zero. With a width of 14, a
// label of 6 characters puts the value at column 14; one of exactly 14 moves on to 28, so at least
// one space separates them.
QString printZoned(const QString &label, const QString &value, int zoneWidth)
{
    const qsizetype nextZone = (label.size() / zoneWidth + 1) * zoneWidth;
    return label.leftJustified(nextZone, QLatin1Char(' ')) + value;
}

RawLogClass::RawLogClass(const Clock &clock, RegionalFormats formats) : clock_(clock), formats_(std::move(formats))
{}

void RawLogClass::setFileName(const QString &prefix)
{
    // The prefix is part of the open file's name, so a change while connected is ignored.
    if (!connected_)
        prefix_ = prefix;
}

void RawLogClass::setEnabled(bool on)
{
    // Switched on first in both cases, since AddLog drops lines while recording is off and the
    // "Disabled" line would otherwise be lost.
    enabled_ = true;
    if (on) {
        AddLog(QStringLiteral("(#) Software Enabled Log Recording"));
    } else {
        AddLog(QStringLiteral("(#) Software Disabled Log Recording"));
        enabled_ = false;
    }
}

bool RawLogClass::appendLines(const QStringList &lines) const
{
    // A file that vanished between two lines is not made again behind the owner's back:
    // only Connect creates the file (with its header).
    if (!QFileInfo(fullPath_).isFile())
        return false;
    QFile file(fullPath_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    for (const QString &line : lines)
        file.write(textcodec::encodeAnsi(line) + kLineEnd);
    // Written lines may still be in QFile's buffer until the close, so the error is read only
    // afterwards.
    file.close();
    return file.error() == QFileDevice::NoError;
}

bool RawLogClass::writeHeader() const
{
    // One clock reading serves both date and time, so the two cannot fall on different sides of
    // midnight.
    const double now = clock_.nowDays();
    return appendLines({
        printZoned(QStringLiteral("File :"), fullPath_),
        printZoned(QStringLiteral("Version :"), Version()),
        printZoned(QStringLiteral("Created :"), oledate::format(now, formats_.shortDate) + QLatin1Char(' ') +
                                                    oledate::format(now, formats_.longTime)),
        QStringLiteral("Directory :"),
        QStringLiteral("Date/Time").leftJustified(2 * kPrintZone, QLatin1Char(' ')) +
            QStringLiteral("User    Logged Message"),
    });
}

bool RawLogClass::Connect(const QString &fserv, const QString &ident)
{
    directory_ = fserv;
    fileName_ = prefix_ + ident + QStringLiteral(".txt");
    fullPath_ = fserv + QLatin1Char('/') + fileName_;
    if (connected_) {
        error_ = 0;
        return false;
    }
    // Exactly three characters, so that log columns line up: "7" becomes "7" and two spaces,
    // "1234" becomes "123".
    identTag_ = (ident + QString(8, QLatin1Char(' '))).left(3);

    openErrno_ = 0;
    bool present = QFileInfo::exists(fullPath_);
    if (!present) {
        QFile file(fullPath_);
        const bool created = file.open(QIODevice::WriteOnly | QIODevice::Append);
        if (!created)
            openErrno_ = errno;
        file.close();
        const bool header = writeHeader();
        // A created file counts even if its header could not be written; the open below decides
        // whether it can be used.
        present = created || header;
    }
    if (present) {
        QFile file(fullPath_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.close();
            if (file.error() == QFileDevice::NoError) {
                enabled_ = true;
                connected_ = true;
                return true;
            }
        }
        openErrno_ = errno;
    }
    error_ = 1;
    return false;
}

bool RawLogClass::Disconnect()
{
    enabled_ = false;
    // No file handle is held between writes, so clearing the flags is all there is to do.
    connected_ = false;
    return false;
}

bool RawLogClass::AddLog(const QString &source)
{
    // A line dropped while recording is off counts as success; false means that the write failed.
    if (!enabled_)
        return true;
    QString line;
    const double now = clock_.nowDays();
    if (ShowDate)
        line = oledate::format(now, formats_.shortDate) + QStringLiteral("  ");
    if (ShowTime)
        line += oledate::format(now, formats_.longTime) + QLatin1Char('\t');
    if (ShowIdent)
        line += identTag_;
    line += source;
    return appendLines({line});
}

QString RawLogClass::fserver()
{
    error_ = 1;
    return {};
}

// Reading the flag clears it, so a second call in a row returns 0.
std::int16_t RawLogClass::Error()
{
    const std::int16_t flag = error_;
    error_ = 0;
    return flag;
}

// Counts lines, not bytes, by reading the whole file. A file holding only its header gives 5; one
// that is not connected or cannot be read gives 0.
std::int32_t RawLogClass::Sizeof() const
{
    if (!connected_)
        return 0;
    QFile file(fullPath_);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    std::int32_t lines = 0;
    while (!file.atEnd()) {
        file.readLine();
        ++lines;
    }
    return lines;
}

QString RawLogClass::Backup()
{
    return backUp(QStringLiteral("Backing up Log file (by ") + identTag_ + QStringLiteral(") ..."), identTag_);
}

QString RawLogClass::BackupFile(const QString &temput)
{
    return backUp(QStringLiteral("Backing up Log file (from ") + fileName_ + QStringLiteral(") ..."), temput);
}

// Records the reason and returns the empty name that stands for failure, so callers can return its
// result directly. The system's text for the number is added only for errors that came from a
// system call.
QString RawLogClass::fail(int number, const QString &why, bool systemError)
{
    backupFailure_.number = number;
    backupFailure_.description =
        systemError ? why + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(number)) : why;
    return {};
}

QString RawLogClass::backUp(const QString &startLine, const QString &reconnectIdent)
{
    backupFailure_ = {};
    if (!connected_)
        return fail(EBADF, QStringLiteral("the log file is not open"), false);
    // Written before the move, so it ends up in the file that is backed up.
    AddLog(startLine);

    if (const int missing = directoryErrno(directory_)) {
        backupDirectory_.clear();
        return fail(missing, QStringLiteral("the log directory ") + directory_ + QStringLiteral(" is not there"));
    }
    backupDirectory_ = directory_ + QStringLiteral("/BACKUP");
    if (const int notMade = directoryErrno(backupDirectory_) ? makeDirectoryErrno(backupDirectory_) : 0)
        return fail(notMade,
                    QStringLiteral("the backup folder ") + backupDirectory_ + QStringLiteral(" could not be made"));

    const QString day = clock_.now().date().toString(QStringLiteral("dd-MM-yyyy"));
    QString name;
    // Takes the first free letter, so the third backup of a file in one day starts with C_ if A_
    // and B_ are still in the folder. After Z no name is left for that day.
    for (char letter = 'A'; letter <= 'Z' && name.isEmpty(); ++letter) {
        const QString candidate = QString(QLatin1Char(letter)) + QLatin1Char('_') + day + QLatin1Char('_') + fileName_;
        if (!QFileInfo::exists(backupDirectory_ + QLatin1Char('/') + candidate))
            name = candidate;
    }
    if (name.isEmpty())
        return fail(EEXIST, QStringLiteral("every backup name of ") + day + QStringLiteral(" is taken"), false);

    const QString target = backupDirectory_ + QLatin1Char('/') + name;
    // On failure the log is still connected and goes on in the old file.
    if (const int notMoved = renameErrno(fullPath_, target))
        return fail(notMoved, QStringLiteral("the log file could not be moved to ") + target);

    // Connect refuses while connected, so the flags must be cleared first. If the new file then
    // cannot be started, the old one stays in BACKUP and further backups fail with EBADF until a
    // Connect succeeds.
    Disconnect();
    if (!Connect(directory_, reconnectIdent))
        return fail(openErrno_,
                    QStringLiteral("the new log file ") + fullPath_ + QStringLiteral(" could not be started"));
    AddLog(QStringLiteral("... Continuation from recently backed up log file = ") + name);
    return name;
}

} // namespace zax
