/*
 * Answers the routing's questions about users, networks, port classes, delivery states and groups
 * from the database, and records when a group was last sent. The SQL runs in lambdas handed to
 * db_.run, which fill a record or optional declared outside; the returned outcome then tells an
 * empty answer from a database that could not be asked, where the method passes that on. Group
 * rows and tests compare keys stripped of blanks. The untrapped routines let a failure reach the
 * caller as an exception, while the others end with a usable default. Between calls only the set
 * of port classes already warned about is kept.
 */
#include "database/RoutingLookups.h"

#include "database/SystemDatabase.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"

namespace zax {

namespace {

const QString kDedicated = QStringLiteral("DEDICATED");
// Stands in Ports[0] in place of a device name while Count is 0, so a reader must look at Count
// before taking Ports[0] for a port.
const QString kAllBusy = QStringLiteral("ALLBUSY");

// The group keys are compared without blanks.
QString withoutBlanks(const QString &value)
{
    return QString(value).remove(QLatin1Char(' '));
}

// Keeps a NULL column apart from a text that is merely empty.
std::optional<QString> optionalText(const RowSet &rs, const QString &column)
{
    return rs.isNull(column) ? std::nullopt : std::optional<QString>(rs.text(column));
}

// The first row's class and port type, and every row's device as a port, in row order,
// with the network it serves: `network` when the query selected on it, else its CurrentNet
// column. The list holds kMaxPorts; answers whether rows were left out.
bool offerPorts(PortQueueRec &rec, RowSet &rs, const std::optional<QString> &network)
{
    // Needs `rs` on a row, so the callers test atEnd() first. Both values are read before the loop
    // moves on and stand for the whole list.
    rec.PortType = rs.text(QStringLiteral("PortType"));
    rec.PortClass = rs.text(QStringLiteral("PortClass"));
    int n = 0;
    for (; !rs.atEnd() && n < PortQueueRec::kMaxPorts; rs.moveNext(), ++n) {
        rec.Ports[n] = rs.text(QStringLiteral("Device"));
        // What counts is whether `network` holds a value, not what the value is. The idle query
        // passes QString() and does not select CurrentNet; the dedicated query passes nullopt and
        // does select it.
        rec.PortNetworks[n] = network ? network : optionalText(rs, QStringLiteral("CurrentNet"));
    }
    rec.Count = static_cast<std::int16_t>(n);
    // With kMaxPorts at 102, 103 rows stop the loop at n = 102 with one row unread, which answers
    // true; exactly 102 rows end at atEnd() and answer false.
    return !rs.atEnd();
}

} // namespace

UserNetRec RoutingLookups::GetUserNetwork(const QString &number)
{
    UserNetRec rec;
    rec.PagerID = number;
    const RoutineShape shape = RoutineShape(QStringLiteral(" GUN: Unable to access user database error is "));
    const RoutineOutcome outcome = db_.run(shape, [&](SqlConnection &c) {
        RowSet rs = c.query(QStringLiteral("SELECT PagerID, Network, Priority, Protocol, Ptype, Region FROM ZAXUser "
                                           "WHERE PagerID = ? ORDER BY UserID"),
                            {number});
        // Duplicates are only warned about. The rows are ordered by UserID, so the user with the
        // lowest one is answered below.
        if (rs.rowCount() > 1) {
            // A warning through the error reporter: nothing is current, so its line ends in
            // "Windows reports: ". It may reconnect; the rows are already fetched.
            db_.setCurrentError(QString());
            db_.ReportDBError(QStringLiteral(" GUN: Warning: User ") + number +
                              QStringLiteral(" not unique in database"));
        }
        if (rs.atEnd()) {
            rec.FindResult = UserNetRec::kNoSuchUser;
            return;
        }
        // A user without a network gets a result of its own, distinct from an unknown number, and
        // the remaining fields keep their defaults.
        if (rs.isNull(QStringLiteral("Network"))) {
            rec.FindResult = UserNetRec::kNetworkNull;
            return;
        }
        rec.Network = rs.text(QStringLiteral("Network"));
        rec.Priority = rs.int32(QStringLiteral("Priority"));
        rec.Protocol = rs.text(QStringLiteral("Protocol"));
        rec.PType = rs.text(QStringLiteral("Ptype"));
        rec.Region = rs.text(QStringLiteral("Region"));
        rec.FindResult = UserNetRec::kFound;
    });
    // Decided after the run, so a failure halfway through the reading also replaces whatever the
    // lambda had set. A caller must check FindResult before using the other fields.
    if (outcome == RoutineOutcome::NotReady || outcome == RoutineOutcome::Failed)
        rec.FindResult = UserNetRec::kFindRetryLater;
    return rec;
}

NetworkRec RoutingLookups::GetPortClassFNetwork(const QString &network)
{
    NetworkRec rec;
    rec.Network = network;
    const RoutineShape shape = RoutineShape(QStringLiteral("GPCN: Unable to get class for network"));
    const RoutineOutcome outcome = db_.run(shape, [&](SqlConnection &c) {
        const RowSet rs = c.query(
            QStringLiteral(
                "SELECT Network, PortClass, BackupNetwork, PSTNNumber, PNumberFormat, Password, Settings, Network1, "
                "Network2, Network3, Network4 FROM ZAXNetwork WHERE Network = ?"),
            {network});
        // A missing row is not a failure: the fields stay as constructed and Unreadable ends up
        // false.
        if (rs.atEnd())
            return;
        const auto read = [&](QString &field, const char *column) { field = rs.textOrEmpty(QLatin1String(column)); };
        read(rec.PortClass, "PortClass");
        read(rec.BackupNetwork, "BackupNetwork");
        read(rec.PSTNNumber, "PSTNNumber");
        read(rec.PNumberFormat, "PNumberFormat");
        read(rec.Password, "Password");
        read(rec.Settings, "Settings");
        read(rec.Network1, "Network1");
        read(rec.Network2, "Network2");
        read(rec.Network3, "Network3");
        read(rec.Network4, "Network4");
    });
    // Tells "the network has no row" from "the database could not be asked"; the text fields alone
    // look the same in both cases.
    rec.Unreadable = outcome == RoutineOutcome::NotReady || outcome == RoutineOutcome::Failed;
    return rec;
}

PortClassTimes RoutingLookups::GetPortClassTimes(const QString &portClass)
{
    PortClassTimes times;
    const RoutineShape shape =
        RoutineShape(QStringLiteral("GPCT: Unable to access connection to database to get port class information."));
    // The outcome is dropped here, so zero times can mean a missing row as well as a database that
    // did not answer.
    db_.run(shape, [&](SqlConnection &c) {
        const RowSet rs =
            c.query(QStringLiteral("SELECT Wait4Client, Wait4Port FROM ZAXPortClass WHERE PortClass = ?"), {portClass});
        if (rs.atEnd())
            return;
        times.Wait4Client = rs.int16(QStringLiteral("Wait4Client"));
        times.Wait4Port = rs.int16(QStringLiteral("Wait4Port"));
    });
    return times;
}

MStatusRec RoutingLookups::GetMessageStatus(const QString &status)
{
    MStatusRec rec;
    const RoutineShape shape = RoutineShape(QStringLiteral("GMS: Unable to get message status"));
    db_.run(shape, [&](SqlConnection &c) {
        const RowSet rs = c.query(
            QStringLiteral("SELECT Success, DescriptNo, VCDescription FROM ZAXMStatus WHERE DStatus = ?"), {status});
        if (rs.atEnd())
            return;
        // Each column is tested for NULL on its own, so a half-filled row overrides just the
        // defaults it has values for.
        if (!rs.isNull(QStringLiteral("Success")))
            rec.Success = rs.flag(QStringLiteral("Success"));
        if (!rs.isNull(QStringLiteral("DescriptNo")))
            rec.DescriptNo = rs.int16(QStringLiteral("DescriptNo"));
        if (!rs.isNull(QStringLiteral("VCDescription")))
            rec.VCDescription = rs.text(QStringLiteral("VCDescription"));
    });
    return rec;
}

// Looks for ports in a fixed order and stops at the first query that yields some: first by the
// kind of the class, then the idle ports, and last a check whether ports exist but serve other
// networks. With none of these, Count stays 0 and Ports[0] is not set.
PortQueueRec RoutingLookups::GetPortsQ(const QString &portClass, const QString &network, PortClassKind kind)
{
    PortQueueRec rec;
    bool overLimit = false;
    const RoutineShape shape =
        RoutineShape(QStringLiteral(" GPQ: Unable to access connection to database to get port information."));
    const QString available = flagText(true);
    const RoutineOutcome outcome = db_.run(shape, [&](SqlConnection &c) {
        // One client, the one with the lowest Device, decides the kind for the whole class. For a
        // class without clients MIN gives NULL, the comparison matches no row and the kind becomes
        // NoPorts. A caller that passes a known kind saves this query.
        if (kind == PortClassKind::Unknown) {
            const RowSet cls = c.query(QStringLiteral("SELECT Destination FROM ZAXClient WHERE Device = "
                                                      "(SELECT MIN(Device) FROM ZAXClient WHERE PortClass = ?)"),
                                       {portClass});
            kind = cls.atEnd()                                                    ? PortClassKind::NoPorts
                   : cls.textOrEmpty(QStringLiteral("Destination")) == kDedicated ? PortClassKind::Dedicated
                                                                                  : PortClassKind::Shared;
        }
        // Stored before the port queries, so each of the early returns below carries the kind.
        rec.Kind = kind;
        if (kind == PortClassKind::Dedicated) {
            // A dedicated class offers every available port, whatever network it serves.
            RowSet rs = c.query(QStringLiteral("SELECT Device, PortType, PortClass, CurrentNet FROM ZAXClient "
                                               "WHERE PortClass = ? AND Available = ? ORDER BY Device"),
                                {portClass, available});
            // Without a row the code goes on to the idle and busy queries. Those select a subset
            // of the same available ports, so unless the table changes in between they find
            // nothing either.
            if (!rs.atEnd()) {
                overLimit = offerPorts(rec, rs, std::nullopt);
                return;
            }
        } else if (kind == PortClassKind::Shared) {
            // A shared class offers the first port already serving this network.
            const RowSet rs =
                c.query(QStringLiteral("SELECT Device, PortType, PortClass FROM ZAXClient WHERE PortClass = ? AND "
                                       "Available = ? AND CurrentNet = ? ORDER BY Device"),
                        {portClass, available, network});
            if (!rs.atEnd()) {
                // Just one port is offered even if several serve this network; ordering by Device
                // makes the choice repeatable.
                rec.Ports[0] = rs.text(QStringLiteral("Device"));
                rec.PortNetworks[0] = network;
                rec.PortType = rs.text(QStringLiteral("PortType"));
                rec.PortClass = rs.text(QStringLiteral("PortClass"));
                rec.Count = 1;
                return;
            }
        }
        // Idle ports.
        RowSet idle = c.query(
            QStringLiteral("SELECT Device, PortType, PortClass FROM ZAXClient WHERE PortClass = ? AND Available = ? "
                           "AND CurrentNet = ? ORDER BY Device"),
            {portClass, available, QString()});
        // For a shared class this is reached only when no available port serves the network yet,
        // so a port already on it is preferred to taking up an idle one.
        if (!idle.atEnd()) {
            overLimit = offerPorts(rec, idle, QString());
            return;
        }
        const RowSet busy = c.query(QStringLiteral("SELECT Device FROM ZAXClient WHERE PortClass = ? AND Available = ? "
                                                   "AND CurrentNet <> ? AND CurrentNet <> ?"),
                                    {portClass, available, QString(), network});
        // If the class's only available port serves network B and a shared lookup asks for A, the
        // answer is Count 0 with the marker in Ports[0]. Unavailable ports do not count as busy
        // here: a class that has no others leaves Ports[0] unset.
        if (!busy.atEnd())
            rec.Ports[0] = kAllBusy;
    });
    if (outcome == RoutineOutcome::Failed) {
        // The failure may have come while offerPorts was filling the list. Only Count and the
        // first slot are reset, so later slots may still hold devices and Count is what limits the
        // valid ones.
        rec.Count = 0;
        rec.Ports[0].clear();
        rec.Kind = PortClassKind::Unknown; // the class may not have been read
    }
    rec.Unreadable = outcome == RoutineOutcome::NotReady || outcome == RoutineOutcome::Failed;
    // The set lives as long as this object, so a class is warned about once even if it later drops
    // below the limit and exceeds it again.
    if (overLimit && !classesOverPortLimit_.contains(portClass)) {
        classesOverPortLimit_.insert(portClass);
        db_.log(QStringLiteral(" GPQ: Warning: port class %1 has more than %2 usable ports; the first %2 are offered.")
                    .arg(portClass)
                    .arg(PortQueueRec::kMaxPorts));
    }
    return rec;
}

// Three answers are possible: nullopt when the query did not run, an empty list when no group
// matches, and otherwise the rows by ascending GPSQLID. Blanks are removed from `value` only, so
// "12 34" finds a stored "1234" by way of the key "1234".
std::optional<QList<GroupRow>> RoutingLookups::groupsBy(const QString &column, const QString &value)
{
    std::optional<QList<GroupRow>> rows;
    const RoutineShape shape = RoutineShape(QString(), QString(), RoutineShape::Hit::None).untrapped();
    db_.run(shape, [&](SqlConnection &c) {
        // `column` is one of the two fixed names of the callers below.
        RowSet rs =
            c.query(QStringLiteral("SELECT GPUID, GPUID_Alias, GPSQLID, Region, IsEnabled FROM ZAXGroup WHERE %1 = ? "
                                   "ORDER BY GPSQLID")
                        .arg(column),
                    {withoutBlanks(value)});
        // Created as soon as the query has answered, which is what makes "no such group" an empty
        // list instead of nullopt.
        rows.emplace();
        if (rs.atEnd())
            return;
        for (; !rs.atEnd(); rs.moveNext()) {
            GroupRow row;
            row.GPUID = optionalText(rs, QStringLiteral("GPUID"));
            row.GPUID_Alias = optionalText(rs, QStringLiteral("GPUID_Alias"));
            if (!rs.isNull(QStringLiteral("GPSQLID")))
                row.GPSQLID = rs.int32(QStringLiteral("GPSQLID"));
            row.Region = optionalText(rs, QStringLiteral("Region"));
            if (!rs.isNull(QStringLiteral("IsEnabled")))
                row.IsEnabled = rs.flag(QStringLiteral("IsEnabled"));
            rows->append(row);
        }
    });
    return rows;
}

std::optional<QList<GroupRow>> RoutingLookups::GetGroupByGPUID(const QString &value)
{
    return groupsBy(QStringLiteral("GPUID"), value);
}

std::optional<QList<GroupRow>> RoutingLookups::GetGroupByAlias(const QString &value)
{
    return groupsBy(QStringLiteral("GPUID_Alias"), value);
}

// Writes the send time and, where given, the method and the verified flag; an absent optional
// leaves its column untouched. Unlike the lookups it throws when the database is not ready, so a
// lost update does not pass unnoticed.
void RoutingLookups::UpdateGroupSent(std::int32_t gpsqlid, const std::optional<QString> &sentMethod,
                                     std::optional<bool> cadVerified, double dtLastSent)
{
    const RoutineShape shape = RoutineShape(QString(), QString(), RoutineShape::Hit::None).untrapped();
    const RoutineOutcome outcome = db_.run(shape, [&](SqlConnection &c) {
        QString sets = QStringLiteral("DT_LastSent = ?");
        // Placeholders are filled by position, so each addition to `sets` must append its
        // parameter in the same step. With a method but no flag the statement becomes "SET
        // DT_LastSent = ?, SentMethod = ? WHERE GPSQLID = ?" with three parameters.
        SqlParams params{c.dialect().bindDateTime(oledate::toDateTime(dtLastSent))};
        if (sentMethod) {
            sets += QStringLiteral(", SentMethod = ?");
            params.append(*sentMethod);
        }
        // Tests whether a flag was given, not its value: false is written too.
        if (cadVerified) {
            sets += QStringLiteral(", CAD_Verified = ?");
            params.append(flagText(*cadVerified));
        }
        // Has to be appended last because the WHERE placeholder follows those of the SET list.
        params.append(gpsqlid);
        // No affected row means no group has this GPSQLID. The routine is untrapped, so the
        // exception reaches the caller.
        if (c.execute(QStringLiteral("UPDATE ZAXGroup SET %1 WHERE GPSQLID = ?").arg(sets), params) < 1)
            throw ZaxError(QStringLiteral("Row cannot be located for updating. Some values may have been changed "
                                          "since it was last read."));
    });
    if (outcome == RoutineOutcome::NotReady)
        throw ZaxError(QStringLiteral("Operation is not allowed when the object is closed."));
}

bool RoutingLookups::DatabaseReady()
{
    return db_.DatabaseReady();
}

// Answers both group tests with one round trip. The CASE expressions yield one row holding 1 or 0
// for each test, so no atEnd() check is needed before reading.
GroupMatches RoutingLookups::CheckForGroupMatches(const QString &value)
{
    const QString key = withoutBlanks(value);
    bool byGPUID = false;
    bool byAlias = false;
    const RoutineShape shape = RoutineShape(QStringLiteral(" CFGMGPUID: Unable to access group database error is "),
                                            QString(), RoutineShape::Hit::None)
                                   .withDescription();
    const RoutineOutcome outcome = db_.run(shape, [&](SqlConnection &c) {
        // Each test on its own index; the server compares the keys as it would one at a time.
        const RowSet rs = c.query(
            QStringLiteral("SELECT CASE WHEN EXISTS (SELECT GPUID FROM ZAXGroup WHERE GPUID = ?) THEN 1 ELSE 0 END "
                           "AS ByGPUID, CASE WHEN EXISTS (SELECT GPUID_Alias FROM ZAXGroup WHERE GPUID_Alias = ?) "
                           "THEN 1 ELSE 0 END AS ByAlias"),
            {key, key});
        // An empty key is no group, whatever rows hold an empty key.
        byGPUID = !key.isEmpty() && rs.int32(QStringLiteral("ByGPUID")) != 0;
        byAlias = !key.isEmpty() && rs.int32(QStringLiteral("ByAlias")) != 0;
    });
    // Leaves before the flags are turned into matches; otherwise a failed query would look like a
    // firm NotAGroup.
    if (outcome != RoutineOutcome::Done)
        return {};
    const auto match = [](bool found) { return found ? GroupMatch::Group : GroupMatch::NotAGroup; };
    return {match(byGPUID), match(byAlias)};
}

// Runs the combined query and keeps one half of it, so a caller that needs both answers does
// better with a single CheckForGroupMatches.
GroupMatch RoutingLookups::CheckForGroupMatchGPUID(const QString &value, const QString &field)
{
    // The column comes from this fixed list, never from the caller's text.
    if (field == QLatin1String("GPUID"))
        return CheckForGroupMatches(value).byGPUID;
    if (field == QLatin1String("GPUID_Alias"))
        return CheckForGroupMatches(value).byAlias;
    return GroupMatch::NotAGroup;
}

// A member counts as mobile when its PagerID begins with 04. False also comes back when the query
// did not run.
bool RoutingLookups::HasGroupMobileMembers(std::int32_t group)
{
    bool any = false;
    const RoutineShape shape = RoutineShape(QString(), QString(), RoutineShape::Hit::None).untrapped();
    db_.run(shape, [&](SqlConnection &c) {
        any = c.query(QStringLiteral("SELECT PagerID FROM ZAXGroupMembers WHERE GPSQLID = ? AND PagerID LIKE ?"),
                      {group, QStringLiteral("04%")})
                  .rowCount() > 0;
    });
    return any;
}

// Selects the complement of the mobile test, the members whose PagerID does not begin with 04. A
// NULL PagerID satisfies neither LIKE nor NOT LIKE and appears in neither result.
std::optional<QStringList> RoutingLookups::GetGroupPagerMembers(std::int32_t group)
{
    std::optional<QStringList> members;
    const RoutineShape shape = RoutineShape(QString(), QString(), RoutineShape::Hit::None).untrapped();
    db_.run(shape, [&](SqlConnection &c) {
        RowSet rs =
            c.query(QStringLiteral("SELECT PagerID FROM ZAXGroupMembers WHERE GPSQLID = ? AND PagerID NOT LIKE ?"),
                    {group, QStringLiteral("04%")});
        // As in groupsBy, set before the loop so that a group without such members gives an empty
        // list, and nullopt is left for a query that did not run.
        members.emplace();
        for (; !rs.atEnd(); rs.moveNext())
            members->append(rs.text(QStringLiteral("PagerID")));
    });
    return members;
}

} // namespace zax
