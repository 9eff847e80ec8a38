/*
 * Reads and writes per-device parameters in ZAXClientConfig, with each database step run as a
 * lambda inside db_.run, which reports how it ended. Reads go through LookupClientConfig, and the
 * shorter getters keep only its value. A write looks for the row first, then updates it or falls
 * back to an insert. Lookups and writes both add to one warning text, which grows until
 * GetConfigWarning takes it.
 */
#include "database/ClientConfig.h"

#include "database/SystemDatabase.h"

namespace zax {

namespace {

// The order makes "first row" mean the lowest ConfigID, so with duplicates a read and an update
// settle on the same row.
const QString kSelectConfig =
    QStringLiteral("SELECT ConfigID, Value FROM ZAXClientConfig WHERE Device = ? AND Parameter = ? ORDER BY ConfigID");

GatewayStatus statusOf(RoutineOutcome outcome)
{
    switch (outcome) {
    case RoutineOutcome::NotReady:
        return GatewayStatus::NotReady;
    case RoutineOutcome::Failed:
        return GatewayStatus::Failed;
    default:
        return GatewayStatus::NotFound;
    }
}

} // namespace

void ClientConfig::warn(const QString &text)
{
    warnings_ += QStringLiteral("\r\n") + text;
}

QString ClientConfig::GetConfigWarning()
{
    // The swap hands over the text and empties the store in one step, so each warning is returned
    // once.
    QString out;
    out.swap(warnings_);
    return out;
}

ConfigLookup ClientConfig::LookupClientConfig(const QString &param, const QString &device)
{
    ConfigLookup answer;
    const RoutineOutcome outcome =
        db_.run(RoutineShape(QStringLiteral(" GCC: Database error is ")), [&](SqlConnection &sql) {
            const RowSet rs = sql.query(kSelectConfig, {device, param});
            if (rs.rowCount() > 1)
                warn(QStringLiteral(" GCC: Warning: Parameter ") + param +
                     QStringLiteral(" not unique in config database"));
            if (rs.atEnd())
                return;
            // Set before the NULL test: a row holding NULL counts as Found with an empty value,
            // which keeps it apart from a missing row.
            answer.status = GatewayStatus::Found;
            if (rs.isNull(QStringLiteral("Value"))) {
                warn(QStringLiteral(" GCC: Config Field is NULL for Device [") + device +
                     QStringLiteral("] parameter [") + param + QLatin1Char(']'));
                return;
            }
            answer.value = rs.text(QStringLiteral("Value"));
        });
    if (outcome != RoutineOutcome::Done) {
        // The lambda may have set Found before the routine failed, so status and value are both
        // overwritten.
        answer.status = statusOf(outcome);
        answer.value.clear();
    }
    return answer;
}

QString ClientConfig::GetClientConfig(const QString &param, const QString &device)
{
    return LookupClientConfig(param, device).value;
}

QString ClientConfig::GetMyConfig(const QString &param)
{
    const QString own = db_.ownDeviceId();
    return SystemDatabase::isNoDevice(own) ? QString() : GetClientConfig(param, own);
}

bool ClientConfig::SetClientConfig(const QString &value, const QString &param)
{
    const QString own = db_.ownDeviceId();
    bool stored = false;
    bool missing = false;
    const RoutineOutcome outcome = db_.run(
        RoutineShape(QStringLiteral(" SCG: Database error is "), {}, RoutineShape::Hit::None), [&](SqlConnection &sql) {
            const RowSet rs = sql.query(kSelectConfig, {own, param});
            if (rs.rowCount() > 1)
                warn(QStringLiteral(" GCC: Warning: Parameter ") + param +
                     QStringLiteral(" not unique in config database for ID ") + own);
            if (rs.atEnd()) {
                missing = true;
                return;
            }
            // Addressed by ConfigID, so of several duplicates just the one that lookups read is
            // changed.
            sql.execute(QStringLiteral("UPDATE ZAXClientConfig SET Value = ? WHERE ConfigID = ?"),
                        {value, rs.field(QStringLiteral("ConfigID"))});
            stored = true;
        });
    // The insert waits for a completed search that found no row. A failed search says nothing
    // about the row, and inserting then could add a duplicate.
    if (outcome == RoutineOutcome::Done && missing)
        return InsertClientConfig(value, param);
    return stored;
}

bool ClientConfig::InsertClientConfig(const QString &value, const QString &param)
{
    const RoutineOutcome outcome = db_.run(
        RoutineShape(QStringLiteral("ICUID: Unable to insert into ClientConfig. Database error is "), {},
                     RoutineShape::Hit::None),
        [&](SqlConnection &sql) {
            sql.execute(QStringLiteral("INSERT INTO ZAXClientConfig (Device, Parameter, Value) VALUES (?, ?, ?)"),
                        {db_.ownDeviceId(), param, value});
        });
    return outcome == RoutineOutcome::Done;
}

// The parameter comes first here but second in SetClientConfig. Both are strings, so the compiler
// would not notice a swap.
bool ClientConfig::SetMyConfig(const QString &param, const QString &value)
{
    return !SystemDatabase::isNoDevice(db_.ownDeviceId()) && SetClientConfig(value, param);
}

} // namespace zax
