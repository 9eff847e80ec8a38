#include "database/SqlAccess.h"

#include "platform/Checked.h"
#include "platform/ZaxError.h"

#include <QAtomicInt>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace zax {

namespace {

QString errorText(const QSqlError &error)
{
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Unknown database error");
    return text;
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

RowSet::RowSet(QStringList columns, QList<QList<QVariant>> rows, const SqlDialect *dialect)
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
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    throw ZaxError(QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                                  "ordinal. (%1)")
                       .arg(column));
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

SqlConnection::SqlConnection(const SqlDialect &dialect) : dialect_(dialect), name_(nextConnectionName())
{}

SqlConnection::~SqlConnection()
{
    if (QSqlDatabase::contains(name_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
}

void SqlConnection::fail(const QString &description)
{
    lastError_ = description;
    throw ZaxError(description);
}

void SqlConnection::open(const QString &dataSource, const QString &initialCatalog)
{
    if (!QSqlDatabase::isDriverAvailable(dialect_.driver()))
        fail(QStringLiteral("Database driver %1 is not available").arg(dialect_.driver()));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::contains(name_) ? QSqlDatabase::database(name_, false)
                                                        : QSqlDatabase::addDatabase(dialect_.driver(), name_);
        db.setDatabaseName(dialect_.databaseName(dataSource, initialCatalog));
        db.setHostName(dialect_.hostName(dataSource));
        db.setConnectOptions(dialect_.connectOptions());
        if (db.open()) {
            lastError_.clear();
            return;
        }
        error = errorText(db.lastError());
    }
    fail(error);
}

bool SqlConnection::isOpen() const
{
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

void SqlConnection::close()
{
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::database(name_, false).close();
}

QSqlQuery SqlConnection::run(const QString &statement, const SqlParams &params, bool forwardOnly)
{
    if (observer_)
        observer_(statement, params);
    if (!isOpen())
        fail(QStringLiteral("Operation is not allowed when the object is closed."));
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.setForwardOnly(forwardOnly);
    if (!q.prepare(dialect_.statement(statement)))
        fail(errorText(q.lastError()));
    for (const QVariant &p : params) {
        // QtSql binds a null QString as NULL; an empty text is a value, only a null
        // QVariant is NULL.
        if (!p.isNull() && p.metaType() == QMetaType::fromType<QString>() && p.toString().isNull())
            q.addBindValue(QStringLiteral(""));
        else
            q.addBindValue(p);
    }
    if (!q.exec())
        fail(errorText(q.lastError()));
    return q;
}

RowSet SqlConnection::query(const QString &statement, const SqlParams &params)
{
    QSqlQuery q = run(statement, params, true);
    const QSqlRecord rec = q.record();
    QStringList columns;
    for (int i = 0; i < rec.count(); ++i)
        columns.append(rec.fieldName(i));
    QList<QList<QVariant>> rows;
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row.append(q.value(i));
        rows.append(std::move(row));
    }
    if (q.lastError().isValid())
        fail(errorText(q.lastError()));
    return RowSet(std::move(columns), std::move(rows), &dialect_);
}

int SqlConnection::execute(const QString &statement, const SqlParams &params)
{
    return run(statement, params, false).numRowsAffected();
}

void SqlConnection::executeRaw(const QString &statement)
{
    if (!isOpen())
        fail(QStringLiteral("Operation is not allowed when the object is closed."));
    QSqlQuery q(QSqlDatabase::database(name_, false));
    if (!q.exec(statement))
        fail(errorText(q.lastError()));
}

} // namespace zax
