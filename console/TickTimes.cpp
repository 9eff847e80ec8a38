/*
 * Appends a line to a file for each record() call; the file is opened once in the constructor, and
 * if that fails record() does nothing.
 */
#include "console/TickTimes.h"

#include "log/SystemLog.h"

namespace zax {

TickTimesFile::TickTimesFile(const QString &path, SystemLog &log) : file_(path)
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        log.AddToSystemLog(-1, QString(),
                           QStringLiteral("TickTimes: cannot write ") + path + QStringLiteral(": ") +
                               file_.errorString());
}

void TickTimesFile::record(qint64 startMsSinceEpoch, qint64 tickMs, qint64 passMs)
{
    if (!file_.isOpen())
        return;
    file_.write(QByteArray::number(startMsSinceEpoch) + ' ' + QByteArray::number(tickMs) + ' ' +
                QByteArray::number(passMs) + '\n');
    // Flushed line by line, so that a reader outside sees each tick at once.
    file_.flush();
}

} // namespace zax
