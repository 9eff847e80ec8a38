#pragma once

#include "database/SqlDialect.h"
#include "database/StatementDeadline.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace zax {

// Values bound to a statement's "?" markers, in order. A null QVariant binds NULL; a QString
// (null or not) binds a text.
using SqlParams = QList<QVariant>;

// The columns a statement answers, and where each name a reader asks for is among them:
// the name as written first, else without case (PostgreSQL answers folded names). Each name
// is looked for once per statement, not at every cell; every row set of the statement
// shares it.
class RowSetColumns {
public:
    explicit RowSetColumns(QStringList names) : names_(std::move(names)) {}
    const QStringList &names() const { return names_; }
    // The position of `column`; a name the statement does not answer throws ZaxError.
    qsizetype indexOf(const QString &column) const;

private:
    QStringList names_;
    mutable QHash<QString, qsizetype> resolved_;
};

// The rows of one query, fetched in full when the query ran, read in the order the
// statement gives. Positioned on the first row. Reading at the end, or a column the
// statement did not select, throws ZaxError.
class RowSet {
public:
    RowSet() = default;
    RowSet(QStringList columns, QList<QList<QVariant>> rows, const SqlDialect *dialect);
    RowSet(std::shared_ptr<const RowSetColumns> columns, QList<QList<QVariant>> rows, const SqlDialect *dialect);

    int rowCount() const { return int(rows_.size()); }
    bool atEnd() const { return current_ >= rows_.size(); }
    void moveNext();
    // The value of a column of the current row; a null QVariant for NULL.
    QVariant field(const QString &column) const;
    bool isNull(const QString &column) const { return field(column).isNull(); }

    // Typed reads. A NULL throws ZaxError("Invalid use of Null"), a value that does not
    // fit or convert throws as the checked conversions do.
    QString text(const QString &column) const;
    // NULL reads as an empty text.
    QString textOrEmpty(const QString &column) const;
    std::int16_t int16(const QString &column) const;
    std::int32_t int32(const QString &column) const;
    QDateTime dateTime(const QString &column) const;
    // A flag: '1' or 1 (any blanks around it) is set; NULL, '0', 0 or anything else is not.
    bool flag(const QString &column) const;

private:
    qsizetype indexOf(const QString &column) const;

    std::shared_ptr<const RowSetColumns> columns_;
    QList<QList<QVariant>> rows_;
    const SqlDialect *dialect_ = nullptr;
    qsizetype current_ = 0;
};

// Sees every statement a connection runs, in its portable form (tests check the other
// engines' forms with it).
using StatementObserver = std::function<void(const QString &portable, const SqlParams &params)>;

// One connection to the database over QtSql. Every failure throws ZaxError with the
// driver's description and leaves it as lastError(). Not copyable; closing (or
// destroying) releases the Qt connection.
//
// A connection to a database server keeps no caller waiting longer than the statement
// time-out for an answer, whether the server is busy or silent: each call that waits for the
// server is one exchange under a StatementDeadline, and a connection whose deadline has passed
// is closed once the call has ended (the call fails as a lost connection, unless the answer
// came just in time).
class SqlConnection {
public:
    explicit SqlConnection(const SqlDialect &dialect);
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    const SqlDialect &dialect() const { return dialect_; }

    // Opens with the operating system's own login (no user name or password).
    void open(const QString &dataSource, const QString &initialCatalog);
    bool isOpen() const;
    void close();

    // Runs a query (portable form) and answers its rows, all fetched.
    RowSet query(const QString &statement, const SqlParams &params = {});
    // Runs a statement that answers no rows; answers the number of rows it affected.
    int execute(const QString &statement, const SqlParams &params = {});
    // Runs a statement as it stands, in the engine's own form, with nothing bound (DDL).
    void executeRaw(const QString &statement);

    QString lastError() const { return lastError_; }
    // The last failure came from losing the server (the connection dropped, the server shut
    // down, busy or out of time) rather than from the statement or its values.
    bool lastFailureLostConnection() const { return lastLost_; }
    void setObserver(StatementObserver observer) { observer_ = std::move(observer); }

    // What a call that outlived its deadline fails with.
    static QString deadlineDescription();

private:
    class ServerExchange;
    [[noreturn]] void fail(const QString &description, bool lostConnection = false);
    // A failed statement: its description, and whether the server was lost.
    [[noreturn]] void failStatement(const QSqlError &error);
    struct Prepared {
        QSqlQuery query;
        std::shared_ptr<const RowSetColumns> columns; // of a query, read at its first run
    };
    Prepared &run(const QString &statement, const SqlParams &params, bool forwardOnly);
    // Watches the new connection's socket and runs the session setup; the failure's text, or
    // empty.
    QString startSession(QSqlDatabase &db);
    // Puts a PostgreSQL session in the switch's time zone; the failure's text, or empty.
    QString setSessionTimeZone(QSqlDatabase &db);
    // Drops every prepared statement (before the connection closes or opens anew).
    void forgetPrepared();

    const SqlDialect &dialect_;
    QString name_;
    QSqlDatabase handle_; // the Qt connection named name_, once opened
    // Statements prepared on this connection, by portable text and forward-only flag: the
    // routing lookups run the same few statements many times a pass.
    std::unordered_map<QString, Prepared> prepared_;
    QString lastError_;
    bool lastLost_ = false;
    StatementObserver observer_;
    StatementDeadline deadline_{std::chrono::seconds(SqlDialect::kStatementTimeoutSeconds)};
};

} // namespace zax
