/*
 * Keeps the changing columns of ZAXClient (availability, watchdog and activity times, current
 * network) in step with the watchdog grid. The small routines each write one fact for a device,
 * while UpdateClientAvailability reads the enabled devices, redraws their rows, expires the
 * overdue ones and passes on warnings. SQL runs in lambdas under db_, whose outcome decides what
 * is returned or counted. The write counter covers availability, network and watchdog changes but
 * not activity stamps.
 */
#include "database/ClientState.h"

#include "database/SystemDatabase.h"
#include "platform/Clock.h"
#include "platform/OleDate.h"

namespace zax {

ClientState::ClientState(SystemDatabase &db, const Clock &clock, RegionalFormats formats, WatchdogGrid &grid,
                         WatchdogWarnings &warnings, PortUseCounts &portUse)
    : db_(db), clock_(clock), formats_(std::move(formats)), grid_(grid), warnings_(warnings), portUse_(portUse)
{}

void ClientState::SetClientAvailability(const QString &device, int available)
{
    const QString failure = QStringLiteral(" SCA: Unable to set client availability for ") + device;
    const RoutineShape shape = RoutineShape(failure, failure);
    db_.runForDevice(device, shape, [&](SqlConnection &c) {
        // Counted before the statement runs, because one that fails may still have written.
        ++clientTableWrites_;
        c.execute(QStringLiteral("UPDATE ZAXClient SET Watchdog = {now}, Available = ? WHERE Device = ?"),
                  {QString::number(available), device});
        // Logging and the reset of the class's use counts come after the update, so they follow a
        // statement that went through. Values other than 1 are logged as unavailable and leave the
        // counts alone.
        if (available == 1) {
            db_.log(QStringLiteral(" SCA: Client ") + device + QStringLiteral(" Ready"));
            portUse_.ResetClassPortUse(device);
        } else {
            db_.log(QStringLiteral(" SCA: Client ") + device + QStringLiteral(" Unavailable "));
        }
    });
}

bool ClientState::UpdateCurrentNetwork(const QString &device, const QString &network)
{
    const RoutineShape shape = RoutineShape(QStringLiteral(" UCN: Unable to update current network in Client table."));
    bool changed = true; // until the statement says otherwise
    // The IS NULL test is needed because in SQL a comparison with NULL is never true, so a port
    // without a network would otherwise never get one.
    const RoutineOutcome outcome = db_.run(shape, [&](SqlConnection &c) {
        // A port keeps its network while it serves several messages for it: a row that
        // already holds the value is not written again (a commit per allocation otherwise).
        changed = c.execute(QStringLiteral("UPDATE ZAXClient SET CurrentNet = ? WHERE Device = ? AND "
                                           "(CurrentNet IS NULL OR CurrentNet <> ?)"),
                            {network, device.trimmed(), network}) != 0;
    });
    // A failure counts as a possible write, a database that is not ready does not. If a port
    // already on network A is given A again, no row changes, the counter stays put and the result
    // is still true.
    if (outcome == RoutineOutcome::Failed || (outcome == RoutineOutcome::Done && changed))
        ++clientTableWrites_;
    return outcome == RoutineOutcome::Done;
}

void ClientState::ClearCurrentNetwork()
{
    const RoutineShape shape = RoutineShape(QStringLiteral(" CCN: Unable to clear current network in Client table."));
    db_.run(shape, [&](SqlConnection &c) {
        // The statement has no WHERE clause, so it touches every client row, and it is counted
        // without looking at how many changed.
        ++clientTableWrites_;
        c.execute(QStringLiteral("UPDATE ZAXClient SET CurrentNet = ?"), {QString()});
    });
}

void ClientState::UpdateActivity(const QString &device)
{
    const RoutineShape shape = RoutineShape(QStringLiteral(" UA: Unable to update activity table. "),
                                            QStringLiteral(" UA: Unable to set activity "));
    db_.runForDevice(device, shape, [&](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE ZAXClient SET Activity = {now} WHERE Device = ?"), {device});
        // Removes the light red that UpdateClientAvailability leaves on an expired activity time.
        // It comes after the update, so the cell follows the table.
        SetWatchdogGridCell(device, WatchdogGrid::Activity, gridcolour::kWhite);
    });
}

void ClientState::SetWatchdogGridCell(const QString &device, int col, GridColour colour)
{
    // Starts at 1 to pass over the headings. A device that is not in the grid changes nothing.
    for (int row = 1; row < grid_.rowCount(); ++row) {
        if (grid_.text(row, WatchdogGrid::Device) == device) {
            grid_.setCurrentCell(row, col);
            grid_.setBackColour(row, col, colour);
            return;
        }
    }
}

ClientAvailabilityGateway::Availability ClientState::CheckClientAvailability(const QString &device)
{
    if (SystemDatabase::isNoDevice(device))
        return Availability::NotAvailable;
    bool found = false;
    const RoutineShape shape = RoutineShape(QStringLiteral(" CCA: Unable to access connection to set user."),
                                            QStringLiteral(" CCA: Unable to access database for client availability"));
    const RoutineOutcome outcome = db_.run(shape, [&](SqlConnection &c) {
        const QString set = flagText(true);
        // All three flags must be set: an enabled, available device whose State is off is
        // NotAvailable, and so is one without a row.
        found = c.query(QStringLiteral("SELECT Device FROM ZAXClient WHERE Enable = ? AND Available = ? AND State = ? "
                                       "AND Device = ?"),
                        {set, set, set, device})
                    .rowCount() > 0;
    });
    // Kept apart from NotAvailable, so the caller can tell a database that gave no answer from a
    // device that is out of service.
    if (outcome != RoutineOutcome::Done)
        return Availability::Unknown;
    return found ? Availability::Available : Availability::NotAvailable;
}

void ClientState::UpdateClientAvailability(bool report)
{
    const QString failure = QStringLiteral(" UCA: Unable to update client availability");
    const RoutineShape shape =
        RoutineShape(failure, QStringLiteral(" UCA: Unable to access database for client availability"));
    const RoutineOutcome outcome = db_.run(shape, [&](SqlConnection &c) {
        // Latest watchdog first, NULL last, ties by device: times 10:01, NULL and 10:05 are listed
        // as 10:05, 10:01, NULL. The CASE settles the place of NULL, which databases sort
        // differently.
        RowSet rs =
            c.query(QStringLiteral("SELECT Device, Enable, State, Available, Watchdog, WPeriod, Activity, APeriod "
                                   "FROM ZAXClient WHERE Enable = ? "
                                   "ORDER BY CASE WHEN Watchdog IS NULL THEN 1 ELSE 0 END, Watchdog DESC, Device"),
                    {flagText(true)});
        // One more than the devices, for the headings: three devices give four rows and fill rows
        // 1 to 3.
        grid_.setRowCount(rs.rowCount() + 1);
        // Read once, so every row is judged against the same moment.
        const QDateTime now = clock_.now();
        // A column's text as shown, NULL as empty; date-times in the general date form.
        const auto shown = [&](const QString &column) { return rs.textOrEmpty(column).trimmed(); };
        const auto shownDate = [&](const QString &column) {
            return rs.isNull(column) ? QString()
                                     : oledate::generalDateText(oledate::fromDateTime(rs.dateTime(column)), formats_);
        };
        // Colours a flag cell and warns when the flag is off. A NULL flag gives no warning and
        // leaves the colour as it was; just the text is emptied.
        const auto flagCell = [&](int row, int col, const QString &column, GridColour set, GridColour unset,
                                  const QString &device, const QString &reason) {
            if (!rs.isNull(column)) {
                const bool on = rs.flag(column);
                grid_.setBackColour(row, col, on ? set : unset);
                if (!on)
                    warnings_.AddWatchdogWarning(report, QStringLiteral("Warning client ") + device + reason +
                                                             QLatin1Char('\r'));
            }
            grid_.setText(row, col, shown(column));
        };
        // The period's end; nothing when the time or the period is NULL.
        const auto expiry = [&](const QString &time, const QString &period) -> std::optional<QDateTime> {
            if (rs.isNull(time) || rs.isNull(period))
                return std::nullopt;
            // Periods are in seconds: a time of 10:00:00 with a period of 90 ends at 10:01:30.
            return rs.dateTime(time).addSecs(rs.int32(period));
        };
        for (int row = 1; !rs.atEnd(); rs.moveNext(), ++row) {
            const QString device = rs.text(QStringLiteral("Device"));
            grid_.setText(row, WatchdogGrid::Device, device);
            flagCell(row, WatchdogGrid::Available, QStringLiteral("Available"), gridcolour::kGreen, gridcolour::kRed,
                     device, QStringLiteral(" is not available"));
            flagCell(row, WatchdogGrid::State, QStringLiteral("State"), gridcolour::kLightBlue, gridcolour::kLightRed,
                     device, QStringLiteral(" is not running"));

            grid_.setText(row, WatchdogGrid::Watchdog, shownDate(QStringLiteral("Watchdog")));
            if (const auto end = expiry(QStringLiteral("Watchdog"), QStringLiteral("WPeriod"))) {
                // Strictly earlier, so a device is still in time at the very second its period
                // ends.
                if (*end < now) {
                    warnings_.AddWatchdogWarning(report, QStringLiteral("Warning client ") + device +
                                                             QStringLiteral(" watchdog expired\r"));
                    ++clientTableWrites_;
                    // Stamping the time with now starts a new period, so a silent device is
                    // reported once per period and not at each refresh. With a period of 60, one
                    // expired at 10:01:05 is next due after 10:02:05. The row's cells show the
                    // values read before this update.
                    c.execute(QStringLiteral("UPDATE ZAXClient SET Available = ?, Watchdog = ? WHERE Device = ?"),
                              {flagText(false), c.dialect().bindDateTime(now), device});
                    grid_.setBackColour(row, WatchdogGrid::Watchdog, gridcolour::kLightRed);
                } else {
                    grid_.setBackColour(row, WatchdogGrid::Watchdog, gridcolour::kWhite);
                }
            }
            grid_.setText(row, WatchdogGrid::WPeriod, shown(QStringLiteral("WPeriod")));

            grid_.setText(row, WatchdogGrid::Activity, shownDate(QStringLiteral("Activity")));
            // Unlike the watchdog, an expired activity time warns whatever report says, leaves
            // Available alone and is not counted as a client table write. There is no branch for a
            // time still running, since UpdateActivity turns the cell white.
            if (const auto end = expiry(QStringLiteral("Activity"), QStringLiteral("APeriod")); end && *end < now) {
                warnings_.AddWatchdogWarning(true, QStringLiteral("Warning client ") + device +
                                                       QStringLiteral(" activity timer expired\r"));
                c.execute(QStringLiteral("UPDATE ZAXClient SET Activity = ? WHERE Device = ?"),
                          {c.dialect().bindDateTime(now), device});
                grid_.setBackColour(row, WatchdogGrid::Activity, gridcolour::kLightRed);
            }
            grid_.setText(row, WatchdogGrid::APeriod, shown(QStringLiteral("APeriod")));
            // The one column that comes from the port allocator's counts and not from the query.
            grid_.setText(row, WatchdogGrid::MessCount, QString::number(portUse_.PortUseCount(device)));
        }
    });
    // Database trouble is passed on with the flag set even when report is false, as the grid may
    // then be out of date.
    if (outcome == RoutineOutcome::NotReady)
        warnings_.AddWatchdogWarning(true, QStringLiteral("Database error.\rUnable to open SQL7 database"));
    else if (outcome == RoutineOutcome::Failed)
        warnings_.AddWatchdogWarning(true, failure);
}

} // namespace zax
