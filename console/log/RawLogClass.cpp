#include "console/log/RawLogClass.h"

#include "platform/OleDate.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zax {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

} // namespace

QString printZoned(const QString &label, const QString &value, int zoneWidth)
{
    const qsizetype nextZone = (label.size() / zoneWidth + 1) * zoneWidth;
    return label.leftJustified(nextZone, QLatin1Char(' ')) + value;
}

RawLogClass::RawLogClass(const Clock &clock, RegionalFormats formats) : clock_(clock), formats_(std::move(formats))
{}

void RawLogClass::setFileName(const QString &prefix)
{
    if (!connected_)
        prefix_ = prefix;
}

void RawLogClass::setEnabled(bool on)
{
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
    file.close();
    return file.error() == QFileDevice::NoError;
}

bool RawLogClass::writeHeader() const
{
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
    identTag_ = (ident + QString(8, QLatin1Char(' '))).left(3);

    bool present = QFileInfo::exists(fullPath_);
    if (!present) {
        QFile file(fullPath_);
        const bool created = file.open(QIODevice::WriteOnly | QIODevice::Append);
        file.close();
        const bool header = writeHeader();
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
    }
    error_ = 1;
    return false;
}

bool RawLogClass::Disconnect()
{
    enabled_ = false;
    connected_ = false;
    return false;
}

bool RawLogClass::AddLog(const QString &source)
{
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

std::int16_t RawLogClass::Error()
{
    const std::int16_t flag = error_;
    error_ = 0;
    return flag;
}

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

QString RawLogClass::fail(const QString &why)
{
    backupFailure_ = why;
    return {};
}

QString RawLogClass::backUp(const QString &startLine, const QString &reconnectIdent)
{
    backupFailure_.clear();
    if (!connected_)
        return fail(QStringLiteral("the log file is not open"));
    AddLog(startLine);

    if (!QFileInfo(directory_).isDir()) {
        backupDirectory_.clear();
        return fail(QStringLiteral("the log directory ") + directory_ + QStringLiteral(" does not exist"));
    }
    backupDirectory_ = directory_ + QStringLiteral("/BACKUP");
    if (!QFileInfo::exists(backupDirectory_))
        QDir().mkpath(backupDirectory_);
    if (!QFileInfo(backupDirectory_).isDir())
        return fail(QStringLiteral("the backup folder ") + backupDirectory_ + QStringLiteral(" could not be made"));

    const QString day = clock_.now().date().toString(QStringLiteral("dd-MM-yyyy"));
    QString name;
    for (char letter = 'A'; letter <= 'Z' && name.isEmpty(); ++letter) {
        const QString candidate = QString(QLatin1Char(letter)) + QLatin1Char('_') + day + QLatin1Char('_') + fileName_;
        if (!QFileInfo::exists(backupDirectory_ + QLatin1Char('/') + candidate))
            name = candidate;
    }
    if (name.isEmpty())
        return fail(QStringLiteral("every backup name of ") + day + QStringLiteral(" is taken"));

    const QString target = backupDirectory_ + QLatin1Char('/') + name;
    if (!QFile::rename(fullPath_, target))
        return fail(QStringLiteral("the log file could not be moved to ") + target);

    Disconnect();
    if (!Connect(directory_, reconnectIdent))
        return fail(QStringLiteral("the new log file ") + fullPath_ + QStringLiteral(" could not be started"));
    AddLog(QStringLiteral("... Continuation from recently backed up log file = ") + name);
    return name;
}

} // namespace zax
