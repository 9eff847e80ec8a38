#pragma once

#include "console/log/LogOutputs.h"
#include "engine/Gateway.h"

#include <QString>

namespace zax {

class SystemDatabase;
class SystemLog;

// The archive of completed messages: one ZAXMessages row per message.
class MessageArchive final : public MessageArchiveGateway {
public:
    static constexpr qsizetype kMaxEventLog = 4000; // longer EventLogs are cut ...
    static constexpr qsizetype kCutEventLog = 3999; // ... to this many characters

    MessageArchive(SystemDatabase &db, SystemLog &log) : db_(db), log_(log) {}
    bool InsertMessageDatabase(QEntryType &entry) override;

private:
    SystemDatabase &db_;
    SystemLog &log_;
};

// The switch log's copy in the database (ZAXLog). It never reports a failure of its own:
// the report would become a log line to write here again.
class DatabaseLogWriter final : public DatabaseLog {
public:
    static constexpr qsizetype kMaxLogData = 300; // what the "log data" column holds

    explicit DatabaseLogWriter(SystemDatabase &db) : db_(db) {}
    // Stores the first 300 characters of `text`; the caller's text is not changed.
    void WriteDBLog(const QString &source, const QString &id, const QString &text) override;

private:
    SystemDatabase &db_;
};

} // namespace zax
