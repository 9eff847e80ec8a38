#pragma once

#include "database/ReconnectProbe.h"
#include "database/SqlAccess.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace zax {

class Clock;
class SettingsFile;
class SystemLog;

// What the database connection shows in the main window: the two settings in
// txbDataSource and txbInitialCatalog, the hit count in txbDatabaseHits(0).
class DatabaseView {
public:
    virtual ~DatabaseView() = default;
    virtual void showDataSource(const QString &text) = 0;
    virtual void showInitialCatalog(const QString &text) = 0;
    virtual void showDatabaseHits(std::int32_t hits) = 0;
};

// How a gateway routine ended.
enum class RoutineOutcome {
    NoDevice, // the device identifier was empty or "xxx": nothing was done
    NotReady, // the database could not be reached: no statement ran
    Done,     // every statement ran
    Failed,   // a statement or a read failed and was reported
};

// The fixed parts of one gateway routine.
struct RoutineShape {
    enum class Hit { Before, After, None };

    explicit RoutineShape(QString errorText, QString notReadyLog = {}, Hit hit = Hit::Before)
        : errorText(std::move(errorText)), notReadyLog(std::move(notReadyLog)), hit(hit)
    {}
    // A failure ends the routine silently: no report, no reconnect.
    RoutineShape &silent()
    {
        reportErrors = false;
        return *this;
    }
    // A failure is thrown to the caller as ZaxError (routines without an error trap).
    RoutineShape &untrapped()
    {
        trapErrors = false;
        return *this;
    }
    // The failure's description follows errorText in the report.
    RoutineShape &withDescription()
    {
        errorTextWithDescription = true;
        return *this;
    }

    // What ReportDBError gets when the routine fails.
    QString errorText{};
    // true: the error description follows errorText in that report.
    bool errorTextWithDescription = false;
    // Logged when the database is not ready; empty logs nothing.
    QString notReadyLog{};
    Hit hit = Hit::Before;
    bool reportErrors = true;
    bool trapErrors = true;
};

// The switch's one database connection: where its settings come from, opening, testing,
// closing and reopening it, the error reporter (which also reconnects) and the hit counter.
//
// A lost connection is never reopened by waiting for the server on the window thread: a
// probe tries it in the background (ReconnectProbe), DatabaseReady answers False at once
// until the probe has connected, and then reopens the own connection here. Only the first
// open of a run and explicit OpenSystemDatabase calls connect directly.
// Every gateway routine runs through run() / runForDevice(), which give it its one shape:
// device test, DatabaseReady, CountDbHit, the statements, ReportDBError with the routine's
// fixed text on a failure.
class SystemDatabase {
public:
    static constexpr std::int32_t kMaxHits = 1000000000;
    // DBErrorText keeps at most this much; beyond it no report text can equal it.
    static constexpr qsizetype kMaxErrorText = 64 * 1024;
    static constexpr qint64 kClockToleranceSeconds = 60;

    SystemDatabase(const SettingsFile &settings, const Clock &clock, SystemLog &log, DatabaseView *view = nullptr);
    ~SystemDatabase();
    SystemDatabase(const SystemDatabase &) = delete;
    SystemDatabase &operator=(const SystemDatabase &) = delete;

    // True when the connection is open. Otherwise the first time of the run one attempt to
    // open it; later False at once while the background probe has not connected (its
    // failures are reported here), and one attempt to reopen once it has.
    bool DatabaseReady();
    // True while the connection is open; unlike DatabaseReady it never tries to open one.
    bool isOpen() const;
    // A new connection opened with the settings as they are now.
    bool OpenSystemDatabase();
    void CloseSystemDatabase();
    // A value of [Database] in the settings file; `fallback` when missing, empty, or 255
    // characters or longer (the registry reader's rule).
    QString GetDatabaseSetting(const QString &name, const QString &fallback) const;
    // Reports the current failure: logged at most once per 10 s (and then followed by a
    // reconnect); reports in between only accumulate.
    void ReportDBError(const QString &text);
    void CountDbHit();

    // A routine's shape around its statements. `body` runs only when the database is
    // ready; what it has set before a failure stays set.
    RoutineOutcome run(const RoutineShape &shape, const std::function<void(SqlConnection &)> &body);
    // The same, first testing the device identifier.
    RoutineOutcome runForDevice(const QString &device, const RoutineShape &shape,
                                const std::function<void(SqlConnection &)> &body);
    // An identifier that means "no device": empty or "xxx" once blanks are trimmed.
    static bool isNoDevice(const QString &device);

    // The open connection's dialect; SQLite's until a connection is made.
    const SqlDialect &dialect() const;
    // Sets the failure ReportDBError will describe next (for warnings raised by routines).
    void setCurrentError(const QString &description) { currentError_ = description; }

    // This switch's device (OwnDeviceId), set by the start-up once it is known.
    QString ownDeviceId() const { return ownDeviceId_; }
    void setOwnDeviceId(const QString &id) { ownDeviceId_ = id; }

    // A log line about no queue entry.
    void log(const QString &text);

    std::int32_t DatabaseHits() const { return hits_; }
    // The operator's counter reset starts the count again.
    void setDatabaseHits(std::int32_t hits) { hits_ = hits; }
    std::int32_t LastDatabaseHits() const { return lastHits_; }
    void setLastDatabaseHits(std::int32_t hits) { lastHits_ = hits; }
    double LastHitsDisplay() const { return lastHitsDisplay_; }
    void setLastHitsDisplay(double days) { lastHitsDisplay_ = days; }
    QDateTime LastDBErrorTime() const { return lastErrorTime_; }
    QString DBErrorText() const { return errorText_; }

    // The probe's pace (tests shorten it).
    void setReconnectInterval(std::chrono::milliseconds interval) { probe_.setInterval(interval); }

    // Sees every statement from now on, of the open connection and of every later one.
    void setStatementObserver(StatementObserver observer)
    {
        observer_ = std::move(observer);
        if (conn_)
            conn_->setObserver(observer_);
    }

private:
    ProbeTarget currentTarget() const;
    // Warns when the server's "now" and the switch's clock are more than a minute apart.
    void checkServerClock();
    // Starts (or re-aims) the background probe.
    void probeInBackground();

    const SettingsFile &settings_;
    const Clock &clock_;
    SystemLog &log_;
    DatabaseView *view_;
    std::unique_ptr<SqlConnection> conn_; // SystemConn
    std::int32_t hits_ = 0;
    std::int32_t lastHits_ = 0;
    double lastHitsDisplay_ = 0;
    QDateTime lastErrorTime_;
    QString errorText_;
    bool errorTextFull_ = false;
    QString currentError_;
    QString ownDeviceId_;
    StatementObserver observer_;
    bool opened_ = false; // the first open of the run has been tried
    ReconnectProbe probe_;
};

// A text's form inside an SQL string literal: every apostrophe doubled. Values bound to
// statements never go through it.
QString QuoteSQLText(const QString &text);

// The hit count after one more hit: above kMaxHits it starts again at 1.
inline std::int32_t nextDatabaseHits(std::int32_t hits)
{
    return hits > SystemDatabase::kMaxHits ? 1 : hits + 1;
}

// The flag texts statements bind.
inline QString flagText(bool set)
{
    return set ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace zax
