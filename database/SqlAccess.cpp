#include "database/SqlAccess.h"

#include "platform/Checked.h"
#include "platform/ZaxError.h"

#include <QAtomicInt>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>

#include <libpq-fe.h>

namespace zax {

namespace {

QString errorText(const QSqlError &error)
{
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Unknown database error");
    return text;
}

// The descriptor of the socket to the server of an open connection; -1 for none (SQLite) or
// for a driver that does not give it.
int serverSocket(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    // Named by its struct tag or by its typedef, depending on the build of the driver.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return -1;
    const PGconn *conn = *static_cast<PGconn *const *>(handle.constData());
    return conn ? PQsocket(conn) : -1;
}

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("zax-db-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

ZaxError nullError()
{
    return ZaxError(QStringLiteral("Invalid use of Null"));
}

double numberOf(const QVariant &value)
{
    bool ok = false;
    double d = 0;
    if (value.metaType() == QMetaType::fromType<QString>() || value.metaType() == QMetaType::fromType<QByteArray>()) {
        d = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    } else {
        d = value.toDouble(&ok);
    }
    if (!ok)
        throw ZaxError::typeMismatch();
    return d;
}

// A whole number of a 16- or 32-bit field: NULL, no number or out of range throw.
template <typename T> T wholeNumber(const QVariant &value)
{
    if (value.isNull())
        throw nullError();
    const double d = numberOf(value);
    const auto n = sizeof(T) == 2 ? std::optional<std::int64_t>(checked::toInt16(d))
                                  : std::optional<std::int64_t>(checked::toInt32(d));
    if (!n)
        throw ZaxError::overflow();
    return static_cast<T>(*n);
}

} // namespace

qsizetype RowSetColumns::indexOf(const QString &column) const
{
    if (const auto it = resolved_.constFind(column); it != resolved_.constEnd())
        return *it;
    qsizetype found = names_.indexOf(column);
    for (qsizetype i = 0; found < 0 && i < names_.size(); ++i)
        if (names_[i].compare(column, Qt::CaseInsensitive) == 0)
            found = i;
    if (found < 0)
        throw ZaxError(QStringLiteral("Item cannot be found in the collection corresponding to the requested name "
                                      "or ordinal. (%1)")
                           .arg(column));
    resolved_.insert(column, found);
    return found;
}

RowSet::RowSet(QStringList columns, QList<QList<QVariant>> rows, const SqlDialect *dialect)
    : RowSet(std::make_shared<const RowSetColumns>(std::move(columns)), std::move(rows), dialect)
{}

RowSet::RowSet(std::shared_ptr<const RowSetColumns> columns, QList<QList<QVariant>> rows, const SqlDialect *dialect)
    : columns_(std::move(columns)), rows_(std::move(rows)), dialect_(dialect)
{}

void RowSet::moveNext()
{
    if (atEnd())
        throw ZaxError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    ++current_;
}

qsizetype RowSet::indexOf(const QString &column) const
{
    if (!columns_)
        throw ZaxError(QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                                      "ordinal. (%1)")
                           .arg(column));
    return columns_->indexOf(column);
}

QVariant RowSet::field(const QString &column) const
{
    const qsizetype i = indexOf(column);
    if (atEnd())
        throw ZaxError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    return rows_[current_][i];
}

QString RowSet::text(const QString &column) const
{
    const QVariant v = field(column);
    if (v.isNull())
        throw nullError();
    return v.toString();
}

QString RowSet::textOrEmpty(const QString &column) const
{
    const QVariant v = field(column);
    return v.isNull() ? QString() : v.toString();
}

std::int16_t RowSet::int16(const QString &column) const
{
    return wholeNumber<std::int16_t>(field(column));
}

std::int32_t RowSet::int32(const QString &column) const
{
    return wholeNumber<std::int32_t>(field(column));
}

QDateTime RowSet::dateTime(const QString &column) const
{
    const QVariant v = field(column);
    if (v.isNull())
        throw nullError();
    const auto dt = dialect_ ? dialect_->readDateTime(v) : std::optional<QDateTime>();
    if (!dt)
        throw ZaxError::typeMismatch();
    return *dt;
}

bool RowSet::flag(const QString &column) const
{
    const QVariant v = field(column);
    if (v.isNull())
        return false;
    if (v.metaType() == QMetaType::fromType<bool>())
        return v.toBool();
    return v.toString().trimmed() == QLatin1String("1");
}

// A call that waits for the server: one exchange under the connection's deadline. When the
// deadline has passed, the socket is shut down and the connection is closed as the call ends.
class SqlConnection::ServerExchange {
public:
    explicit ServerExchange(SqlConnection &c) : c_(c), exchange_(c.deadline_) {}
    ~ServerExchange()
    {
        if (exchange_.end())
            c_.close();
    }
    ServerExchange(const ServerExchange &) = delete;
    ServerExchange &operator=(const ServerExchange &) = delete;

private:
    SqlConnection &c_;
    StatementDeadline::Exchange exchange_;
};

SqlConnection::SqlConnection(const SqlDialect &dialect) : dialect_(dialect), name_(nextConnectionName())
{}

SqlConnection::~SqlConnection()
{
    close();
    if (handle_.isValid()) {
        handle_ = QSqlDatabase(); // no handle may outlive the removal
        QSqlDatabase::removeDatabase(name_);
    }
}

QString SqlConnection::deadlineDescription()
{
    return QStringLiteral("The database server did not answer within %1 s: the connection is given up")
        .arg(SqlDialect::kStatementTimeoutSeconds);
}

void SqlConnection::fail(const QString &description, bool lostConnection)
{
    lastError_ = description;
    lastLost_ = lostConnection;
    throw ZaxError(description);
}

void SqlConnection::failStatement(const QSqlError &error)
{
    // The driver's text says only that the socket went away.
    if (deadline_.passed())
        fail(deadlineDescription(), true);
    const QString code = error.nativeErrorCode();
    bool lost = !isOpen();
    switch (dialect_.engine()) {
    case SqlEngine::Sqlite: {
        // The primary result code of an extended one: busy, locked, disk i/o, cannot open the
        // file. (QSQLITE labels every failed step a connection error, so its type says nothing.)
        const int primary = code.toInt() & 0xff;
        lost = lost || primary == 5 || primary == 6 || primary == 10 || primary == 14;
        break;
    }
    case SqlEngine::PostgreSql:
    case SqlEngine::SqlServer:
        // SQLSTATE: connection exceptions, the server shutting down, a statement cut off by
        // its time-out (HYT00 is ODBC's)
        lost = lost || error.type() == QSqlError::ConnectionError || code.startsWith(QLatin1String("08")) ||
               code.startsWith(QLatin1String("57P")) || code == QLatin1String("57014") ||
               code == QLatin1String("HYT00");
        break;
    }
    fail(errorText(error), lost);
}

void SqlConnection::open(const QString &dataSource, const QString &initialCatalog)
{
    if (!QSqlDatabase::isDriverAvailable(dialect_.driver()))
        fail(QStringLiteral("Database driver %1 is not available").arg(dialect_.driver()));
    close();
    if (!handle_.isValid())
        handle_ = QSqlDatabase::addDatabase(dialect_.driver(), name_);
    QSqlDatabase &db = handle_;
    db.setDatabaseName(dialect_.databaseName(dataSource, initialCatalog));
    db.setHostName(dialect_.hostName(dataSource));
    db.setConnectOptions(dialect_.connectOptions());
    // The connect itself is bounded by the connect time-out.
    if (!db.open())
        fail(errorText(db.lastError()), true);
    const QString error = startSession(db);
    if (!error.isEmpty()) {
        close();
        fail(error, true);
    }
    lastError_.clear();
}

QString SqlConnection::startSession(QSqlDatabase &db)
{
    if (dialect_.engine() == SqlEngine::PostgreSql && !deadline_.watch(serverSocket(db)))
        return QStringLiteral("The connection's socket cannot be watched for its statement time-out");
    StatementDeadline::Exchange exchange(deadline_);
    QString error;
    for (const QString &setup : dialect_.sessionSetup()) {
        QSqlQuery q(db);
        if (!q.exec(setup)) {
            error = errorText(q.lastError());
            break;
        }
    }
    if (error.isEmpty() && dialect_.engine() == SqlEngine::PostgreSql)
        error = setSessionTimeZone(db);
    if (exchange.end())
        error = deadlineDescription();
    return error;
}

QString SqlConnection::setSessionTimeZone(QSqlDatabase &db)
{
    // The server's "now" (LOCALTIMESTAMP) is in the session's zone: the switch's own, so
    // that the stamps the server sets compare with the switch's clock. A zone the server
    // does not know by name is given as the switch's present offset.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT set_config('TimeZone', ?, false)"));
    q.addBindValue(QString::fromUtf8(zone.id()));
    if (!zone.id().isEmpty() && q.exec())
        return {};
    const int offsetMinutes = zone.offsetFromUtc(QDateTime::currentDateTime()) / 60;
    const QString offset = QStringLiteral("%1%2:%3")
                               .arg(offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                               .arg(qAbs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
                               .arg(qAbs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'));
    QSqlQuery fixed(db);
    if (fixed.exec(QStringLiteral("SET TIME ZONE INTERVAL '%1' HOUR TO MINUTE").arg(offset)))
        return {};
    return errorText(fixed.lastError());
}

bool SqlConnection::isOpen() const
{
    return handle_.isValid() && handle_.isOpen();
}

void SqlConnection::forgetPrepared()
{
    prepared_.clear();
}

void SqlConnection::close()
{
    {
        // Freeing the prepared statements and saying goodbye talk to the server too.
        const StatementDeadline::Exchange exchange(deadline_);
        forgetPrepared();
        if (handle_.isValid())
            handle_.close();
    }
    deadline_.release();
}

SqlConnection::Prepared &SqlConnection::run(const QString &statement, const SqlParams &params, bool forwardOnly)
{
    lastLost_ = false;
    if (observer_)
        observer_(statement, params);
    if (!isOpen())
        fail(QStringLiteral("Operation is not allowed when the object is closed."), true);
    const QString key = (forwardOnly ? QLatin1Char('F') : QLatin1Char('S')) + statement;
    auto it = prepared_.find(key);
    if (it == prepared_.end()) {
        QSqlQuery q(handle_);
        q.setForwardOnly(forwardOnly);
        if (!q.prepare(dialect_.statement(statement)))
            failStatement(q.lastError());
        it = prepared_.try_emplace(key, Prepared{std::move(q), nullptr}).first;
    }
    QSqlQuery &q = it->second.query;
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &p = params.at(i);
        // QtSql binds a null QString as NULL; an empty text is a value, only a null
        // QVariant is NULL.
        if (!p.isNull() && p.metaType() == QMetaType::fromType<QString>())
            q.bindValue(i, p.toString().isNull() ? QStringLiteral("") : dialect_.bindText(p.toString()));
        else
            q.bindValue(i, p);
    }
    if (!q.exec()) {
        const QSqlError error = q.lastError();
        prepared_.erase(it); // prepared again next time, in case the failure spoilt it
        failStatement(error);
    }
    return it->second;
}

RowSet SqlConnection::query(const QString &statement, const SqlParams &params)
{
    const ServerExchange exchange(*this);
    Prepared &prepared = run(statement, params, true);
    QSqlQuery &q = prepared.query;
    if (!prepared.columns) {
        const QSqlRecord rec = q.record();
        QStringList names;
        for (int i = 0; i < rec.count(); ++i)
            names.append(rec.fieldName(i));
        prepared.columns = std::make_shared<const RowSetColumns>(std::move(names));
    }
    const qsizetype width = prepared.columns->names().size();
    QList<QList<QVariant>> rows;
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(width);
        for (int i = 0; i < width; ++i)
            row.append(q.value(i));
        rows.append(std::move(row));
    }
    const QSqlError error = q.lastError();
    // Releases the statement's cursor (and SQLite's read lock) until its next run.
    q.finish();
    if (error.isValid())
        failStatement(error);
    return RowSet(prepared.columns, std::move(rows), &dialect_);
}

int SqlConnection::execute(const QString &statement, const SqlParams &params)
{
    const ServerExchange exchange(*this);
    QSqlQuery &q = run(statement, params, false).query;
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

void SqlConnection::executeRaw(const QString &statement)
{
    if (!isOpen())
        fail(QStringLiteral("Operation is not allowed when the object is closed."), true);
    const ServerExchange exchange(*this);
    QSqlQuery q(handle_);
    if (!q.exec(statement))
        failStatement(q.lastError());
}

} // namespace zax
