#pragma once

#include "platform/Clock.h"
#include "platform/Regional.h"

#include <QString>

#include <array>
#include <vector>

namespace zax {

// Where the repeat filter keeps, per queue entry, the key of the last line logged for that
// entry (the entry's LastLog field). The input queue implements it.
class LastLogStore {
public:
    virtual ~LastLogStore() = default;
    // The LastLog field of entry `index`, or nullptr when no such entry exists.
    virtual QString *lastLogOf(int index) = 0;
};

// One destination of written-out log lines: the database log, the operator list, the
// application log file. Outputs are written in the order they were added, each on its own:
// one that fails does not stop the others.
class LogOutput {
public:
    virtual ~LogOutput() = default;
    virtual void writeLine(const QString &id, const QString &text) = 0;
    // Around the lines of one flush, so that an output that shows them (the operator's
    // list) can take them in at once. A line written outside them stands alone.
    virtual void beginLines() {}
    virtual void endLines() {}
};

// The switch log: every subsystem reports through AddToSystemLog, which does no output of
// its own. FlushSystemLog, called once a queue tick, writes the queued lines to the outputs,
// oldest first: at most 11 while the ring holds fewer than half its slots, and as many as
// bring it back below half when it holds more. A burst that fills the ring before the next
// tick (one pass over a queue of a thousand fresh messages logs thousands of lines) writes
// the older half out at once, so the ring drops lines only when an output cannot keep up at
// all: when the lines that outputs log themselves while they write fill it again.
class SystemLog {
public:
    static constexpr int kRingSize = 500;
    static constexpr int kLinesPerFlush = 11;
    static constexpr int kHalfRing = kRingSize / 2;

    SystemLog() = default;

    void setLastLogStore(LastLogStore *store) { lastLogs_ = store; }
    // Outputs are not owned.
    void addOutput(LogOutput *output) { outputs_.push_back(output); }
    // Sees each line the moment it is logged, ahead of the ring and its outputs (a repeat
    // that the filter drops is not seen): the program shows its start-up on standard error
    // so. Not owned; null for none.
    void setTap(LogOutput *tap) { tap_ = tap; }

    // index: the queue entry the line concerns, or -1 for none. A line that repeats exactly
    // the previous line logged for the same entry is dropped.
    void AddToSystemLog(int index, const QString &id, const QString &text);
    void FlushSystemLog();

    int pendingLines() const { return (writeIdx_ - readIdx_ + kRingSize) % kRingSize; }
    // The lines the next FlushSystemLog writes.
    int linesToFlush() const;
    // Lines dropped because the ring was full and not yet reported.
    int droppedLines() const { return dropped_; }
    // True while FlushSystemLog is writing the outputs.
    bool flushing() const { return flushing_; }

private:
    struct LogRingEntry {
        QString id;
        QString text;
    };
    void store(const QString &id, const QString &text);
    void WriteSystemLogEntry(const QString &text, const QString &id);
    // Runs `step` on every output in turn; one that throws does not stop the others.
    template <typename Step> void eachOutput(Step &&step);

    LastLogStore *lastLogs_ = nullptr;
    std::vector<LogOutput *> outputs_;
    LogOutput *tap_ = nullptr;
    std::array<LogRingEntry, kRingSize> ring_;
    int writeIdx_ = 0; // LogWriteIdx
    int readIdx_ = 0;  // LogReadIdx
    int dropped_ = 0;
    bool flushing_ = false; // the outputs are being written
};

// The identifier field of a log line: a numeric identifier zero-padded to ten digits, any
// other text unchanged, an empty identifier as nothing.
QString logIdField(const QString &id);

// The operator's list line: "dd-mm hh:mm:ss : <id field> <text>".
QString operatorListLine(double nowDays, const QString &id, const QString &text);
// The application log file line: the general date, a tab, the id field (ten blanks for an
// empty identifier), a blank and the text.
QString appLogFileLine(double nowDays, const RegionalFormats &formats, const QString &id, const QString &text);

} // namespace zax
