#include "log/SystemLog.h"

#include "platform/Checked.h"
#include "platform/EventPump.h"
#include "platform/OleDate.h"

#include <algorithm>

namespace zax {

void SystemLog::AddToSystemLog(int index, const QString &id, const QString &text)
{
    if (index != -1 && lastLogs_ != nullptr) {
        const QString key = id + QLatin1Char(' ') + text;
        if (QString *last = lastLogs_->lastLogOf(index)) {
            if (*last == key)
                return;
            *last = key;
        }
    }
    if (tap_ != nullptr) {
        try {
            tap_->writeLine(id, text);
        } catch (...) {
            // The tap never stops a line.
        }
    }
    // A full ring keeps its unread lines: the new line is dropped and counted, and the first
    // line that finds room again (with room for the notice too) is preceded by one notice.
    // A full ring is written out down to half at once, unless the line comes from an
    // output writing the ring (it would write itself into the ring without end).
    if (pendingLines() == kRingSize - 1 && !flushing_)
        FlushSystemLog();
    const int free = kRingSize - 1 - pendingLines();
    if (dropped_ > 0 && free >= 2) {
        store(QString(), QStringLiteral("LOG: %1 log lines were dropped, the log ring was full").arg(dropped_));
        dropped_ = 0;
    }
    if (dropped_ > 0 || free < 1) {
        ++dropped_;
        return;
    }
    store(id, text);
}

void SystemLog::store(const QString &id, const QString &text)
{
    ring_[static_cast<std::size_t>(writeIdx_)] = {id, text};
    writeIdx_ = (writeIdx_ + 1) % kRingSize;
}

int SystemLog::linesToFlush() const
{
    const int pending = pendingLines();
    if (pending < kHalfRing)
        return std::min(pending, kLinesPerFlush);
    return std::max(kLinesPerFlush, pending - (kHalfRing - 1));
}

template <typename Step> void SystemLog::eachOutput(Step &&step)
{
    for (LogOutput *output : outputs_) {
        try {
            step(*output);
        } catch (...) {
            // A failing output never stops the others, nor reaches the caller.
        }
    }
}

void SystemLog::FlushSystemLog()
{
    const ReentryGuard guard(flushing_);
    const int lines = linesToFlush();
    if (lines == 0)
        return;
    eachOutput([](LogOutput &output) { output.beginLines(); });
    for (int written = 0; written < lines; ++written) {
        LogRingEntry entry = std::move(ring_[static_cast<std::size_t>(readIdx_)]);
        readIdx_ = (readIdx_ + 1) % kRingSize;
        WriteSystemLogEntry(entry.text, entry.id);
    }
    eachOutput([](LogOutput &output) { output.endLines(); });
}

void SystemLog::WriteSystemLogEntry(const QString &text, const QString &id)
{
    eachOutput([&](LogOutput &output) { output.writeLine(id, text); });
}

QString logIdField(const QString &id)
{
    if (id.isEmpty())
        return {};
    if (const auto number = oledate::parseNumberText(id, QLatin1Char('.'))) {
        if (const auto whole = checked::roundHalfEven(*number)) {
            const QString digits = QString::number(std::abs(*whole)).rightJustified(10, QLatin1Char('0'));
            return *whole < 0 ? QLatin1Char('-') + digits : digits;
        }
    }
    return id;
}

QString operatorListLine(double nowDays, const QString &id, const QString &text)
{
    return oledate::format(nowDays, QStringLiteral("dd-MM HH:mm:ss")) + QStringLiteral(" : ") + logIdField(id) +
           QLatin1Char(' ') + text;
}

QString appLogFileLine(double nowDays, const RegionalFormats &formats, const QString &id, const QString &text)
{
    const QString idField = id.isEmpty() ? QString(10, QLatin1Char(' ')) : logIdField(id);
    return oledate::generalDateText(nowDays, formats) + QLatin1Char('\t') + idField + QLatin1Char(' ') + text;
}

} // namespace zax
