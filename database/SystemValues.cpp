/*
 * Reads and writes the switch's rows in the system tables: message numbers, hub link settings, the
 * module's device and the client row that marks a device as taken. The methods hand a lambda to
 * SystemDatabase::run() or runForDevice(), which traps and reports failures, and then turn the
 * outcome into a default, a status or "xxx". An early return from a lambda still ends as Done, so
 * a missing row is told by a variable kept outside it. LoadWhoAmI() claims a client row by setting
 * State to "1", UpdateWatchdog() stamps it, and SetUserIdInactive() gives it back.
 */
#include "database/SystemValues.h"

#include "database/SystemDatabase.h"
#include "platform/Checked.h"
#include "platform/Clock.h"
#include "platform/OleDate.h"
#include "platform/Prompt.h"
#include "platform/ZaxError.h"

#include <algorithm>

namespace zax {

namespace {

const QString kMessIdRow = QStringLiteral("MessIdSystem");
// SystemDatabase::isNoDevice() recognises this text, so a refused identity also keeps
// runForDevice() from running a statement.
const QString kNoDevice = QStringLiteral("xxx");

// Why a claim was not taken: the row changed between our read and our write.
struct ClaimLost {};

} // namespace

SystemValues::SystemValues(SystemDatabase &db, const Clock &clock, Prompt &prompt, QString appTitle)
    : db_(db), clock_(clock), prompt_(prompt), appTitle_(std::move(appTitle))
{}

// Numbering for when GetSystemMessID() gets nothing from the database. It counts in this object
// alone: 5 gives 6, and INT32_MAX gives 1.
std::int32_t SystemValues::nextLocalMessId()
{
    // The local range lies far below the overflow; wrap to 1 rather than overflow.
    localMessId_ = localMessId_ >= INT32_MAX ? 1 : localMessId_ + 1;
    return localMessId_;
}

// Answers the raised number of the MessIdSystem row, or a local one when the database is not
// ready, the row is missing, the stored text is no number, or every attempt loses. The caller is
// not told which kind it got.
std::int32_t SystemValues::GetSystemMessID()
{
    std::optional<std::int32_t> id;
    const RoutineOutcome outcome = db_.run(
        RoutineShape(QStringLiteral("GSMI: Unable to access connection to database for next message id."),
                     QStringLiteral("GSMI: Unable to access database for next message id.")),
        [&](SqlConnection &sql) {
            // Compare and swap: the write only takes while the row still holds what we
            // read, so two programs never hand out the same identifier.
            for (int attempt = 0; attempt < kMessIdAttempts && !id; ++attempt) {
                // Read afresh in each round. With "41" stored, the update to "42" asks for "41";
                // if another program has raised it meanwhile, no row matches, and the next round
                // reads "42" and tries "43".
                const RowSet rs = sql.query(
                    QStringLiteral("SELECT Value, Description FROM ZAXSystem WHERE Description = ?"), {kMessIdRow});
                if (rs.atEnd())
                    return;
                const QString stored = rs.text(QStringLiteral("Value"));
                // Added in 64 bits, so that 2147483647 is caught by the check below instead of
                // overflowing; the throw ends the routine as Failed and a local number is used.
                const std::int64_t raised = std::int64_t(checked::int32OrThrow(stored)) + 1;
                if (raised > INT32_MAX)
                    throw ZaxError::overflow();
                const auto next = static_cast<std::int32_t>(raised);
                if (sql.execute(QStringLiteral("UPDATE ZAXSystem SET Value = ? WHERE Description = ? AND Value = ?"),
                                {QString::number(next), kMessIdRow, stored}) == 1)
                    id = next;
            }
            if (!id)
                db_.log(QStringLiteral("GSMI: Message id kept changing under us; local message id used."));
        });
    // Done alone is not enough: a missing row and lost attempts also end as Done, with id empty.
    if (outcome == RoutineOutcome::Done && id)
        return *id;
    return nextLocalMessId();
}

// The fixed numbers keep the cases apart: 6000000 for no row, 7000000 when the database is not
// ready, 8000000 when the query or the conversion fails. Unlike GetSystemMessID(), this raises and
// writes nothing.
std::int32_t SystemValues::GetDefaultMessageId()
{
    std::int32_t answer = 6000000;
    const RoutineOutcome outcome =
        db_.run(RoutineShape(QStringLiteral("GDMI: Unable to access connection to database for next message id."),
                             QStringLiteral("GDMI: Unable to access database for next message id.")),
                [&](SqlConnection &sql) {
                    const RowSet rs =
                        sql.query(QStringLiteral("SELECT Value, Description FROM ZAXSystem WHERE Description = ?"),
                                  {QStringLiteral("DefMessIdSystem")});
                    if (!rs.atEnd())
                        answer = checked::int32OrThrow(rs.text(QStringLiteral("Value")));
                });
    if (outcome == RoutineOutcome::NotReady)
        return 7000000;
    if (outcome == RoutineOutcome::Failed)
        return 8000000;
    return answer;
}

// Both values get their defaults first, so they are defined whatever the outcome. A bad port
// throws before the address is read, and a failure at the address leaves the new port in place
// with status Failed. One row of the two is enough for Found.
GatewayStatus SystemValues::GetSystemSettings(HubLinkValues &values)
{
    values.RemotePort = 6000;
    values.RemoteAddress.clear();
    bool found = false;
    const RoutineOutcome outcome =
        db_.run(RoutineShape(QStringLiteral(" GSS: Unable to access connection to database for next message id."),
                             QStringLiteral(" GSS: Unable to access database for next message id.")),
                [&](SqlConnection &sql) {
                    const QString statement =
                        QStringLiteral("SELECT Value, Description FROM ZAXSystem WHERE Description = ?");
                    const RowSet port = sql.query(statement, {QStringLiteral("Remote Port")});
                    if (!port.atEnd()) {
                        values.RemotePort = checked::int32OrThrow(port.text(QStringLiteral("Value")));
                        found = true;
                    }
                    const RowSet address = sql.query(statement, {QStringLiteral("Remote Address")});
                    if (!address.atEnd()) {
                        values.RemoteAddress = address.text(QStringLiteral("Value"));
                        found = true;
                    }
                });
    if (outcome == RoutineOutcome::Done)
        return found ? GatewayStatus::Found : GatewayStatus::NotFound;
    return outcome == RoutineOutcome::NotReady ? GatewayStatus::NotReady : GatewayStatus::Failed;
}

// An empty answer means that the query worked and no module has this title. A blank Group, an
// unreachable database and a failure all give "xxx".
QString SystemValues::IdentifyThisModule(const QString &title)
{
    QString answer;
    const RoutineOutcome outcome =
        db_.run(RoutineShape(QStringLiteral(" ITM: Unable to access connection to database for module description.")),
                [&](SqlConnection &sql) {
                    const RowSet rs =
                        sql.query(QStringLiteral("SELECT [Group], Title FROM ZAXModule WHERE Title = ?"), {title});
                    if (rs.atEnd()) {
                        db_.log(QStringLiteral(" ITM: Unable to find Module Title.") + title);
                        return;
                    }
                    answer = rs.textOrEmpty(QStringLiteral("Group"));
                    if (answer.trimmed().isEmpty()) {
                        // A row that names no device must not let the switch run as "nobody".
                        db_.log(QStringLiteral(" ITM: Module has no device identifier in Group.") + title);
                        answer = kNoDevice;
                    }
                });
    // Not reachable or failed: refuse rather than answer "no row".
    return outcome == RoutineOutcome::Done ? answer : kNoDevice;
}

void SystemValues::showNotEnabled()
{
    prompt_.inform(appTitle_, QStringLiteral("FATAL ERROR ! \rClient is not enabled in the ZAXClient table"));
}

// The ending picks the way: "A**" asks for a free device beginning with A, other texts name one
// device exactly. A pattern holds at least its two asterisks, so claimPattern() can read its first
// character.
QString SystemValues::LoadWhoAmI(const QString &ownDeviceId)
{
    if (SystemDatabase::isNoDevice(ownDeviceId)) {
        db_.log(QStringLiteral("LWAI: No device identity for this switch: ") + ownDeviceId);
        return kNoDevice;
    }
    return ownDeviceId.endsWith(QLatin1String("**")) ? claimPattern(ownDeviceId) : claimPlain(ownDeviceId);
}

// Claims a row: State 1 and the watchdog stamped, written only while the row still holds
// the State we read, so that two switches never claim the same row.
static void claimRow(SqlConnection &sql, const Clock &clock, const QString &device, const QString &stateRead)
{
    // Two switches may both have read "0"; the first update sets "1", and the second then matches
    // no row, gets a count of 0 and throws. The time comes from the switch's clock, whereas
    // UpdateWatchdog() uses the server's.
    const int changed =
        sql.execute(QStringLiteral("UPDATE ZAXClient SET State = ?, Watchdog = ? WHERE Device = ? AND State = ?"),
                    {flagText(true), sql.dialect().bindDateTime(clock.now()), device, stateRead});
    if (changed != 1)
        throw ClaimLost{};
}

// Takes the row at once when it is free; otherwise the operator decides whether to take it over.
// The answer stays "xxx" on each path that does not get through claimRow().
QString SystemValues::claimPlain(const QString &ownDeviceId)
{
    QString answer = kNoDevice;
    const RoutineOutcome outcome = db_.run(
        RoutineShape(QStringLiteral(" LTV: Unable to access connection to determine WhoAmI."), {},
                     RoutineShape::Hit::None),
        [&](SqlConnection &sql) {
            // ClaimLost is caught inside the body because run() does not trap it; it would
            // otherwise leave claimPlain() altogether.
            try {
                const RowSet free = sql.query(
                    QStringLiteral("SELECT Device, State FROM ZAXClient WHERE Enable = ? AND State = ? AND Device = ?"),
                    {flagText(true), flagText(false), ownDeviceId});
                if (!free.atEnd()) {
                    const QString device = free.text(QStringLiteral("Device"));
                    claimRow(sql, clock_, device, free.text(QStringLiteral("State")));
                    db_.log(QStringLiteral("LWAI: Found inactive user id ") + device);
                    answer = device;
                    return;
                }
                // No free row: the client is active, not enabled or unknown. Dropping the State
                // condition singles out the active one.
                const RowSet enabled =
                    sql.query(QStringLiteral("SELECT Device, State FROM ZAXClient WHERE Enable = ? AND Device = ?"),
                              {flagText(true), ownDeviceId});
                const Prompt::Answer reply = prompt_.askYesNo(
                    appTitle_,
                    QStringLiteral("WARNING: Make sure there is no other client running if you select yes !! ") +
                        QLatin1Char('\r') + QStringLiteral("  Do you wish to overide the Client ") + ownDeviceId +
                        QStringLiteral(" system state"));
                // The question has been asked by now in either case, but without an enabled row
                // the reply is not used.
                if (enabled.atEnd()) {
                    showNotEnabled();
                    return;
                }
                const QString device = enabled.text(QStringLiteral("Device"));
                if (reply != Prompt::Answer::Yes) {
                    db_.log(QStringLiteral("LWAI: WARNING: user id already running ") + device);
                    return;
                }
                // Compares the State read before the question, so a row whose State changed while
                // the question was open is not taken.
                claimRow(sql, clock_, device, enabled.textOrEmpty(QStringLiteral("State")));
                db_.log(QStringLiteral("LWAI: Found inactive user id ") + device);
                answer = device;
            } catch (const ClaimLost &) {
                db_.log(QStringLiteral("LWAI: WARNING: user id already running ") + ownDeviceId);
            }
        });
    return outcome == RoutineOutcome::Done ? answer : kNoDevice;
}

// Walks the free, enabled devices in order and keeps the first one it can claim. Only the first
// character is compared, so "A**" and "AB**" walk the same devices. When none matches or each
// claim is lost, the answer is "xxx" without a message to the operator.
QString SystemValues::claimPattern(const QString &pattern)
{
    QString answer = kNoDevice;
    const RoutineOutcome outcome = db_.run(
        RoutineShape(QStringLiteral(" LTV: Unable to access connection to determine WhoAmI.")),
        [&](SqlConnection &sql) {
            RowSet rs = sql.query(
                QStringLiteral("SELECT Device, State FROM ZAXClient WHERE Enable = ? AND State = ? ORDER BY Device"),
                {flagText(true), flagText(false)});
            if (rs.atEnd()) {
                showNotEnabled();
                return;
            }
            // Ordered here, case-sensitively, so that every engine's collation gives the same walk.
            QStringList devices;
            for (; !rs.atEnd(); rs.moveNext())
                devices.append(rs.text(QStringLiteral("Device")));
            // Compares character codes, not numbers or letters of the alphabet: "A10" comes before
            // "A2", and "B" before "a".
            std::sort(devices.begin(), devices.end(),
                      [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseSensitive) < 0; });
            for (const QString &device : devices) {
                if (device.isEmpty() || device.at(0) != pattern.at(0))
                    continue;
                try {
                    // The query asked for State "0", so that is the State to compare, without
                    // keeping it for each row.
                    claimRow(sql, clock_, device, flagText(false));
                } catch (const ClaimLost &) {
                    continue; // another switch took it first: try the next free row
                }
                db_.log(QStringLiteral("LWAI: Found inactive user id ") + device);
                answer = device;
                return;
            }
        });
    return outcome == RoutineOutcome::Done ? answer : kNoDevice;
}

