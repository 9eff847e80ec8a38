/*
 * Records SQL statements with their bound values, in the order they arrive, and answers questions
 * about them. The observer feeds record, and the other methods scan the stored list. The search
 * for needless repeats also picks table and column names out of the statement text with regular
 * expressions, to judge whether a write between two equal queries could have changed the answer.
 */
#include "tests/support/StatementLog.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zax::testsupport {

namespace {

// Looks at the first characters only; needlessRepeats treats a statement that does not begin with
// SELECT as a possible write.
bool isQuery(const QString &statement)
{
    return statement.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
}

QSet<QString> captures(const QString &text, const QRegularExpression &re)
{
    QSet<QString> out;
    // Lower case lets names match between statements that spell them differently, such as
    // ZAXClient and zaxclient.
    for (auto it = re.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured(1).toLower());
    return out;
}

// The tables a query reads and every name it uses (columns among them).
QSet<QString> tablesRead(const QString &query)
{
    static const QRegularExpression from(QStringLiteral("\\b(?:FROM|JOIN)\\s+(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return captures(query, from);
}

QSet<QString> namesUsed(const QString &query)
{
    static const QRegularExpression word(QStringLiteral("\\b([A-Za-z_]\\w*)\\b"));
    return captures(query, word);
}

// Whether `write` can change the answer of `query`.
bool changes(const QString &write, const QString &query)
{
    // The second group is the SET list and stops at WHERE, so "UPDATE ZAXClient SET State = '1'
    // WHERE Device = ?" yields state as assigned, but not device.
    static const QRegularExpression update(QStringLiteral("^UPDATE\\s+(\\w+)\\s+SET\\s+(.*?)(?:\\s+WHERE\\s|$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rowsOf(QStringLiteral("^(?:INSERT\\s+INTO|DELETE\\s+FROM)\\s+(\\w+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression assigned(QStringLiteral("(\\w+)\\s*="));
    const QSet<QString> tables = tablesRead(query);
    // Adding or removing rows can alter a result whichever columns it uses, so the table alone
    // decides.
    if (const auto m = rowsOf.match(write); m.hasMatch())
        return tables.contains(m.captured(1).toLower());
    if (const auto m = update.match(write); m.hasMatch())
        return tables.contains(m.captured(1).toLower()) &&
               captures(m.captured(2), assigned).intersects(namesUsed(query));
    return true; // a statement of another kind: taken as changing anything
}

} // namespace

StatementObserver StatementLog::observer()
{
    // The function returned holds a pointer to this log, so the log must stay in place for as long
    // as the observer may be called.
    return [this](const QString &portable, const SqlParams &params) { record(portable, params); };
}

void StatementLog::record(const QString &portable, const SqlParams &params)
{
    // Values are kept as text, so later comparisons see the number 7 and the string "7" as equal.
    // A null becomes NULL, which keeps it apart from an empty string.
    QStringList values;
    for (const QVariant &v : params)
        values.append(v.isNull() ? QStringLiteral("NULL") : v.toString());
    statements_.append({portable, values});
}

qsizetype StatementLog::count(const QString &start) const
{
    // The prefix match is case-sensitive, unlike the one in isQuery.
    return std::count_if(statements_.cbegin(), statements_.cend(),
                         [&](const Statement &s) { return s.text.startsWith(start); });
}

qsizetype StatementLog::queriesOf(const QString &table, const QString &value) const
{
    return std::count_if(statements_.cbegin(), statements_.cend(), [&](const Statement &s) {
        // The value may belong to whichever parameter, but must equal its recorded text in full.
        return isQuery(s.text) && tablesRead(s.text).contains(table.toLower()) && s.values.contains(value);
    });
}

QStringList StatementLog::needlessRepeats() const
{
    QStringList out;
    for (qsizetype k = 0; k < statements_.size(); ++k) {
        const Statement &s = statements_.at(k);
        if (!isQuery(s.text) || tablesRead(s.text).isEmpty())
            continue; // a query of no table (the server's clock) answers anew each time
        // Searches back until a write that can change the answer, which clears the query, or an
        // equal query, which makes it a repeat. Other statements in between are passed over.
        for (qsizetype j = k - 1; j >= 0; --j) {
            const Statement &before = statements_.at(j);
            if (!isQuery(before.text) && changes(before.text, s.text))
                break;
            // Stopping at the nearest match lists each repeat once: three equal queries in a row
            // give two entries.
            if (before.text == s.text && before.values == s.values) {
                out.append(QStringLiteral("%1 [%2]").arg(s.text, s.values.join(QLatin1Char(','))));
                break;
            }
        }
    }
    return out;
}

} // namespace zax::testsupport
