#pragma once

#include "log/SystemLog.h"

#include <QAbstractListModel>
#include <QStringList>

#include <memory>

namespace zax {

// A text file that takes whole lines (the log-file component behind the application and
// XML logs, RawLogClass). False when the line could not be written; the switch log's
// outputs do not look at it.
class LineFile {
public:
    virtual ~LineFile() = default;
    virtual bool AddLog(const QString &line) = 0;
};

// The database log table's writer. It stores a copy of the line cut to what the table
// holds; the caller's text stays whole.
class DatabaseLog {
public:
    virtual ~DatabaseLog() = default;
    virtual void WriteDBLog(const QString &source, const QString &id, const QString &text) = 0;
};

// The operator's log list: newest line first, the 100 newest kept, the newest selected.
// The main window shows the model. The lines of one flush go into the model in one insert
// (and the lines they push out in one removal), so that a view lays out once per flush,
// not once per line.
class OperatorLogList final : public LogOutput {
public:
    static constexpr int kMaxLines = 100;

    explicit OperatorLogList(const Clock &clock);
    ~OperatorLogList() override;
    void writeLine(const QString &id, const QString &text) override;
    void beginLines() override;
    void endLines() override;

    QAbstractItemModel *model();
    QStringList lines() const;
    // The selected line: the newest, at the top; -1 while the list is empty.
    int selectedRow() const;
    // The length in characters of the longest line held: one width for every row.
    int longestLine() const { return longest_; }

private:
    class Lines;
    void show(const QStringList &newestFirst);

    const Clock &clock_;
    std::unique_ptr<Lines> model_;
    QStringList pending_; // the lines of the flush under way, oldest first
    int openFlushes_ = 0;
    int longest_ = 0;
};

// The application log file output.
class AppLogOutput final : public LogOutput {
public:
    AppLogOutput(const Clock &clock, RegionalFormats formats, LineFile &file)
        : clock_(clock), formats_(std::move(formats)), file_(file)
    {}
    void writeLine(const QString &id, const QString &text) override;

private:
    const Clock &clock_;
    RegionalFormats formats_;
    LineFile &file_;
};

// The database log output: writes only while the Error Logging box is ticked, under the
// source "SWITCH" followed by this switch's device identifier.
class DbLogOutput final : public LogOutput {
public:
    explicit DbLogOutput(DatabaseLog &db) : db_(db) {}
    void setErrorLogging(bool ticked) { errorLogging_ = ticked; }
    bool errorLogging() const { return errorLogging_; }
    void setOwnDeviceId(const QString &id) { ownDeviceId_ = id; }
    void writeLine(const QString &id, const QString &text) override;

private:
    DatabaseLog &db_;
    bool errorLogging_ = false;
    QString ownDeviceId_;
};

// The XML log of the receipt sender: "<now> TAB <text>" while its Enable Log box is ticked.
class XmlLog {
public:
    XmlLog(const Clock &clock, RegionalFormats formats, LineFile &file)
        : clock_(clock), formats_(std::move(formats)), file_(file)
    {}
    void setEnabled(bool ticked) { enabled_ = ticked; }
    bool enabled() const { return enabled_; }
    void WriteXMLLog(const QString &text);

private:
    const Clock &clock_;
    RegionalFormats formats_;
    LineFile &file_;
    bool enabled_ = false;
};

// The start line of a log file: "<now> TAB ********************** Switch <kind> LOG  V<major>.<minor> (<revision>) has
// started." with kind "Application" or "XML".
QString logStartLine(double nowDays, const RegionalFormats &formats, const QString &kind, int major, int minor,
                     int revision);

} // namespace zax