// Sets State back to "0", which lets claimPlain() and claimPattern() find the row again as long as
// Enable is set.
void SystemValues::SetUserIdInactive()
{
    db_.run(RoutineShape(QStringLiteral(" SUII: Unable to access connection to disable user."),
                         QStringLiteral("SUII: Unable to access database for next message id.")),
            [&](SqlConnection &sql) {
                sql.execute(QStringLiteral("UPDATE ZAXClient SET State = ?, Available = ? WHERE Device = ?"),
                            {flagText(false), flagText(false), db_.ownDeviceId().trimmed()});
            });
}

// True only when a row was stamped; no device, an unknown device, a database that is not ready and
// a failure all give false.
bool SystemValues::UpdateWatchdog(const QString &device)
{
    bool changed = false;
    db_.runForDevice(
        device,
        RoutineShape(QStringLiteral(" UW: Unable to set watchdog"), QStringLiteral(" UW: Unable to set watchdog")),
        [&](SqlConnection &sql) {
            changed =
                sql.execute(QStringLiteral("UPDATE ZAXClient SET Watchdog = {now} WHERE Device = ?"), {device}) > 0;
        });
    return changed;
}

// The row count is not looked at, so the caller does not learn whether the device had a row.
void SystemValues::UpdateLastBackUp(const QString &device)
{
    db_.runForDevice(device,
                     RoutineShape(QStringLiteral("ULBU: Unable to update last backup date. "),
                                  QStringLiteral("ULBU: Unable to update last backup date.")),
                     [&](SqlConnection &sql) {
                         sql.execute(QStringLiteral("UPDATE ZAXClient SET LastBackUp = {now} WHERE Device = ?"),
                                     {device});
                     });
}

