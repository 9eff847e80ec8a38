#include "database/MessageArchive.h"

#include "database/SystemDatabase.h"
#include "engine/InputQueue.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"

namespace zax {

namespace {

const QString kInsertMessage = QStringLiteral(
    "INSERT INTO ZAXMessages (MessID, Created, Source, Destination, OriginalDest, Priority, Status, Number, "
    "SrceNumber, Message, Sent, Finished, Region, PType, EventLog) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?)");

// Whether the row of an insert whose answer was lost reached the archive: the same message
// with the same times, number and destination.
const QString kFindMessage = QStringLiteral(
    "SELECT COUNT(*) AS n FROM ZAXMessages WHERE MessID = ? AND Created = ? AND Sent = ? AND Finished = ? AND "
    "Number = ? AND Destination = ?");

// A date-time of the switch clock to the second; a zero date is 30 December 1899 00:00:00.
QDateTime toTheSecond(double days)
{
    const QDateTime dt = oledate::toDateTime(days);
    const QTime t = dt.time();
    return QDateTime(dt.date(), QTime(t.hour(), t.minute(), t.second()));
}

// A value in its literal form, for log lines only.
QString literalOf(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<QString>()
               ? QLatin1Char('\'') + QuoteSQLText(v.toString()) + QLatin1Char('\'')
               : v.toString();
}

// The statement with its values in their literal forms, for the failure's log line only.
QString withValues(const QString &statement, const QList<QVariant> &shown)
{
    QString out;
    qsizetype next = 0;
    for (const QChar c : statement) {
        if (c != QLatin1Char('?') || next >= shown.size()) {
            out += c;
            continue;
        }
        out += literalOf(shown[next++]);
    }
    return out;
}

// "MessID=1234567, Created='2026-12-17 10:05:30', ..." for the release line.
QString namedValues(const QList<QVariant> &shown)
{
    static const QStringList names{"MessID",   "Created",  "Source", "Destination", "OriginalDest",
                                   "Priority", "Status",   "Number", "SrceNumber",  "Message",
                                   "Sent",     "Finished", "Region", "PType",       "EventLog"};
    QStringList parts;
    for (qsizetype i = 0; i < shown.size() && i < names.size(); ++i)
        parts.append(names[i] + QLatin1Char('=') + literalOf(shown[i]));
    return parts.join(QStringLiteral(", "));
}

} // namespace

qsizetype MessageArchive::widthOf(const QString &column)
{
    for (const ArchiveColumn &c : kColumns)
        if (column == QLatin1String(c.name))
            return c.width;
    return -1;
}

bool MessageArchive::InsertMessageDatabase(QEntryType &entry)
{
    MessageType &m = entry.QUe;
    const QString id = QString::number(m.MessId);
    const RoutineShape shape =
        RoutineShape(QStringLiteral(" IMD: Unable to insert into message table."), QString(), RoutineShape::Hit::After);
    QStringList cuts;
    QString refusal;    // the server refused the row (not a lost connection)
    QString shownRow;   // the row's values, for the release line
    bool found = false; // an insert in doubt had written the row
    const RoutineOutcome outcome = db_.run(shape, [&](SqlConnection &c) {
        if (m.EventLog.size() > kMaxEventLog)
            m.EventLog.truncate(kCutEventLog);
        const auto cut = [&](const char *column, const QString &value) {
            const qsizetype width = widthOf(QLatin1String(column));
            if (value.size() <= width)
                return value;
            cuts.append(QStringLiteral("%1 %2 to %3").arg(QLatin1String(column)).arg(value.size()).arg(width));
            return value.left(width);
        };
        const QString source = cut("Source", m.source);
        const QString destination = cut("Destination", m.destination);
        const QString originalDest = cut("OriginalDest", entry.OriginalDest);
        const QString status = cut("Status", entry.DStatus);
        const QString number = cut("Number", m.Number);
        const QString srceNumber = cut("SrceNumber", m.SrceNumber);
        const QString region = cut("Region", m.Region);
        const QString ptype = cut("PType", m.PType);
        const QDateTime created = toTheSecond(m.Created);
        const QDateTime sent = toTheSecond(m.Sent);
        const QDateTime finished = toTheSecond(m.Finished);
        const auto texts = [&](const auto &date) {
            return QList<QVariant>{m.MessId,        date(created),  source, destination, originalDest,
                                   int(m.Priority), status,         number, srceNumber,  m.Message,
                                   date(sent),      date(finished), region, ptype,       m.EventLog};
        };
        const auto shown = [&] {
            return texts(
                [](const QDateTime &dt) { return QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))); });
        };
        const auto bound = [&](const QDateTime &dt) { return c.dialect().bindDateTime(dt); };
        if (entry.ArchiveInDoubt) {
            // The server may have written the row before the connection was lost: it is
            // looked for before it is written again, so no message is archived twice.
            const RowSet rs =
                c.query(kFindMessage, {m.MessId, bound(created), bound(sent), bound(finished), number, destination});
            found = rs.int32(QStringLiteral("n")) > 0;
            entry.ArchiveInDoubt = false;
            if (found)
                return;
        }
        try {
            c.execute(kInsertMessage, texts(bound));
        } catch (const ZaxError &e) {
            log_.AddToSystemLog(-1, id,
                                QStringLiteral(" IMD: Unable to insert. Insert string is ") +
                                    withValues(kInsertMessage, shown()));
            if (c.lastFailureLostConnection()) {
                entry.ArchiveInDoubt = true;
            } else {
                refusal = e.description();
                shownRow = namedValues(shown());
            }
            throw;
        }
    });
    if (outcome == RoutineOutcome::Done) {
        entry.ArchiveRefusals = 0;
        QString line = QStringLiteral(" IMD: Message completed. added to database");
        if (found)
            line += QStringLiteral(" (the row was written before the connection was lost)");
        if (!cuts.isEmpty())
            line += QStringLiteral(" (cut to the column width: ") + cuts.join(QStringLiteral(", ")) + QLatin1Char(')');
        log_.AddToSystemLog(-1, id, line);
        return true;
    }
    if (refusal.isEmpty())
        return false; // not ready or the connection was lost: tried again on every pass
    if (++entry.ArchiveRefusals < kMaxRefusals)
        return false;
    log_.AddToSystemLog(
        -1, id,
        QStringLiteral(" IMD: Message %1 released unarchived after %2 refused inserts. Windows reports: %3 "
                       "Row: %4")
            .arg(id)
            .arg(kMaxRefusals)
            .arg(refusal, shownRow));
    return true;
}

void DatabaseLogWriter::WriteDBLog(const QString &source, const QString &id, const QString &text)
{
    const QString cut = text.left(kMaxLogData);
    const RoutineShape shape = RoutineShape(QString(), QString(), RoutineShape::Hit::After).silent();
    db_.run(shape, [&](SqlConnection &c) {
        c.execute(QStringLiteral("INSERT INTO ZAXLog (logtime, source, messid, [log data]) VALUES ({now}, ?, ?, ?)"),
                  {source, id, cut});
    });
}

} // namespace zax
