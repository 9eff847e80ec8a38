/*
 * Answers the engine's routing questions from lists the tests fill with the add functions. Nearly
 * every question first passes through record, which notes the call, runs a hook and decides
 * whether it throws, counts as unreadable or gets its answer. Several replies keep unreadable
 * apart from not found, but GetPortsQ and HasGroupMobileMembers give the same reply for both.
 */
#include "tests/support/FakeRouting.h"

#include "platform/ZaxError.h"

namespace zax {

namespace {

// Removes blanks inside the text as well as at its ends: "12 34" becomes "1234". Only the value
// asked for is treated this way, so a group stored with a blank in its field is not found.
QString withoutBlanks(const QString &value)
{
    QString s = value;
    s.remove(QLatin1Char(' '));
    return s;
}

} // namespace

// Answers whether the database counts as readable for this call. The call is noted before anything
// can throw, so failed calls appear in the list too.
bool FakeRouting::record(const QString &call)
{
    calls.append(call);
    // Runs before the checks below, so a hook can still make this very call fail or turn
    // unreadable.
    if (onCall)
        onCall(call);
    if (failCalls.contains(call))
        throw ZaxError(QStringLiteral("Connection lost"));
    return ready && !notReadyCalls.contains(call);
}

void FakeRouting::addUser(const QString &pagerId, const QString &network, std::int32_t priority, const QString &region,
                          const QString &ptype)
{
    UserNetRec u;
    u.PagerID = pagerId;
    u.Network = network;
    u.Priority = priority;
    u.Region = region;
    u.PType = ptype;
    u.Protocol = QStringLiteral("PET");
    u.FindResult = UserNetRec::kFound;
    // A second user with the same pager id replaces the first.
    users.insert(pagerId, u);
}

void FakeRouting::addNetwork(const QString &network, const QString &portClass, const QString &backup,
                             const QStringList &associated)
{
    NetworkRec n;
    n.Network = network;
    n.PortClass = portClass;
    n.BackupNetwork = backup;
    QString *fields[] = {&n.Network1, &n.Network2, &n.Network3, &n.Network4};
    // Fills Network1 to Network4 in order. Further names are ignored, and missing ones leave their
    // field at its default.
    for (int k = 0; k < 4 && k < associated.size(); ++k)
        *fields[k] = associated.at(k);
    networks.insert(network, n);
}

// An alias or GPUID of nullopt stands for a NULL column and matches no search. Groups are appended
// without a check, so two with the same GPUID are both found.
void FakeRouting::addGroup(std::optional<QString> gpuid, std::optional<QString> alias, std::int32_t gpsqlid,
                           const QStringList &members, bool enabled, const QString &region)
{
    Group g;
    g.row.GPUID = std::move(gpuid);
    g.row.GPUID_Alias = std::move(alias);
    g.row.GPSQLID = gpsqlid;
    g.row.IsEnabled = enabled;
    g.row.Region = region;
    g.members = members;
    groups.append(g);
}

void FakeRouting::addPortsAnswer(const QString &portClass, const QString &network, const QStringList &ports,
                                 bool allBusy)
{
    PortQueueRec r;
    r.PortClass = portClass;
    r.Count = static_cast<std::int16_t>(ports.size());
    for (int k = 0; k < ports.size() && k < PortQueueRec::kMaxPorts; ++k)
        r.Ports[static_cast<std::size_t>(k)] = ports.at(k);
    // The marker sits in the first port while Count stays 0.
    if (ports.isEmpty() && allBusy)
        r.Ports[0] = QStringLiteral("ALLBUSY");
    // Answers for the same class and network queue up in the order they were added; GetPortsQ uses
    // them up.
    portAnswers[portClass + QLatin1Char('|') + network].append(r);
}

UserNetRec FakeRouting::GetUserNetwork(const QString &number)
{
    const bool readable = record(QStringLiteral("GetUserNetwork(%1)").arg(number));
    UserNetRec u;
    u.PagerID = number;
    if (!readable) {
        // Unreadable asks the caller to retry, whereas an unknown number below is a definite no.
        u.FindResult = UserNetRec::kFindRetryLater;
        return u;
    }
    const auto it = users.constFind(number);
    if (it == users.constEnd()) {
        u.FindResult = UserNetRec::kNoSuchUser;
        return u;
    }
    return *it;
}

NetworkRec FakeRouting::GetPortClassFNetwork(const QString &network)
{
    const bool readable = record(QStringLiteral("GetPortClassFNetwork(%1)").arg(network));
    NetworkRec n;
    n.Network = network;
    n.Unreadable = !readable;
    if (!readable)
        return n;
    // An unknown network comes back with just its name and Unreadable false.
    return networks.value(network, n);
}

PortClassTimes FakeRouting::GetPortClassTimes(const QString &portClass)
{
    const bool readable = record(QStringLiteral("GetPortClassTimes(%1)").arg(portClass));
    PortClassTimes t;
    // A class without an entry waits 0; an unreadable call leaves the default times.
    if (readable)
        t.Wait4Port = wait4Port.value(portClass, 0);
    return t;
}

MStatusRec FakeRouting::GetMessageStatus(const QString &status)
{
    // The result of record is not used: failCalls can still make this throw, but a database that
    // is not ready changes nothing.
    record(QStringLiteral("GetMessageStatus(%1)").arg(status));
    return MStatusRec();
}

PortQueueRec FakeRouting::GetPortsQ(const QString &portClass, const QString &network, PortClassKind)
{
    const bool readable = record(QStringLiteral("GetPortsQ(%1,%2)").arg(portClass, network));
    if (!readable)
        return PortQueueRec();
    auto it = portAnswers.find(portClass + QLatin1Char('|') + network);
    if (it == portAnswers.end() || it->isEmpty())
        return PortQueueRec();
    // Each answer is given once, except the last, which stays: A and B queued give A, B, B and so
    // on.
    return it->size() > 1 ? it->takeFirst() : it->first();
}

std::optional<QList<GroupRow>> FakeRouting::groupRows(const QString &value, bool byAlias, bool readable) const
{
    // No value means the table could not be read; an empty list means that no group matched.
    if (!readable)
        return std::nullopt;
    const QString key = withoutBlanks(value);
    QList<GroupRow> rows;
    for (const Group &g : groups) {
        const std::optional<QString> &field = byAlias ? g.row.GPUID_Alias : g.row.GPUID;
        // Compares exactly, including case. An empty key matches a field that is set but empty,
        // which CheckForGroupMatches rules out.
        if (field && *field == key)
            rows.append(g.row);
    }
    return rows;
}

std::optional<QList<GroupRow>> FakeRouting::GetGroupByGPUID(const QString &value)
{
    const bool readable = record(QStringLiteral("GetGroupByGPUID(%1)").arg(value));
    return groupRows(value, false, readable);
}

std::optional<QList<GroupRow>> FakeRouting::GetGroupByAlias(const QString &value)
{
    const bool readable = record(QStringLiteral("GetGroupByAlias(%1)").arg(value));
    return groupRows(value, true, readable);
}

void FakeRouting::UpdateGroupSent(std::int32_t gpsqlid, const std::optional<QString> &sentMethod,
                                  std::optional<bool> cadVerified, double dtLastSent)
{
    // Absent values are noted as "-": group 7 without a method and with cadVerified true gives
    // "UpdateGroupSent(7,-,1)".
    record(QStringLiteral("UpdateGroupSent(%1,%2,%3)")
               .arg(gpsqlid)
               .arg(sentMethod.value_or(QStringLiteral("-")))
               .arg(cadVerified ? QString::number(*cadVerified ? 1 : 0) : QStringLiteral("-")));
    // Reached unless record throws, so the time is kept even while the database counts as not
    // ready.
    lastSent[gpsqlid] = dtLastSent;
}

bool FakeRouting::DatabaseReady()
{
    // Does not go through record, so asking for readiness adds no line to calls and does not run
    // the hook.
    if (failCalls.contains(QStringLiteral("DatabaseReady()")))
        throw ZaxError(QStringLiteral("Connection lost"));
    return ready && !notReadyCalls.contains(QStringLiteral("DatabaseReady()"));
}

GroupMatches FakeRouting::CheckForGroupMatches(const QString &value)
{
    const bool readable = record(QStringLiteral("CheckForGroupMatches(%1)").arg(value));
    if (!readable)
        return {};
    const QString key = withoutBlanks(value);
    const auto held = [&](bool byAlias) {
        for (const Group &g : groups) {
            const std::optional<QString> &f = byAlias ? g.row.GPUID_Alias : g.row.GPUID;
            // An empty key never counts as a group, even if a group has an empty field.
            if (!key.isEmpty() && f && *f == key)
                return GroupMatch::Group;
        }
        return GroupMatch::NotAGroup;
    };
    // The GPUID result comes first, then the alias result.
    return {held(false), held(true)};
}

const FakeRouting::Group *FakeRouting::groupById(std::int32_t id) const
{
    // The first group with this id wins, and a group without an id is passed over.
    for (const Group &g : groups)
        if (g.row.GPSQLID && *g.row.GPSQLID == id)
            return &g;
    return nullptr;
}

bool FakeRouting::HasGroupMobileMembers(std::int32_t group)
{
    const bool readable = record(QStringLiteral("HasGroupMobileMembers(%1)").arg(group));
    if (!readable)
        return false;
    const Group *g = groupById(group);
    if (!g)
        return false;
    // One member starting with "04" is enough. GetGroupPagerMembers uses the same prefix to leave
    // members out, so the two must change together.
    for (const QString &m : g->members)
        if (m.startsWith(QLatin1String("04")))
            return true;
    return false;
}

std::optional<QStringList> FakeRouting::GetGroupPagerMembers(std::int32_t group)
{
    const bool readable = record(QStringLiteral("GetGroupPagerMembers(%1)").arg(group));
    if (!readable)
        return std::nullopt;
    QStringList pagers;
    // An unknown group gives an empty list, not the missing value of an unreadable call.
    if (const Group *g = groupById(group))
        for (const QString &m : g->members)
            if (!m.startsWith(QLatin1String("04")))
                pagers.append(m);
    return pagers;
}

} // namespace zax