// No row and no device leave the status BackupRec starts with. A row gives Found, which turns into
// Failed below when a column could not be read; the columns that could be read stay filled in.
BackupRec SystemValues::LoadLastBackUp(const QString &device)
{
    BackupRec rec;
    const QString errorText = QStringLiteral("LLBU: Unable to load last backup date.");
    bool columnFailed = false;
    const RoutineOutcome outcome =
        db_.runForDevice(device, RoutineShape(errorText, errorText), [&](SqlConnection &sql) {
            const RowSet rs = sql.query(
                QStringLiteral("SELECT LastBackUp, BackUpPeriod, WPeriod FROM ZAXClient WHERE Device = ?"), {device});
            if (rs.atEnd())
                return;
            rec.status = GatewayStatus::Found;
            // Each column on its own: a NULL reads as zero (the zero date) and a bad value
            // loses only its own field.
            const auto readColumn = [&](const QString &column, auto &&read) {
                // The exception stops here and not in run(), so the lambda goes on to the next
                // column: if BackUpPeriod cannot be read, LastBackUp and WPeriod still load. With
                // several bad columns the last description is the one reported.
                try {
                    if (!rs.isNull(column))
                        read();
                } catch (const ZaxError &e) {
                    columnFailed = true;
                    db_.setCurrentError(e.description());
                }
            };
            readColumn(QStringLiteral("LastBackUp"),
                       [&] { rec.LastBackUp = oledate::fromDateTime(rs.dateTime(QStringLiteral("LastBackUp"))); });
            readColumn(QStringLiteral("BackUpPeriod"),
                       [&] { rec.BackUpPeriod = rs.int16(QStringLiteral("BackUpPeriod")); });
            readColumn(QStringLiteral("WPeriod"), [&] { rec.WPeriod = rs.int16(QStringLiteral("WPeriod")); });
        });
    // Reported here, since run() saw no exception from the columns. It has to wait until run() is
    // over: ReportDBError() may close and replace the connection the lambda works on.
    if (columnFailed) {
        db_.ReportDBError(errorText);
        rec.status = GatewayStatus::Failed;
    }
    if (outcome == RoutineOutcome::NotReady)
        rec.status = GatewayStatus::NotReady;
    else if (outcome == RoutineOutcome::Failed)
        rec.status = GatewayStatus::Failed;
    return rec;
}

