/*
 * Keeps one SQL connection usable for the routines that pass their statements to run(). run() asks
 * DatabaseReady(), calls the body and turns a trapped exception into an outcome. Failures travel
 * through currentError_: the code that catches one stores its description there, and
 * ReportDBError() takes it, logs it, closes the connection and reopens it or starts the probe.
 * Because a report can replace the connection object, no reference to it may be kept across one.
 */
#include "database/SystemDatabase.h"

#include "log/SystemLog.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"
#include "platform/ZaxError.h"

namespace zax {

namespace {

const QString kDatabaseGroup = QStringLiteral("Database");
const QString kWindowsReports = QStringLiteral("Windows reports: ");
constexpr qint64 kReportQuietMs = 10000;

} // namespace

SystemDatabase::SystemDatabase(const SettingsFile &settings, const Clock &clock, SystemLog &log, DatabaseView *view)
    : settings_(settings), clock_(clock), log_(log), view_(view)
{}

SystemDatabase::~SystemDatabase()
{
    probe_.stop();
}

void SystemDatabase::log(const QString &text)
{
    log_.AddToSystemLog(-1, QString(), text);
}

QString SystemDatabase::GetDatabaseSetting(const QString &name, const QString &fallback) const
{
    const QString value = settings_.GetRegString(kDatabaseGroup, name);
    return value.isEmpty() ? fallback : value;
}

const SqlDialect &SystemDatabase::dialect() const
{
    return conn_ ? conn_->dialect() : SqlDialect::sqlite();
}

ProbeTarget SystemDatabase::currentTarget() const
{
    ProbeTarget t;
    t.driver = GetDatabaseSetting(QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
    // An unknown driver name stays in the target, with SQLite's default data source beside it;
    // OpenSystemDatabase() then refuses the name.
    const SqlDialect *dialect = SqlDialect::forDriver(t.driver);
    const SqlDialect &d = dialect ? *dialect : SqlDialect::sqlite();
    t.dataSource = GetDatabaseSetting(QStringLiteral("DataSource"), d.defaultDataSource());
    t.catalog = GetDatabaseSetting(QStringLiteral("InitialCatalog"), QStringLiteral("ZAXVELL"));
    return t;
}

void SystemDatabase::probeInBackground()
{
    probe_.start(currentTarget());
}

bool SystemDatabase::DatabaseReady()
{
    if (conn_ && conn_->isOpen())
        return true;
    if (!opened_)
        return OpenSystemDatabase();
    if (probe_.takeConnected())
        return OpenSystemDatabase();
    probeInBackground();
    const QString failure = probe_.takeFailure();
    if (!failure.isEmpty()) {
        // Stored before the report, which would otherwise have no description to log.
        currentError_ = failure;
        ReportDBError(QStringLiteral("Fatal Error has occured opening database.\r") + failure);
    }
    return false;
}

bool SystemDatabase::isOpen() const
{
    return conn_ && conn_->isOpen();
}

bool SystemDatabase::OpenSystemDatabase()
{
    // Set before the attempt, so that after a failed first open DatabaseReady() turns to the probe
    // instead of connecting on the calling thread again.
    opened_ = true;
    conn_.reset();
    const ProbeTarget target = currentTarget();
    const QString &driver = target.driver;
    const SqlDialect *dialect = SqlDialect::forDriver(driver);
    const SqlDialect &d = dialect ? *dialect : SqlDialect::sqlite();
    const QString &dataSource = target.dataSource;
    const QString &catalog = target.catalog;
    if (view_) {
        view_->showDataSource(dataSource);
        view_->showInitialCatalog(catalog);
    }
    try {
        if (!dialect)
            throw ZaxError(QStringLiteral("Unknown database driver \"%1\" (QSQLITE, QPSQL or QODBC)").arg(driver));
        // An unknown driver never gets here, which leaves conn_ null rather than closed.
        conn_ = std::make_unique<SqlConnection>(d);
        conn_->setObserver(observer_);
        conn_->open(dataSource, catalog);
    } catch (const ZaxError &e) {
        currentError_ = e.description();
        ReportDBError(QStringLiteral("Fatal Error has occured opening database.\r") + e.description());
        return false;
    }
    log(QStringLiteral(" OSD: SQL Database Connected"));
    checkServerClock();
    return true;
}

void SystemDatabase::checkServerClock()
{
    try {
        const RowSet rs = conn_->query(QStringLiteral("SELECT {now} AS ServerNow"));
        const QDateTime server = rs.dateTime(QStringLiteral("ServerNow"));
        // Positive when the server is ahead: 12:01:30 there against 12:00:00 here gives 90 and a
        // warning, while exactly 60 passes. An invalid time on either side gives 0 and no warning.
        const qint64 apart = clock_.now().secsTo(server);
        if (qAbs(apart) <= kClockToleranceSeconds)
            return;
        log(QStringLiteral(" OSD: WARNING the database server's clock is %1 s %2 the switch's: the times it stamps "
                           "(Watchdog, Activity, LastBackUp, logtime) are off by as much")
                .arg(qAbs(apart))
                .arg(apart > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind")));
    } catch (const ZaxError &) {
        // Only a warning: a server that cannot tell its time is reported by the next routine.
    }
}

void SystemDatabase::CloseSystemDatabase()
{
    if (!conn_ || !conn_->isOpen())
        return;
    try {
        // Counted while still open: after the close, CountDbHit() would find the database not
        // ready and could start the probe or reopen.
        CountDbHit();
        conn_->close();
        log(QStringLiteral(" OSD: ODBC Database closed"));
    } catch (const ZaxError &e) {
        currentError_ = e.description();
        // When ReportDBError() itself asked for this close, its time stamp is fresh, so the nested
        // report only adds to the text and the recursion ends.
        ReportDBError(QStringLiteral("Fatal Error has occured closing database.\r") + e.description());
    }
}

void SystemDatabase::ReportDBError(const QString &text)
{
    // Taken out first, since the close and reopen below can set a new current error.
    const QString description = currentError_;
    currentError_.clear();
    const QDateTime now = clock_.now();
    if (!lastErrorTime_.isValid() || lastErrorTime_.msecsTo(now) > kReportQuietMs) {
        // Stamped before the reconnect, so that a failing reconnect, which reports here
        // again, falls inside the quiet spell.
        lastErrorTime_ = now;
        // A text equal to the whole accumulated one is not logged again, yet the reconnect below
        // still happens. After "A" alone a second "A" is skipped; once "B" has made it "AB", "A"
        // is logged again.
        if (errorTextFull_ || text != errorText_) {
            if (!errorTextFull_)
                errorText_ += text;
            log(text + kWindowsReports + description);
        }
        // A server that has just answered (with an error) is reopened at once; one that was
        // lost, or could not be opened, is waited for in the background.
        const bool answering = conn_ && conn_->isOpen() && !conn_->lastFailureLostConnection();
        // answering had to be read before this close, after which isOpen() is false.
        CloseSystemDatabase();
        if (answering)
            OpenSystemDatabase();
        else
            probeInBackground();
    } else if (!errorTextFull_) {
        errorText_ += QLatin1Char('\r') + text + kWindowsReports + description;
    }
    if (errorText_.size() > kMaxErrorText) {
        // Several reports are in it by now, so no single text can equal it any more.
        errorTextFull_ = true;
        errorText_.clear();
    }
}

void SystemDatabase::CountDbHit()
{
    try {
        if (!DatabaseReady())
            return;
        hits_ = nextDatabaseHits(hits_);
        if (view_)
            view_->showDatabaseHits(hits_);
    } catch (...) {
        // The hit count is only a display.
    }
}

bool SystemDatabase::isNoDevice(const QString &device)
{
    // Trimmed for the test only, and compared case-sensitively: " xxx " is no device, "XXX" is
    // one.
    const QString id = device.trimmed();
    return id.isEmpty() || id == QLatin1String("xxx");
}

RoutineOutcome SystemDatabase::runForDevice(const QString &device, const RoutineShape &shape,
                                            const std::function<void(SqlConnection &)> &body)
{
    if (isNoDevice(device))
        return RoutineOutcome::NoDevice;
    return run(shape, body);
}

RoutineOutcome SystemDatabase::run(const RoutineShape &shape, const std::function<void(SqlConnection &)> &body)
{
    if (!DatabaseReady()) {
        if (!shape.notReadyLog.isEmpty())
            log(shape.notReadyLog);
        return RoutineOutcome::NotReady;
    }
    // Without the trap an exception from the body goes straight to the caller, and a Hit::After
    // count is skipped.
    if (!shape.trapErrors) {
        if (shape.hit == RoutineShape::Hit::Before)
            CountDbHit();
        body(*conn_);
        if (shape.hit == RoutineShape::Hit::After)
            CountDbHit();
        return RoutineOutcome::Done;
    }
    // Traps ZaxError and std::exception; another thrown type passes through run(), so a body has
    // to catch its own.
    try {
        if (shape.hit == RoutineShape::Hit::Before)
            CountDbHit();
        // CountDbHit may have reopened the connection; the body gets the current one.
        if (!conn_)
            throw ZaxError(QStringLiteral("Operation is not allowed when the object is closed."));
        body(*conn_);
        if (shape.hit == RoutineShape::Hit::After)
            CountDbHit();
        return RoutineOutcome::Done;
    } catch (const ZaxError &e) {
        currentError_ = e.description();
    } catch (const std::exception &e) {
        currentError_ = QString::fromLocal8Bit(e.what());
    }
    // Reported once the body is over, because the report may replace the connection. The body is
    // not run again even when the reconnect succeeds. A silent routine drops the description so
    // that no later report shows it.
    if (shape.reportErrors)
        ReportDBError(shape.errorTextWithDescription ? shape.errorText + currentError_ : shape.errorText);
    else
        currentError_.clear();
    return RoutineOutcome::Failed;
}

// O'Neil becomes O''Neil; the enclosing apostrophes are left to the caller.
QString QuoteSQLText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        out += c;
        if (c == QLatin1Char('\''))
            out += c;
    }
    return out;
}

} // namespace zax
