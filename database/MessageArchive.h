#pragma once

#include "log/LogOutputs.h"
#include "engine/Gateway.h"

#include <QString>

#include <array>

namespace zax {

class SystemDatabase;
class SystemLog;

// A text column of the archive and the characters it holds. The DDL files of
// database/schema/ declare exactly these widths.
struct ArchiveColumn {
    const char *name;
    qsizetype width;
};

// The archive of completed messages: one ZAXMessages row per message.
//
// Each text is cut to its column's width before it is bound, so a row that one engine takes
// every engine takes. A row the server refuses for any other reason than a lost connection
// is tried on kMaxRefusals passes; then the entry is let go with one line that holds the
// whole row, so nothing is lost without a trace and nothing stays in the queue for good.
class MessageArchive final : public MessageArchiveGateway {
public:
    static constexpr qsizetype kMaxEventLog = 4000; // longer EventLogs are cut ...
    static constexpr qsizetype kCutEventLog = 3999; // ... to this many characters
    static constexpr std::int16_t kMaxRefusals = 5;
    // The text columns with a width; Message is unlimited.
    static constexpr std::array<ArchiveColumn, 9> kColumns{{{"Source", 50},
                                                            {"Destination", 50},
                                                            {"OriginalDest", 50},
                                                            {"Status", 50},
                                                            {"Number", 50},
                                                            {"SrceNumber", 50},
                                                            {"Region", 50},
                                                            {"PType", 50},
                                                            {"EventLog", kMaxEventLog}}};
    static qsizetype widthOf(const QString &column);

    MessageArchive(SystemDatabase &db, SystemLog &log) : db_(db), log_(log) {}
    // True when the entry may leave the queue: the row was written, or it was refused on
    // kMaxRefusals passes and the entry is released with its row in the log.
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