// Only NotReady fills in defaults; NotFound leaves the caller's values as they were. The columns
// are assigned one after another, so a failure at HubMaxBuffer leaves HubAttempts and HubWait
// already changed, with status Failed.
GatewayStatus SystemValues::LoadTCPVariables(HubLinkValues &values)
{
    bool found = false;
    const QString own = db_.ownDeviceId();
    const RoutineOutcome outcome =
        db_.run(RoutineShape(QStringLiteral(" LTV: Unable to access connection to database for TCP variables.")),
                [&](SqlConnection &sql) {
                    const RowSet rs =
                        sql.query(QStringLiteral("SELECT HubAttempts, HubWait, HubMaxBuffer, RemoteBuffer, "
                                                 "CCWatchdog FROM ZAXTCPClient WHERE Device = ?"),
                                  {own});
                    if (rs.atEnd()) {
                        db_.log(QStringLiteral(" LTV: Unable to find TCP Module Title.") + own);
                        return;
                    }
                    found = true;
                    db_.log(QStringLiteral(" LTV: Found User id TCP Vars ") + own);
                    values.HubAttempts = rs.int16(QStringLiteral("HubAttempts"));
                    values.HubWait = rs.int16(QStringLiteral("HubWait"));
                    values.HubMaxBuffer = rs.int16(QStringLiteral("HubMaxBuffer"));
                    values.RemoteBuffer = rs.int16(QStringLiteral("RemoteBuffer"));
                    // The column counts seconds: a stored 300 gives the same span as the default
                    // below.
                    values.CCWatchdog = rs.int32(QStringLiteral("CCWatchdog")) * oledate::kOneSecond;
                });
    switch (outcome) {
    case RoutineOutcome::NotReady:
        values.HubAttempts = 10;
        values.HubWait = 10;
        values.HubMaxBuffer = 100;
        values.RemoteBuffer = 250;
        values.CCWatchdog = 300 * oledate::kOneSecond;
        return GatewayStatus::NotReady;
    case RoutineOutcome::Failed:
        return GatewayStatus::Failed;
    // This is Done: run() itself never answers NoDevice, which comes from runForDevice().
    default:
        return found ? GatewayStatus::Found : GatewayStatus::NotFound;
    }
}

} // namespace zax
