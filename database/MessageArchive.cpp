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

// A date-time of the switch clock to the second; a zero date is 30 December 1899 00:00:00.
QDateTime toTheSecond(double days)
{
    const QDateTime dt = oledate::toDateTime(days);
    const QTime t = dt.time();
    return QDateTime(dt.date(), QTime(t.hour(), t.minute(), t.second()));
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
        const QVariant &v = shown[next++];
        out += v.metaType() == QMetaType::fromType<QString>()
                   ? QLatin1Char('\'') + QuoteSQLText(v.toString()) + QLatin1Char('\'')
                   : v.toString();
    }
    return out;
}

} // namespace

bool MessageArchive::InsertMessageDatabase(QEntryType &entry)
{
    MessageType &m = entry.QUe;
    const QString id = QString::number(m.MessId);
    const RoutineShape shape =
        RoutineShape(QStringLiteral(" IMD: Unable to insert into message table."), QString(), RoutineShape::Hit::After);
    const RoutineOutcome outcome = db_.run(shape, [&](SqlConnection &c) {
        if (m.EventLog.size() > kMaxEventLog)
            m.EventLog.truncate(kCutEventLog);
        const QDateTime created = toTheSecond(m.Created);
        const QDateTime sent = toTheSecond(m.Sent);
        const QDateTime finished = toTheSecond(m.Finished);
        const auto texts = [&](const auto &date) {
            return QList<QVariant>{m.MessId,        date(created),  m.source, m.destination, entry.OriginalDest,
                                   int(m.Priority), entry.DStatus,  m.Number, m.SrceNumber,  m.Message,
                                   date(sent),      date(finished), m.Region, m.PType,       m.EventLog};
        };
        try {
            c.execute(kInsertMessage, texts([&](const QDateTime &dt) { return c.dialect().bindDateTime(dt); }));
        } catch (const ZaxError &) {
            log_.AddToSystemLog(-1, id,
                                QStringLiteral(" IMD: Unable to insert. Insert string is ") +
                                    withValues(kInsertMessage, texts([](const QDateTime &dt) {
                                                   return QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                                               })));
            throw;
        }
    });
    if (outcome == RoutineOutcome::Done)
        log_.AddToSystemLog(-1, id, QStringLiteral(" IMD: Message completed. added to database"));
    return outcome == RoutineOutcome::Done;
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
