#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

namespace zax {

class SystemLog;

// The queue tick's timings, for whoever measures the running switch from outside: the
// start of each tick, how long it ran and how long its routing pass took.
class TickTimes {
public:
    virtual ~TickTimes() = default;
    // `passMs` is -1 when no pass ran (the hub link was down).
    virtual void record(qint64 startMsSinceEpoch, qint64 tickMs, qint64 passMs) = 0;
};

// The timings as a file of one line a tick, appended as each tick ends:
//   <start, ms since 1970> <tick ms> <routing pass ms, -1 for none>
// The settings name the file ([Logging] TickTimes); without it nothing is measured.
class TickTimesFile final : public TickTimes {
public:
    // A file that cannot be opened is logged once; nothing is written then.
    TickTimesFile(const QString &path, SystemLog &log);
    void record(qint64 startMsSinceEpoch, qint64 tickMs, qint64 passMs) override;

private:
    QFile file_;
};

} // namespace zax
