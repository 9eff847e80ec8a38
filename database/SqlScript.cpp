/*
 * Cuts an SQL script into statements in one pass over its characters and runs them one by one on a
 * connection. Quoted text is copied untouched, so a ; or -- inside it has no effect. No
 * transaction is opened here: when a statement fails, those before it have already run and the
 * rest are not tried.
 */
#include "database/SqlScript.h"

#include "database/SqlAccess.h"
#include "platform/ZaxError.h"

#include <QFile>

namespace zax {

QStringList splitSqlScript(const QString &script)
{
    QStringList statements;
    QString current;
    QChar quote; // the quote that opened the text or name we are in, or null
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        const QChar next = i + 1 < script.size() ? script[i + 1] : QChar();
        if (!quote.isNull()) {
            current += c;
            // A doubled quote needs no case of its own: in 'it''s' the second apostrophe closes
            // the text and the third opens it again, both copied.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < script.size() && script[i] != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            // Leaves i on the closing slash, which the loop's ++i then passes; a comment that is
            // never closed swallows the rest of the script.
            i = end < 0 ? script.size() : end + 1;
            current += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                statements.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

void runSqlFile(SqlConnection &connection, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ZaxError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QStringList statements = splitSqlScript(QString::fromUtf8(file.readAll()));
    for (const QString &statement : statements) {
        try {
            connection.executeRaw(statement);
        } catch (const ZaxError &e) {
            throw ZaxError(QStringLiteral("%1: %2\nin: %3").arg(path, e.description(), statement));
        }
    }
}

} // namespace zax
