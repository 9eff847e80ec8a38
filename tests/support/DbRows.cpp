/*
 * Inserts test rows through bound parameters. insertRow and insertClient both end in insertPairs,
 * which turns name and value pairs into one INSERT statement; insertClient first merges the
 * caller's overrides into a full set of defaults.
 */
#include "tests/support/DbRows.h"

#include <QDateTime>
#include <QStringList>

namespace zax::testsupport {

namespace {

// Table and column names go into the statement as text and only the values are bound. At least one
// column is needed, as an empty list would give "() VALUES ()".
void insertPairs(SqlConnection &sql, const QString &table, const QList<QPair<QString, QVariant>> &columns)
{
    QStringList names;
    QStringList marks;
    SqlParams params;
    for (const auto &[name, value] : columns) {
        // Only names that need it are quoted: a quoted name is case-sensitive on PostgreSQL.
        const bool quoted = name.contains(QLatin1Char(' ')) || name == QLatin1String("Group");
        // Group is an SQL keyword and becomes [Group]. The comparison is exact, so "group" would
        // go in unquoted.
        names.append(quoted ? QLatin1Char('[') + name + QLatin1Char(']') : name);
        marks.append(QStringLiteral("?"));
        params.append(value);
    }
    // arg() with three texts fills all places in one pass, so a "%1" inside a name would stay as
    // it is.
    sql.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                params);
}

} // namespace

void insertRow(SqlConnection &sql, const QString &table, Columns columns)
{
    insertPairs(sql, table, QList<QPair<QString, QVariant>>(columns));
}

void insertClient(SqlConnection &sql, const QString &device, const QString &portClass, Columns overrides)
{
    // The computer's time, not a TestClock's. Watchdog and Activity share this one value.
    const QVariant recent = sql.dialect().bindDateTime(QDateTime::currentDateTime());
    QList<QPair<QString, QVariant>> columns{
        {QStringLiteral("Device"), device},
        {QStringLiteral("Enable"), QStringLiteral("1")},
        {QStringLiteral("State"), QStringLiteral("1")},
        {QStringLiteral("Available"), QStringLiteral("1")},
        {QStringLiteral("Watchdog"), recent},
        {QStringLiteral("WPeriod"), 3600},
        {QStringLiteral("Activity"), recent},
        {QStringLiteral("APeriod"), 3600},
        {QStringLiteral("CurrentNet"), QString()},
        {QStringLiteral("PortClass"), portClass},
        {QStringLiteral("PortType"), QStringLiteral("PET")},
        {QStringLiteral("Destination"), QString()},
    };
    // An override replaces the default of the same name, otherwise it is appended. Names must
    // match in case: "enable" would be added beside "Enable" and name the column twice.
    for (const auto &[name, value] : overrides) {
        bool replaced = false;
        for (auto &column : columns)
            if (column.first == name) {
                column.second = value;
                replaced = true;
            }
        if (!replaced)
            columns.append({name, value});
    }
    insertPairs(sql, QStringLiteral("ZAXClient"), columns);
}

} // namespace zax::testsupport
