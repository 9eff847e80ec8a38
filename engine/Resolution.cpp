/*
 * Works out where a queued message goes, in two scans over the queue that take only entries whose
 * PortClass is still INPUTQ. CheckForGroups handles state GROUPCHECK: a group gets one copy per
 * member and moves on to GETPORT, while a known user moves to GETASSOCN. CheckAssocNets handles
 * GETASSOCN: it picks the network and port class, sets GETPORT, and may add copies for the
 * associated networks. A lookup the database cannot answer leaves the entry to be tried in a later
 * pass, whereas a definite miss ends it through EndEntry, mostly with a report to the error group.
 */
#include "engine/Resolution.h"

#include "engine/Engine.h"
#include "engine/EntryTrap.h"
#include "engine/NewEntries.h"
#include "engine/QueueStore.h"
#include "engine/QueueViewRefresh.h"
#include "engine/RoutingSteps.h"
#include "platform/Checked.h"
#include "platform/ZaxError.h"

#include <optional>

namespace zax {

namespace {

// INPUTQ is a PortClass value meaning not yet assigned, the next three are QControl states, and
// GPUID_HURN is a destination network.
const QString kInputQ = QStringLiteral("INPUTQ");
const QString kGroupCheck = QStringLiteral("GROUPCHECK");
const QString kGetAssocN = QStringLiteral("GETASSOCN");
const QString kGetPort = QStringLiteral("GETPORT");
const QString kGpuidHurn = QStringLiteral("GPUID_HURN");

// Accepts the ASCII digits 0 to 9 only, and an empty text does not count as a number.
bool isAllDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A column the step cannot do without; a database null fails the entry.
template <typename T> T required(const std::optional<T> &value)
{
    // Inside the group check this exception reaches the general handler of CheckForGroups, which
    // ends the entry.
    if (!value)
        throw ZaxError(QStringLiteral("Invalid use of Null"));
    return *value;
}

std::int16_t priorityOf(const UserNetRec &user)
{
    // The priority must fit 16 bits: 32767 passes, 40000 throws an overflow error and fails the
    // entry being worked on.
    const auto p = checked::toInt16(user.Priority);
    if (!p)
        throw ZaxError::overflow();
    return *p;
}

// The message takes the user's type, region and priority.
void takeUserValues(MessageType &m, const UserNetRec &user)
{
    // The priority comes last because it can throw; type and region are then already changed in
    // the message.
    m.PType = user.PType;
    m.Region = user.Region;
    m.Priority = priorityOf(user);
}

bool takenBy(const QEntryType &e, const QString &state)
{
    // Both fields must match. Once a real port class is set the scans no longer see the entry,
    // which is why CheckForAssocNets puts INPUTQ back when it has to retry.
    return !e.Empty && e.PortClass == kInputQ && e.QControl == state;
}

// ---- group expansion ----

// The member copies of group message `entry` for `members`.
void copyMembers(EngineContext &engine, const QStringList &members, int entry)
{
    // An exception from one member ends the loop, while a full queue does not: each remaining
    // member is then tried and logged in turn.
    for (const QString &member : members)
        CopyAsNewQ(engine, entry, member);
}

// The GPUID group (or alias group) that the number of entry `i` names.
void checkGroup(EngineContext &engine, int i, bool byAlias)
{
    QEntryType &e = engine.InputQ.entry(i);
    MessageType &m = e.QUe;
    RoutingGateway &routing = engine.gateways.routing;
    const QString kind = byAlias ? QStringLiteral("GPUID_Alias") : QStringLiteral("GPUID");

    logForEntry(engine, i, QStringLiteral(" CFG: Found Group %1 ").arg(kind) + m.Number);
    const auto rows = byAlias ? routing.GetGroupByAlias(m.Number) : routing.GetGroupByGPUID(m.Number);
    // No value means the read failed, an empty list means the group does not exist; the two must
    // stay apart because only the first is worth another pass.
    if (!rows) {
        // The rows could not be read (the database is not ready): the entry waits.
        logForEntry(engine, i,
                    QStringLiteral("CFG: Group %1 could not be read, checked again next pass").arg(m.Number));
        return;
    }
    if (rows->isEmpty()) // gone since the group test: ends the entry as a database error
        throw ZaxError(QStringLiteral("The group row of %1 is missing").arg(m.Number));
    const GroupRow &row = rows->first();
    // Set before the tests below, so an entry ended as disabled, empty or duplicated already
    // carries the group type and region.
    m.PType = QStringLiteral("GROUP");
    m.Region = required(row.Region);
    const QString wordPart = byAlias ? QStringLiteral("GROUPAlias") : QStringLiteral("GROUP");

    // A null in the enabled column counts as disabled.
    if (!row.IsEnabled.value_or(false)) {
        logForEntry(engine, i, QStringLiteral(" CFG: %1 is disabled. deleting.").arg(kind));
        // The result word joins the kind and the reason, for example GROUPNOTENABLED for a GPUID
        // and GROUPAliasNOTENABLED for an alias.
        EndEntry(engine, i, wordPart + QStringLiteral("NOTENABLED"));
        return;
    }
    const std::int32_t groupId = required(row.GPSQLID);
    if (!routing.HasGroupMobileMembers(groupId)) {
        // False also when the members could not be read; the member list tells which.
        if (!routing.GetGroupPagerMembers(groupId)) {
            logForEntry(
                engine, i,
                QStringLiteral("CFG: Members of group %1 could not be read, checked again next pass").arg(m.Number));
            return;
        }
        logForEntry(engine, i, QStringLiteral(" CFG: %1 has NO MEMBERS. deleting.").arg(kind));
        EndEntry(engine, i, wordPart + QStringLiteral("NOMEMBERS"));
        return;
    }
    // Tested after the first row's own checks, so a duplicated group whose first row is disabled
    // ends as NOTENABLED and not as DUPLICATED.
    if (rows->size() != 1) {
        logForEntry(engine, i, QStringLiteral(" CFG: %1 is duplicated. deleting.").arg(kind));
        EndEntry(engine, i, wordPart + QStringLiteral("DUPLICATED"));
        return;
    }
    // Read the members before the entry changes, so that a database that cannot answer
    // leaves the whole group for a later pass.
    const std::optional<QStringList> members = routing.GetGroupPagerMembers(groupId);
    if (!members) {
        logForEntry(
            engine, i,
            QStringLiteral("CFG: Members of group %1 could not be read, checked again next pass").arg(m.Number));
        return;
    }

    // Takes the group entry out of the GROUPCHECK scan. From here on a later pass does not expand
    // it again, so its members are queued once.
    e.QControl = kGetPort;
    if (!byAlias) {
        m.destination = kGpuidHurn;
        m.SrceNumber = QString::number(groupId);
        logForEntry(engine, i, QStringLiteral(" CFG: GPUID has been queued"));
    } else {
        // An alias group that has a GPUID continues under that GPUID as if it had been addressed
        // by it; without one the alias stays in Number and the separate alias network is used.
        if (row.GPUID && !row.GPUID->isEmpty()) {
            m.destination = kGpuidHurn;
            m.Number = *row.GPUID;
            logForEntry(engine, i, QStringLiteral(" CFG: change from Alias to GPUID ") + m.Number);
        } else {
            m.destination = QStringLiteral("GPUIDALIAS_HURN");
            logForEntry(engine, i, QStringLiteral(" CFG: GPUID_Alias has been queued"));
        }
        m.SrceNumber = QString::number(groupId);
    }
    // Has to follow the lines that set SrceNumber, because each copy takes that field from the
    // group entry and so carries the group's id.
    copyMembers(engine, *members, i);

    // Messages from a CAD source ("m...") record how the group was addressed.
    std::optional<QString> sentMethod;
    // Left without a value for alias groups and for other sources; it is only ever set to true,
    // never to false.
    std::optional<bool> cadVerified;
    if (m.source.startsWith(QLatin1Char('m'))) {
        sentMethod = byAlias ? QStringLiteral("ALIAS") : QStringLiteral("GPUID");
        if (!byAlias)
            cadVerified = true;
    }
    routing.UpdateGroupSent(groupId, sentMethod, cadVerified, engine.now());
}

// Entry `i`'s number is not a group: a user, or a number to route by its preset network.
void checkIndividual(EngineContext &engine, int i)
{
    QEntryType &e = engine.InputQ.entry(i);
    MessageType &m = e.QUe;
    // The lookup uses the padded form while Number keeps the text as received. The padded form is
    // stored in SrceNumber once the user is known.
    const QString lookup = SevenDigitForm(m.Number);
    const UserNetRec user = lookUpUser(engine, lookup);

    if (user.FindResult == UserNetRec::kFindRetryLater) {
        logForEntry(engine, i, QStringLiteral("CFG: User %1 could not be read, checked again next pass").arg(m.Number));
        return;
    }
    // This also lets through a user whose network is null; CheckUserNetAssign ends that one later
    // as NONETWORK.
    if (user.FindResult != UserNetRec::kNoSuchUser) {
        e.QControl = kGetAssocN;
        m.SrceNumber = lookup;
        logForEntry(engine, i, QStringLiteral(" CFG: Individual Number has been queued"));
        return;
    }

    logForEntry(engine, i, QStringLiteral(" CFG: WARNING User NOT IN BASE."));
    // An unknown number can still be routed by the network the message arrived with. No network or
    // GPUID_HURN ends the entry, since the latter needs an existing group; any other network is
    // used if it has a port class.
    const QString preset = m.destination;
    if (preset.isEmpty()) {
        EndEntry(engine, i, QStringLiteral("USERNOTINBASE"));
        engine.log.AddToSystemLog(i, QString(),
                                  QStringLiteral("CFG: USER NOT in base and Network is empty for ") + m.Number);
        ReportToErrorGroup(engine, i,
                           QStringLiteral("From ZAX: User [%1] is not in the base and Network is empty").arg(m.Number));
    } else if (preset == kGpuidHurn) {
        EndEntry(engine, i, QStringLiteral("GROUPNOTINBASE"));
        engine.log.AddToSystemLog(i, QString(),
                                  QStringLiteral("CFG: Network is GPUID_HURN but GPUID is not VALID for ") + m.Number);
        ReportToErrorGroup(
            engine, i,
            QStringLiteral("From ZAX: User [%1] GPUID is not in the base for Network GPUID_HURN for [%2]")
                .arg(m.Number, preset));
    } else {
        const NetworkRec network = readNetwork(engine, preset);
        if (!network.PortClass.isEmpty()) {
            // The class is known not to be empty here, so this call takes its queueing branch and
            // not the one that ends the entry.
            SendSingleIfNetValid(engine, i, network.PortClass);
            return;
        }
        EndEntry(engine, i, QStringLiteral("USERNOTINBASE"));
        engine.log.AddToSystemLog(i, QString(),
                                  QStringLiteral("CFG: USER NOT in base and Network is not VALID for ") + m.Number);
        ReportToErrorGroup(engine, i,
                           QStringLiteral("From ZAX: User [%1] is not in the base and Network Invalid for [%2]")
                               .arg(m.Number, preset));
    }
}

// Whether the answer of a group test says the number is a group; a test the database could
// not answer puts the entry off, so that a group is never taken for an individual number.
bool isGroup(GroupMatch match, const QString &number)
{
    switch (match) {
    case GroupMatch::Group:
        return true;
    case GroupMatch::NotAGroup:
        return false;
    case GroupMatch::Unreadable:
        break;
    }
    // Thrown as its own type so that CheckForGroups puts the entry off where any other exception
    // would end it.
    throw LookupNotReady(QStringLiteral("The group test of %1 could not be read").arg(number));
}

void checkOneForGroups(EngineContext &engine, int i)
{
    const QString number = engine.InputQ.entry(i).QUe.Number;
    const GroupMatches matches = engine.gateways.routing.CheckForGroupMatches(number);
    // The GPUID answer has precedence: a number matching both ways is expanded by GPUID. The alias
    // answer is looked at only after a definite no, so an unreadable GPUID test puts the entry off
    // even if the alias matched.
    if (isGroup(matches.byGPUID, number))
        checkGroup(engine, i, false);
    else if (isGroup(matches.byAlias, number))
        checkGroup(engine, i, true);
    else
        checkIndividual(engine, i);
}

// ---- associated networks ----

QString assocNetStageText(int stage, int source, const std::array<QString, 4> &nets)
{
    // Stages 1 to 4 are the associated network being copied, with stage 3 reading nets[2]. Stages
    // 6 to 10 name the step that was running, and the starting value 5 falls to the default text.
    switch (stage) {
    case 1:
    case 2:
    case 3:
    case 4:
        return QStringLiteral("CheckForAssocNets: problem AssocNet %1 ").arg(stage) +
               nets[static_cast<std::size_t>(stage - 1)];
    case 6:
        return QStringLiteral("CheckForAssocNets: GetUserNetwork. source is %1").arg(source);
    case 7:
        return QStringLiteral("CheckForAssocNets: GetPortClassFNetwork. source is %1").arg(source);
    case 8:
        return QStringLiteral("CheckForAssocNets: InputQ.Inputque(Source).QControl. source is %1").arg(source);
    case 9:
        return QStringLiteral("CheckForAssocNets: QUe.Destination. source is %1").arg(source);
    case 10:
        return QStringLiteral("CheckForAssocNets: On to assoc net. source is %1").arg(source);
    default:
        return QStringLiteral("CheckForAssocNets: Error is before this sub. source is %1").arg(source);
    }
}

} // namespace

// ---- numbers ----

bool IsMobileNumber(const QString &number)
{
    // Only the length and the first two characters are tested; the other eight may be anything.
    return number.size() == 10 && number.startsWith(QLatin1String("04"));
}

// Brings a number to the form used for user lookups: leading zeros go, then zeros are added up to
// seven digits. "12345" and "00012345" both give "0012345", and "000" gives "0000000". A number
// longer than seven digits is not cut, so "123456789" stays as it is.
QString SevenDigitForm(const QString &number)
{
    // Tested first, because the zero stripping below would turn the ten digits of a mobile number
    // into nine.
    if (IsMobileNumber(number))
        return number;
    // Only a plain whole number is reformatted; a sign, a fraction or an exponent leaves
    // the text as it is.
    const QString digits = number.trimmed();
    if (!isAllDigits(digits))
        return number;
    qsizetype first = 0;
    // Stops before the last digit, so a number made of zeros keeps one.
    while (first < digits.size() - 1 && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.mid(first).rightJustified(7, QLatin1Char('0'));
}

// ---- group expansion ----

void CheckForGroups(EngineContext &engine)
{
    if (!engine.gateways.routing.DatabaseReady())
        return; // every entry keeps its state until a later pass
    InputQueue &q = engine.InputQ;
    // Member copies made during the scan may land in slots still ahead of it. They are in
    // GETASSOCN, so this loop passes them over.
    for (int i = 0; i <= q.QueueSize; ++i) {
        if (!takenBy(q.entry(i), kGroupCheck))
            continue;
        // Copied up front because the expansion can replace an alias in Number by its GPUID; the
        // failure texts then still name the number that was received.
        const QString number = q.entry(i).QUe.Number;
        // A failing entry ends; the others are still checked in this pass.
        bool failed = false;
        try {
            checkOneForGroups(engine, i);
        } catch (const LookupNotReady &e) {
            // Handled ahead of the general case, so a lookup without an answer does not end the
            // message.
            logPutOff(engine, i, e.description());
        } catch (const std::exception &) {
            failed = true;
        }
        if (failed) {
            EndEntry(engine, i, QStringLiteral("USERNOTINBASE"));
            engine.log.AddToSystemLog(
                i, QString(),
                QStringLiteral("CFG: USER has a database error in CheckForGroups function for GUID ") + number);
            ReportToErrorGroup(
                engine, i,
                QStringLiteral("From ZAX: User GUID [%1] has a database error in CheckForGroups function.")
                    .arg(number));
        }
    }
}

// Unlike the group check, which logs and waits, this throws when the members cannot be read; no
// copy has been made at that point and the caller decides what follows.
void QueueGroupMembers(EngineContext &engine, std::int32_t groupId, int entry)
{
    const std::optional<QStringList> members = engine.gateways.routing.GetGroupPagerMembers(groupId);
    if (!members)
        throw ZaxError(QStringLiteral("The members of group %1 could not be read").arg(groupId));
    copyMembers(engine, *members, entry);
}

// Queues one member's copy of a group message in a free slot: number and user values come from the
// member, text, source and times from the group. It returns without a copy when the queue is full
// or the member is not a known user, and both cases are only logged.
void CopyAsNewQ(EngineContext &engine, int entry, const QString &member)
{
    InputQueue &q = engine.InputQ;
    const std::int16_t n = q.GetFreeQSlot();
    if (n == -1) {
        engine.log.AddToSystemLog(-1, QString(), QStringLiteral("CANQ: Unable to add new message. Q Full."));
        return;
    }
    try {
        const MessageType &group = q.entry(entry).QUe;
        QEntryType &c = q.entry(n);
        MessageType &m = c.QUe;
        m.Number = SevenDigitForm(member);
        const UserNetRec user = lookUpUser(engine, m.Number);
        // The slot was already partly filled with the number, so it has to be given back before
        // returning.
        if (user.FindResult == UserNetRec::kNoSuchUser) {
            engine.log.AddToSystemLog(n, member, QStringLiteral(" CANQ: WARNING NOT Individual Number"));
            q.ClearQEntry(n);
            return;
        }
        // A user that could not be read is looked up again by the next step.
        if (user.FindResult != UserNetRec::kFindRetryLater) {
            m.destination = user.Network;
            m.Priority = priorityOf(user);
            m.Region = user.Region;
            m.PType = user.PType;
        }
        // Each copy needs its own id, since the queue view lists and finds messages by MessId.
        m.MessId = engine.gateways.systemValues.GetSystemMessID();
        // The group's creation time is kept, so TIQ below counts from the original message:
        // created at 10:00:00 and copied at 10:00:05 gives five seconds.
        m.Created = group.Created;
        m.source = group.source;
        m.status = group.status;
        m.SrceNumber = group.SrceNumber;
        m.Message = group.Message;
        m.Hash = group.Hash;
        m.InterfaceAddress = group.InterfaceAddress;
        m.Machine = group.Machine;
        m.Sent = group.Sent;
        m.Finished = group.Finished;
        m.ComChannel = group.ComChannel;
        // The copy does not take over the group's event log.
        m.EventLog.clear();
        c.TIQ = engine.now() - m.Created;
        // Skips the group test, so a member is handled as an individual number even if it would
        // also match a group.
        c.QControl = kGetAssocN;
        UpdateStatusEventLog(engine, n, QStringLiteral("INPUTQ"));
    } catch (...) {
        q.ClearQEntry(n); // a half-made copy must not stay in the queue
        // Passing the exception on ends the member loop of the caller; copies finished before it
        // stay queued.
        throw;
    }
    const MessageType &m = q.entry(n).QUe;
    logForEntry(engine, n,
                QStringLiteral("CANQ: New message %1 %2 %3").arg(m.MessId).arg(m.Machine, m.InterfaceAddress));
    // Comes after the id is assigned, because a message with id 0 is not listed.
    AddActivityEntry(engine, n);
    logForEntry(engine, n, QStringLiteral(" CANQ: Individual Number has been queued"));
}

// ---- user and network assignment ----

void CheckAssocNets(EngineContext &engine)
{
    InputQueue &q = engine.InputQ;
    for (int i = 0; i <= q.QueueSize; ++i) {
        if (!takenBy(q.entry(i), kGetAssocN))
            continue;
        // A failing entry keeps what was set; the others are still assigned.
        trapEntryError(engine, i, QStringLiteral("UpdateSwitch: CheckAssocNets Error: Windows reports "), [&] {
            // A true result leaves the entry in GETASSOCN for CheckForAssocNets to finish; on
            // false the entry was already routed, ended or left waiting. The copies made in there
            // start in GETPORT, so this scan does not pick them up.
            if (CheckUserNetAssign(engine, i))
                CheckForAssocNets(engine, i);
        });
    }
}

// Decides the network from the user record and the network preset in the message. It returns true
// in one case only, a known user without a preset network; a message that came with a network goes
// out once and gets no copies for associated networks.
bool CheckUserNetAssign(EngineContext &engine, int i)
{
    QEntryType &e = engine.InputQ.entry(i);
    if (e.QControl != kGetAssocN)
        return false;
    MessageType &m = e.QUe;
    const UserNetRec user = lookUpUser(engine, SevenDigitForm(m.Number));
    const QString preset = m.destination;

    const auto sendSingle = [&](const QString &portClass) {
        SendSingleMessage(engine, i, portClass);
        logForEntry(engine, i, QStringLiteral("CUNA: Send single message to %1\t%2").arg(m.Number, m.destination));
    };

    switch (user.FindResult) {
    case UserNetRec::kFound:
        if (preset.isEmpty()) {
            const QString portClass = readNetwork(engine, user.Network).PortClass;
            // This hides the entry from the scans although its state is still GETASSOCN, so
            // CheckForAssocNets has to complete the step or restore INPUTQ.
            e.PortClass = portClass;
            e.DStatus = QStringLiteral("PORTASSIG");
            logForEntry(engine, i,
                        QStringLiteral("CUNA: Identified PortClass %1 for Network %2 for number %3")
                            .arg(portClass, user.Network, m.Number));
            return true;
        }
        if (preset == user.Network) {
            takeUserValues(m, user);
            m.destination = user.Network;
            sendSingle(readNetwork(engine, user.Network).PortClass);
            return false;
        }
        // A valid preset network wins over the user's own: for a user on network A and a message
        // preset to B, the message goes to B with the user's type, region and priority.
        if (const QString presetClass = readNetwork(engine, preset).PortClass; !presetClass.isEmpty()) {
            takeUserValues(m, user);
            sendSingle(presetClass);
            return false;
        }
        logForEntry(
            engine, i,
            QStringLiteral("CUNA: Swapping packet destination to database network %1\t%2").arg(m.Number, user.Network));
        // The preset network has no port class, so the message falls back to the user's network.
        takeUserValues(m, user);
        m.destination = user.Network;
        sendSingle(readNetwork(engine, user.Network).PortClass);
        return false;
    case UserNetRec::kNoSuchUser:
        // A mobile number needs no user record as long as the message names a network; other
        // unknown numbers end here.
        if (!preset.isEmpty() && IsMobileNumber(m.Number)) {
            engine.log.AddToSystemLog(i, QString(),
                                      QStringLiteral("CUNA: USER NOT in base: Mobile detected. ") + m.Number);
            SendSingleIfNetValid(engine, i, readNetwork(engine, preset).PortClass);
        } else {
            SetUserNotInBase(engine, i);
        }
        return false;
    case UserNetRec::kNetworkNull:
        EndEntry(engine, i, QStringLiteral("NONETWORK"));
        m.destination = QStringLiteral("NONETWORK");
        logForEntry(engine, i, QStringLiteral("CUNA: Message deleted, Network is NULL for Number") + m.Number);
        return false;
    // State and port class are untouched, so the next scan takes the entry again.
    default: // could not be read: the entry waits for a later pass
        return false;
    }
}

// Takes the port class as given and expects the destination to be set already; callers with a
// doubtful network use SendSingleIfNetValid.
void SendSingleMessage(EngineContext &engine, int i, const QString &portClass)
{
    QEntryType &e = engine.InputQ.entry(i);
    e.PortClass = portClass;
    e.QControl = kGetPort;
    e.DStatus = QStringLiteral("PORTASSIG");
    logForEntry(engine, i,
                QStringLiteral("SSM: Identified PortClass %1 Network %2 Number %3")
                    .arg(portClass, e.QUe.destination, e.QUe.Number));
}

// An empty port class is the sign that the network is not in the base. The entry then ends as
// NONETWORK and the error group is told; otherwise it is queued for a port like a single message.
void SendSingleIfNetValid(EngineContext &engine, int i, const QString &portClass)
{
    QEntryType &e = engine.InputQ.entry(i);
    // Copied before EndEntry, so the log line and the report do not depend on what that call
    // leaves in the entry.
    const QString destination = e.QUe.destination;
    if (!portClass.isEmpty()) {
        e.PortClass = portClass;
        e.QControl = kGetPort;
        e.DStatus = QStringLiteral("PORTASSIG");
        logForEntry(engine, i,
                    QStringLiteral("SSINV: Network preset to [%1] Identified PortClass %2 for number %3")
                        .arg(destination, portClass, e.QUe.Number));
        return;
    }
    EndEntry(engine, i, QStringLiteral("NONETWORK"));
    engine.log.AddToSystemLog(i, QString(), QStringLiteral("SSINV: Network NOT in base ") + destination);
    ReportToErrorGroup(engine, i, QStringLiteral("From ZAX: Network [%1] is not in the base").arg(destination));
}

void SetUserNotInBase(EngineContext &engine, int i)
{
    // Taken before the entry is ended, for the texts that follow.
    const QString number = engine.InputQ.entry(i).QUe.Number;
    EndEntry(engine, i, QStringLiteral("USERNOTINBASE"));
    engine.log.AddToSystemLog(i, QString(), QStringLiteral("SUNIB: USER NOT in base ") + number);
    ReportToErrorGroup(engine, i, QStringLiteral("From ZAX: User [%1] is not in the base").arg(number));
}

// ---- associated networks ----

void CheckForAssocNets(EngineContext &engine, int i)
{
    // Each step sets this before it starts, so the handler can tell where an exception came from:
    // one thrown by the network lookup is logged with the text of stage 7.
    int stage = 5;
    // Declared outside the try block because the handler names the failing network from it.
    std::array<QString, 4> nets;
    try {
        QEntryType &e = engine.InputQ.entry(i);
        if (e.QControl != kGetAssocN)
            return;
        MessageType &m = e.QUe;
        stage = 6;
        const UserNetRec user = lookUpUser(engine, SevenDigitForm(m.Number));
        if (user.FindResult == UserNetRec::kFindRetryLater) {
            // Back to being resolved, so the next pass assigns it again.
            e.PortClass = kInputQ;
            logForEntry(engine, i,
                        QStringLiteral("CFAN: User %1 could not be read, checked again next pass").arg(m.Number));
            return;
        }
        stage = 7;
        const NetworkRec network = lookUpNetwork(engine, user.Network);
        if (network.Unreadable) {
            // Done before any copy exists, so the retry cannot queue an associated network twice.
            e.PortClass = kInputQ;
            logForEntry(
                engine, i,
                QStringLiteral("CFAN: Network %1 could not be read, checked again next pass").arg(user.Network));
            return;
        }
        nets = {network.Network1, network.Network2, network.Network3, network.Network4};
        stage = 8;
        // Set before the copies are made: if a later step throws, the entry still goes on to its
        // port and is not assigned and copied again.
        e.QControl = kGetPort;
        stage = 9;
        m.destination = user.Network;
        takeUserValues(m, user);
        stage = 10;
        // An empty name is passed over and need not be the last: with the first and third network
        // set, two copies are made, at stages 1 and 3.
        for (int k = 1; k <= 4; ++k) {
            const QString &net = nets[static_cast<std::size_t>(k - 1)];
            if (net.isEmpty())
                continue;
            stage = k;
            const std::int16_t c = AddInputQGroup(engine, i);
            // No room for this copy; the original stays queued for its own network and the
            // remaining names are still tried.
            if (c == -1) {
                engine.log.AddToSystemLog(-1, QString::number(m.MessId),
                                          QStringLiteral("CFAN: Unable to insert message for associated networks"));
                continue;
            }
            QEntryType &copy = engine.InputQ.entry(c);
            copy.QControl = kGetPort;
            copy.QUe.SrceNumber = m.SrceNumber;
            copy.QUe.Number = m.Number;
            // The copy carries the engine's own device id as source, not the source of the
            // original message.
            copy.QUe.source = engine.vars.OwnDeviceId;
            copy.QUe.destination = net;
            copy.QUe.PType = user.PType;
            copy.QUe.Region = user.Region;
            copy.QUe.Priority = priorityOf(user);
            // Follows the field assignments, so the copy has its own number and network by the
            // time its status is recorded.
            UpdateStatusEventLog(engine, c, QStringLiteral("SRCEASSOCNET"));
            logForEntry(engine, c, QStringLiteral("CFAN: Insert associated net message for net ") + net);
        }
    } catch (const std::exception &) {
        // The exception ends here and does not reach the trap in CheckAssocNets. The entry keeps
        // what was set so far, and copies already queued remain.
        engine.log.AddToSystemLog(-1, QString(), assocNetStageText(stage, i, nets));
    }
}

} // namespace zax
