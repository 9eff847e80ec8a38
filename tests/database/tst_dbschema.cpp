/*
 * Checks the DDL files and the script splitter that the switch's databases are built from. Some
 * tests open a TestDatabase for the engine under test and read or write through its connection;
 * others treat the three DDL files as plain text. For those, readSchema loads a file,
 * splitSqlScript cuts it into statements and tablesOf reduces these to a map of tables and columns
 * that can be compared directly. The text tests do not depend on an engine, so they skip unless
 * the engine is SQLite.
 */
#include "database/MessageArchive.h"
#include "database/SqlScript.h"
#include "tests/support/DbFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <map>

using namespace zax;
using namespace zax::testsupport;

namespace {

// A file that cannot be opened gives an empty string and no error of its own. The tests notice it
// later: tablesOf then returns an empty map, and a search for a CREATE TABLE in the text returns
// -1.
QString readSchema(const QString &name)
{
    QFile f(QDir(QStringLiteral(ZAX_SCHEMA_DIR)).filePath(name));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Table name -> its column names (lower case, quotes dropped), from the CREATE TABLE
// statements of a DDL file.
std::map<QString, QStringList> tablesOf(const QString &script)
{
    std::map<QString, QStringList> tables;
    // The pattern is anchored at both ends and its body is greedy, so the last parenthesis of the
    // statement closes the table, not the one after a width such as VARCHAR(50). The dot must
    // match line breaks because a column list spans several lines. Other statements, and tables
    // with a quoted name, do not match and are passed over.
    static const QRegularExpression head(QStringLiteral("^CREATE TABLE (\\w+) \\((.*)\\)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    for (const QString &statement : splitSqlScript(script)) {
        const auto m = head.match(statement);
        if (!m.hasMatch())
            continue;
        QStringList columns;
        int depth = 0;
        QString item;
        // The added comma ends the last column, which has none after it and would otherwise stay
        // in item and be lost.
        for (const QChar c : m.captured(2) + QLatin1Char(',')) {
            if (c == QLatin1Char('('))
                ++depth;
            if (c == QLatin1Char(')'))
                --depth;
            // A comma inside parentheses belongs to a type or constraint. In "a INTEGER, b
            // DECIMAL(5,2)" the comma between 5 and 2 comes at depth 1 and is kept, so the result
            // is a and b.
            if (c == QLatin1Char(',') && depth == 0) {
                QString name = item.trimmed();
                // A quoted name may hold blanks, so it runs to its closing quote: in "Log Data"
                // with quotes the closing one is at index 9, and mid(1, 8) gives Log Data. An
                // unquoted name ends at the first blank. A table constraint is not told apart from
                // a column and is listed under its first word.
                if (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('[')))
                    name = name.mid(
                        1,
                        name.indexOf(name.startsWith(QLatin1Char('"')) ? QLatin1Char('"') : QLatin1Char(']'), 1) - 1);
                else
                    name = name.section(QLatin1Char(' '), 0, 0);
                columns.append(name.toLower());
                item.clear();
            } else {
                item += c;
            }
        }
        tables[m.captured(1).toLower()] = columns;
    }
    return tables;
}

// Depth must not drop below zero on the way, or ")(" would pass because it also ends at 0.
// Parentheses inside quoted text are counted like the others.
bool balanced(const QString &text)
{
    int depth = 0;
    for (const QChar c : text) {
        depth += c == QLatin1Char('(') ? 1 : c == QLatin1Char(')') ? -1 : 0;
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

} // namespace

class TestDbSchema : public EngineTestCase {
    Q_OBJECT

private Q_SLOTS:
    // The DDL makes a working database and the demonstration data loads into it.
    void schemaAndSeedLoad()
    {
        TestDatabase db(engine, TestDatabase::Seed::Demo);
        // GROUP is a reserved word in SQL, so the column name has to be quoted. The statement text
        // is the same whichever engine the test runs on.
        const RowSet module =
            db.sql().query(QStringLiteral("SELECT [Group] FROM ZAXModule WHERE Title = ?"), {QStringLiteral("SWITCH")});
        QCOMPARE(module.rowCount(), 1);
        QCOMPARE(module.text(QStringLiteral("Group")), QStringLiteral("s01"));
        for (const QString &network : {QStringLiteral("GPUID_HURN"), QStringLiteral("GPUIDALIAS_HURN")}) {
            const RowSet rs =
                db.sql().query(QStringLiteral("SELECT PortClass FROM ZAXNetwork WHERE Network = ?"), {network});
            QCOMPARE(rs.rowCount(), 1);
            QVERIFY(!rs.text(QStringLiteral("PortClass")).isEmpty());
        }
        const RowSet error = db.sql().query(QStringLiteral("SELECT GPSQLID FROM ZAXGroup WHERE GPUID = ?"),
                                            {QStringLiteral("ERRORGROUP")});
        // Exactly one row is asked for, so a missing row and a row loaded twice both fail.
        QCOMPARE(error.rowCount(), 1);
        for (const QString &param : {QStringLiteral("QUEUE_SIZE"), QStringLiteral("SYSTEM_MESS_EXPIRY"),
                                     QStringLiteral("XML_IP"), QStringLiteral("XML_PORT")}) {
            const RowSet rs =
                db.sql().query(QStringLiteral("SELECT Value FROM ZAXClientConfig WHERE Device = ? AND Parameter = ?"),
                               {QStringLiteral("s01"), param});
            QCOMPARE(rs.rowCount(), 1);
        }
        const RowSet backup = db.sql().query(QStringLiteral("SELECT BackupNetwork FROM ZAXNetwork WHERE Network = ?"),
                                             {QStringLiteral("PAGENET")});
        QCOMPARE(backup.text(QStringLiteral("BackupNetwork")), QStringLiteral("SMSNET"));
        const RowSet mobile = db.sql().query(
            QStringLiteral("SELECT PagerID FROM ZAXGroupMembers WHERE GPSQLID = ? AND PagerID LIKE '04%'"), {1});
        QCOMPARE(mobile.rowCount(), 1);
    }

    // Dates the switch writes come back as they went in, the zero date included.
    void dateTimesRoundTrip_data()
    {
        QTest::addColumn<QDateTime>("value");
        // This is day 0 of the OLE date count, the value a date holds when it was never set.
        QTest::newRow("zero date") << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("with milliseconds") << QDateTime(QDate(2026, 12, 17), QTime(10, 15, 30, 250));
        // The last second before a month's end: rounding up on the way through the database would
        // show as 1 March.
        QTest::newRow("end of day") << QDateTime(QDate(2027, 2, 28), QTime(23, 59, 59));
    }
    void dateTimesRoundTrip()
    {
        QFETCH(QDateTime, value);
        TestDatabase db(engine);
        // The value goes in through the dialect's bindDateTime and comes out through
        // RowSet::dateTime, so the pair is tested together, down to the millisecond.
        db.sql().execute(QStringLiteral("INSERT INTO ZAXMessages (MessID, Sent) VALUES (?, ?)"),
                         {42, db.dialect().bindDateTime(value)});
        const RowSet rs = db.sql().query(QStringLiteral("SELECT Sent FROM ZAXMessages WHERE MessID = ?"), {42});
        QCOMPARE(rs.dateTime(QStringLiteral("Sent")), value);
    }

    // The server's "now" is a date-time the readers take, close to the machine's clock.
    void serverNowReads()
    {
        TestDatabase db(engine, TestDatabase::Seed::Demo);
        // The result 1 shows that the update hit the row of s01. With 0 the Watchdog read below
        // would say nothing about {now}.
        QCOMPARE(db.sql().execute(QStringLiteral("UPDATE ZAXClient SET Watchdog = {now} WHERE Device = ?"),
                                  {QStringLiteral("s01")}),
                 1);
        const RowSet rs =
            db.sql().query(QStringLiteral("SELECT Watchdog FROM ZAXClient WHERE Device = ?"), {QStringLiteral("s01")});
        // secsTo is negative when the server's clock is ahead, hence qAbs. Two minutes leave room
        // for a slow run, yet a time zone mistake of one hour gives 3600 and fails.
        const qint64 apart = rs.dateTime(QStringLiteral("Watchdog")).secsTo(QDateTime::currentDateTime());
        QVERIFY2(qAbs(apart) < 120, qPrintable(QString::number(apart)));
    }

    // SQL Server cannot run here: its DDL must at least hold every table of the other
    // engines with the same columns, and be well formed.
    void sqlServerDdlMatchesTheOthers()
    {
        if (engine != TestEngine::Sqlite)
            QSKIP("checked once");
        const auto sqlite = tablesOf(readSchema(QStringLiteral("sqlite.sql")));
        const auto pg = tablesOf(readSchema(QStringLiteral("postgresql.sql")));
        const QString msText = readSchema(QStringLiteral("sqlserver.sql"));
        const auto ms = tablesOf(msText);
        // Without a fixed count, three unreadable files would give three empty maps, which are
        // equal. A table added to the DDL has to be counted here too.
        QCOMPARE(sqlite.size(), size_t(13));
        // Column lists compare by position, so the files must declare their columns in the same
        // order. Letter case is ignored, since tablesOf lowers it, and column types are not
        // compared.
        QVERIFY(sqlite == pg);
        QVERIFY(sqlite == ms);
        for (const QString &statement : splitSqlScript(msText)) {
            QVERIFY2(balanced(statement), qPrintable(statement));
            // SQL Server has neither AUTOINCREMENT nor a BOOLEAN column type, and its DDL here
            // quotes names with brackets. The word searches are case sensitive and find the upper
            // case spelling.
            QVERIFY2(!statement.contains(QLatin1Char('"')), qPrintable(statement));
            QVERIFY2(!statement.contains(QLatin1String("AUTOINCREMENT")), qPrintable(statement));
            QVERIFY2(!statement.contains(QLatin1String("BOOLEAN")), qPrintable(statement));
        }
        // These two names need quoting, one as a reserved word and one for its blank, so they also
        // show that tablesOf takes bracketed names whole.
        QVERIFY(ms.at(QStringLiteral("zaxmodule")).contains(QStringLiteral("group")));
        QVERIFY(ms.at(QStringLiteral("zaxlog")).contains(QStringLiteral("log data")));
    }

    // The archive's text columns have the same widths in every DDL file as in the table the
    // archive cuts its values to; the message text has none.
    void archiveWidthsMatchTheArchive()
    {
        if (engine != TestEngine::Sqlite)
            QSKIP("checked once");
        // Capture 1 is the column name and capture 3 the width. Columns are recognised by their
        // indentation, and those of other types do not match. VARCHAR(50) gives 50, while TEXT,
        // which leaves capture 3 empty, and MAX are stored as -1 for no width.
        static const QRegularExpression column(QStringLiteral("^\\s+(\\w+) (N?VARCHAR\\((\\d+|MAX)\\)|TEXT)"),
                                               QRegularExpression::MultilineOption);
        for (const QString &file :
             {QStringLiteral("sqlite.sql"), QStringLiteral("postgresql.sql"), QStringLiteral("sqlserver.sql")}) {
            const QString schema = readSchema(file);
            const qsizetype start = schema.indexOf(QLatin1String("CREATE TABLE ZAXMessages"));
            QVERIFY(start >= 0);
            // The text is cut at the first ");" after the table's start, so that columns of the
            // tables below it do not mix in.
            const QString table = schema.mid(start, schema.indexOf(QLatin1String(");"), start) - start);
            std::map<QString, qsizetype> widths;
            for (auto it = column.globalMatch(table); it.hasNext();) {
                const auto m = it.next();
                widths[m.captured(1)] =
                    m.captured(3).isEmpty() || m.captured(3) == QLatin1String("MAX") ? -1 : m.captured(3).toLongLong();
            }
            // The one extra column is Message, which is not in kColumns. The count also catches a
            // text column added to the DDL but not to the archive. It must come before the loop,
            // because widths[] there adds an entry of 0 for a name it does not find.
            QCOMPARE(widths.size(), MessageArchive::kColumns.size() + 1);
            for (const ArchiveColumn &c : MessageArchive::kColumns)
                QVERIFY2(widths[QLatin1String(c.name)] == c.width, qPrintable(file + QLatin1Char(' ') + c.name));
            QCOMPARE(widths[QStringLiteral("Message")], -1);
        }
    }

    void scriptSplitting_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        // The expected lists fix the splitter's rules: a semicolon ends a statement only outside
        // text, comments and quoted names, comments are dropped, blanks around a statement are
        // trimmed, a last statement needs no semicolon, and a final semicolon leaves no empty
        // statement behind.
        QTest::newRow("two") << "A;\nB;" << QStringList{"A", "B"};
        QTest::newRow("semicolon in text") << "INSERT 'a;b';C" << QStringList{"INSERT 'a;b'", "C"};
        QTest::newRow("comment") << "-- x; y\nA; /* ; */ B" << QStringList{"A", "B"};
        QTest::newRow("quoted name") << "SELECT \"a;b\", [c;d]; E" << QStringList{"SELECT \"a;b\", [c;d]", "E"};
        QTest::newRow("dash in text") << "INSERT '--';" << QStringList{"INSERT '--'"};
    }
    void scriptSplitting()
    {
        if (engine != TestEngine::Sqlite)
            QSKIP("engine free");
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(splitSqlScript(script), statements);
    }
};

// The test class is declared in a .cpp file, so the moc output that holds its meta-object is
// included here, after the class.
ZAX_DB_TEST_MAIN(TestDbSchema)
#include "tst_dbschema.moc"
