#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace zax {

enum class SqlEngine { Sqlite, PostgreSql, SqlServer };

// What differs between the database engines the switch runs on. Statements are written
// once in a portable form: names that need quoting in brackets ("[Group]", "[log data]")
// and the server's clock as "{now}"; `statement` turns that form into the engine's own.
class SqlDialect {
public:
    static const SqlDialect &sqlite();
    static const SqlDialect &postgresql();
    static const SqlDialect &sqlserver();
    // The dialect of a Qt driver name (QSQLITE, QPSQL, QODBC); nullptr for any other.
    static const SqlDialect *forDriver(const QString &driver);

    SqlEngine engine() const { return engine_; }
    QString driver() const { return driver_; }
    // Base name of the engine's DDL file under database/schema/ ("sqlite", ...).
    QString schemaName() const { return schemaName_; }
    // The server's current local time, as an SQL expression. PostgreSQL's is in the
    // session's zone, which every connection sets to the switch's; SQL Server's GETDATE()
    // is the server machine's local time, which only the server's own setting can change
    // (the gateway warns at connect when it is more than a minute from the switch's clock).
    QString serverNow() const { return serverNow_; }
    QString quoteName(const QString &name) const { return quoteOpen_ + name + quoteClose_; }
    // The portable statement in this engine's form.
    QString statement(const QString &portable) const;

    // The value a date-time is bound as: SQLite keeps it as sortable text, the servers
    // take it as a date-time of the switch's wall clock.
    QVariant bindDateTime(const QDateTime &value) const;
    // A text as the engine can hold it: PostgreSQL holds no character 0 in a text (its
    // driver cut the statement there, and the server refused it), so it is left out there.
    QString bindText(const QString &value) const;
    // Reads a date-time column: NULL (or an unreadable value) gives nothing.
    std::optional<QDateTime> readDateTime(const QVariant &value) const;

    // Qt connect options: application name, connect and statement time-outs, and for
    // PostgreSQL over TCP the keepalives and the user time-out.
    QString connectOptions() const { return connectOptions_; }
    // Statements run on every new connection, in the engine's own form.
    QStringList sessionSetup() const;
    // What QSqlDatabase::setDatabaseName takes for this engine.
    QString databaseName(const QString &dataSource, const QString &initialCatalog) const;
    // What QSqlDatabase::setHostName takes (empty where the engine has no host).
    QString hostName(const QString &dataSource) const;
    // The data source used when the settings name none.
    QString defaultDataSource() const;

    // Short, so that a server that does not answer is given up soon: a connect attempt, and
    // a statement (PostgreSQL's statement_timeout, the ODBC connection's request time-out,
    // SQLite's wait for a busy file).
    static constexpr int kConnectTimeoutSeconds = 3;
    static constexpr int kStatementTimeoutSeconds = 10;

private:
    SqlDialect(SqlEngine engine, QString driver, QString schemaName, QString serverNow, QString quoteOpen,
               QString quoteClose, QString connectOptions);

    SqlEngine engine_;
    QString driver_;
    QString schemaName_;
    QString serverNow_;
    QString quoteOpen_;
    QString quoteClose_;
    QString connectOptions_;
};

} // namespace zax
