#include "database/SqlDialect.h"

#include <QUrl>

namespace zax {

namespace {

const QString kAppName = QStringLiteral("ZAX-SWITCH");
const QString kSqliteFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

} // namespace

SqlDialect::SqlDialect(SqlEngine engine, QString driver, QString schemaName, QString serverNow, QString quoteOpen,
                       QString quoteClose, QString connectOptions)
    : engine_(engine), driver_(std::move(driver)), schemaName_(std::move(schemaName)), serverNow_(std::move(serverNow)),
      quoteOpen_(std::move(quoteOpen)), quoteClose_(std::move(quoteClose)), connectOptions_(std::move(connectOptions))
{}

const SqlDialect &SqlDialect::sqlite()
{
    // The embedded engine's "server" is this machine; the busy time-out bounds a statement
    // that waits for a second program holding the file.
    // The file is opened read-write without being created: a mistyped path must fail,
    // not start the switch on an empty database.
    static const SqlDialect d(
        SqlEngine::Sqlite, QStringLiteral("QSQLITE"), QStringLiteral("sqlite"),
        QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')"), QStringLiteral("\""), QStringLiteral("\""),
        QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI").arg(kStatementTimeoutSeconds * 1000));
    return d;
}

const SqlDialect &SqlDialect::postgresql()
{
    // No user name: libpq logs in as the operating system's user (peer or Kerberos).
    // Over TCP (libpq ignores them on a Unix socket) keepalive probes find a server that has
    // gone from an idle connection, and the user time-out drops a connection whose sent
    // bytes the server has not taken within the statement time-out.
    static const SqlDialect d(SqlEngine::PostgreSql, QStringLiteral("QPSQL"), QStringLiteral("postgresql"),
                              QStringLiteral("LOCALTIMESTAMP(3)"), QStringLiteral("\""), QStringLiteral("\""),
                              QStringLiteral("connect_timeout=%1;application_name=%2;keepalives=1;keepalives_idle=%3;"
                                             "keepalives_interval=%4;keepalives_count=3;tcp_user_timeout=%5")
                                  .arg(kConnectTimeoutSeconds)
                                  .arg(kAppName)
                                  .arg(kStatementTimeoutSeconds)
                                  .arg(kConnectTimeoutSeconds)
                                  .arg(kStatementTimeoutSeconds * 1000));
    return d;
}

const SqlDialect &SqlDialect::sqlserver()
{
    static const SqlDialect d(SqlEngine::SqlServer, QStringLiteral("QODBC"), QStringLiteral("sqlserver"),
                              QStringLiteral("GETDATE()"), QStringLiteral("["), QStringLiteral("]"),
                              QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                                  .arg(kConnectTimeoutSeconds)
                                  .arg(kStatementTimeoutSeconds));
    return d;
}

QStringList SqlDialect::sessionSetup() const
{
    if (engine_ == SqlEngine::PostgreSql)
        return {QStringLiteral("SET statement_timeout = %1").arg(kStatementTimeoutSeconds * 1000)};
    if (engine_ != SqlEngine::Sqlite)
        return {};
    // A write-ahead journal without a disk flush at every commit: a committed row survives a
    // crash of the program (it is in the journal file), only a power cut can take the last
    // ones back, as it takes the input queue, which lives in memory. Each archive row of a
    // routing pass would otherwise wait for the disk.
    // The page cache has a fixed bound of 1 MiB, whatever the size of the database: the
    // archive and the database log only grow, every page they add stays cached until the
    // cache is full, and so the bound is what the switch's memory grows by as they fill. The
    // small tables every pass reads stay in it; a user lookup in a large user table reads its
    // last two pages from the system's file cache, a few microseconds.
    return {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
            QStringLiteral("PRAGMA cache_size=-1024")};
}

const SqlDialect *SqlDialect::forDriver(const QString &driver)
{
    for (const SqlDialect *d : {&sqlite(), &postgresql(), &sqlserver()})
        if (d->driver_.compare(driver.trimmed(), Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

QString SqlDialect::statement(const QString &portable) const
{
    QString out;
    out.reserve(portable.size() + 16);
    bool inLiteral = false;
    for (qsizetype i = 0; i < portable.size(); ++i) {
        const QChar c = portable[i];
        if (c == QLatin1Char('\''))
            inLiteral = !inLiteral;
        if (!inLiteral && c == QLatin1Char('[')) {
            out += quoteOpen_;
        } else if (!inLiteral && c == QLatin1Char(']')) {
            out += quoteClose_;
        } else if (!inLiteral && QStringView(portable).mid(i, 5) == QLatin1String("{now}")) {
            out += serverNow_;
            i += 4;
        } else {
            out += c;
        }
    }
    return out;
}

QString SqlDialect::bindText(const QString &value) const
{
    if (engine_ != SqlEngine::PostgreSql || !value.contains(QChar::Null))
        return value;
    return QString(value).remove(QChar::Null);
}

QVariant SqlDialect::bindDateTime(const QDateTime &value) const
{
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    switch (engine_) {
    case SqlEngine::Sqlite:
        return value.toString(kSqliteFormat);
    case SqlEngine::PostgreSql:
        // Bound as text into a timestamp column: the server takes the wall-clock value as
        // it stands, with no time-zone conversion on the way.
        return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case SqlEngine::SqlServer:
        break;
    }
    return QDateTime(value.date(), value.time());
}

std::optional<QDateTime> SqlDialect::readDateTime(const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        // Timestamps carry no zone: keep the stored wall-clock fields whatever zone the
        // driver labelled them with.
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        return QDateTime(dt.date(), dt.time());
    }
    const QString text = value.toString().trimmed();
    for (const QString &f :
         {kSqliteFormat, QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
          QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime dt = QDateTime::fromString(text, f);
        if (dt.isValid())
            return dt;
    }
    // Fractions of other lengths ("...:30.5", "...:30.123456").
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        QDateTime dt = QDateTime::fromString(text.left(dot), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid()) {
            const QString frac = (text.mid(dot + 1) + QStringLiteral("000")).left(3);
            bool ok = false;
            const int ms = frac.toInt(&ok);
            if (ok)
                return dt.addMSecs(ms);
        }
    }
    return std::nullopt;
}

QString SqlDialect::databaseName(const QString &dataSource, const QString &initialCatalog) const
{
    switch (engine_) {
    case SqlEngine::Sqlite:
        return QStringLiteral("file:%1?mode=rw")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(dataSource, QByteArrayLiteral("/"))));
    case SqlEngine::PostgreSql:
        return initialCatalog;
    case SqlEngine::SqlServer:
        break;
    }
    // Integrated (Kerberos) login: no user name or password in the connection text.
    return QStringLiteral("DRIVER={FreeTDS};SERVER=%1;DATABASE=%2;Trusted_Connection=Yes;APP=%3")
        .arg(dataSource, initialCatalog, kAppName);
}

QString SqlDialect::hostName(const QString &dataSource) const
{
    return engine_ == SqlEngine::PostgreSql ? dataSource : QString();
}

QString SqlDialect::defaultDataSource() const
{
    switch (engine_) {
    case SqlEngine::Sqlite:
        return QStringLiteral("/var/lib/zax/zaxvell.db");
    case SqlEngine::PostgreSql:
        return QStringLiteral("/var/run/postgresql");
    case SqlEngine::SqlServer:
        break;
    }
    return QStringLiteral("localhost");
}

} // namespace zax
