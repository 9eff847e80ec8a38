/*
 * Gives the resolution and allocation steps their common ways to end an entry, report a failure
 * and look things up. Network, user and class time records are kept for the whole pass, since
 * readOncePerPass fetches each key once and stores the answer if it is usable. Port lists and
 * availability rest on the client table, so keepsClientTable first compares the table's write
 * counter with the one the pass last saw and drops them when it has moved. writeCurrentNetwork
 * accounts for its own write in that counter, which lets the unaffected records survive.
 */
#include "engine/RoutingSteps.h"

#include "engine/NewEntries.h"
#include "engine/QueueStore.h"

#include <algorithm>

namespace zax {

namespace {
const QString kInternalErrorPrefix = QStringLiteral("From ZAX: ");
} // namespace

void logForEntry(EngineContext &engine, int i, const QString &text)
{
    engine.log.AddToSystemLog(i, QString::number(engine.InputQ.entry(i).QUe.MessId), text);
}

void EndEntry(EngineContext &engine, int i, const QString &w)
{
    QEntryType &e = engine.InputQ.entry(i);
    // The entry's fields are set before the status log is written, so a failure there still leaves
    // the entry ended.
    e.PortClass = QStringLiteral("NOT_Qued");
    e.QControl = QStringLiteral("DONE");
    e.DStatus = w;
    UpdateStatusEventLog(engine, i, w);
}

bool IsInternalErrorMessage(const EngineContext &engine, const MessageType &m)
{
    // Catches the message addressed to the group; a member copy carries the member's number
    // instead and is recognised below by its source and text prefix.
    if (m.Number == QLatin1String("ERRORGROUP"))
        return true;
    // Without the test for an empty id, a message with an empty source would match a switch that
    // has no device id yet.
    return !engine.vars.OwnDeviceId.isEmpty() && m.source == engine.vars.OwnDeviceId &&
           m.Message.startsWith(kInternalErrorPrefix);
}

void ReportToErrorGroup(EngineContext &engine, int i, QString text)
{
    if (IsInternalErrorMessage(engine, engine.InputQ.entry(i).QUe)) {
        engine.log.AddToSystemLog(i, QString(),
                                  QStringLiteral("SIEM: Not queued, about an internal error message: ") + text);
        return;
    }
    SendInternalErrorMess(engine, text);
}

bool isEarlierThan(double earlier, double later)
{
    return ageExceeds(later - earlier, 0.0);
}

namespace {

// The record kept for `key` in this pass, else `fetch()`'s answer, kept while the pass runs
// when `keep` allows it.
template <typename Rec, typename Fetch, typename Keep>
Rec readOncePerPass(const PassLookups &pass, QHash<QString, Rec> &kept, const QString &key, Fetch fetch, Keep keep)
{
    // Outside a pass nothing kept is used or stored, so each call fetches afresh.
    if (pass.active) {
        if (const auto it = kept.constFind(key); it != kept.constEnd())
            return *it;
    }
    Rec rec = fetch();
    if (pass.active && keep(rec))
        kept.insert(key, rec);
    return rec;
}

} // namespace

NetworkRec lookUpNetwork(EngineContext &engine, const QString &network)
{
    PassLookups &pass = engine.passLookups;
    return readOncePerPass(
        pass, pass.networks, network, [&] { return engine.gateways.routing.GetPortClassFNetwork(network); },
        [](const NetworkRec &rec) { return !rec.Unreadable; });
}

UserNetRec lookUpUser(EngineContext &engine, const QString &number)
{
    PassLookups &pass = engine.passLookups;
    // Only "retry later" is refused. "No such user" is a real answer and is kept like a found one.
    return readOncePerPass(
        pass, pass.users, number, [&] { return engine.gateways.routing.GetUserNetwork(number); },
        [](const UserNetRec &user) { return user.FindResult != UserNetRec::kFindRetryLater; });
}

PortClassTimes readClassTimes(EngineContext &engine, const QString &portClass)
{
    PassLookups &pass = engine.passLookups;
    // This record has no mark for a failed read, so whatever comes back, 0 and 0 included, holds
    // until the pass ends.
    return readOncePerPass(
        pass, pass.classTimes, portClass, [&] { return engine.gateways.routing.GetPortClassTimes(portClass); },
        [](const PortClassTimes &) { return true; });
}

namespace {

// Whether the pass may keep what it reads from the client table. What it kept is dropped
// first when a write it did not account for has been made since.
bool keepsClientTable(EngineContext &engine)
{
    PassLookups &pass = engine.passLookups;
    const std::optional<std::uint64_t> writes = engine.gateways.clientState.ClientTableWrites();
    // Without a write counter there is no telling whether kept records are still true, so the
    // callers read the table each time.
    if (!pass.active || !writes)
        return false;
    if (*writes != pass.clientTableWrites) {
        pass.dropClientTable();
        pass.clientTableWrites = *writes;
    }
    return true;
}

} // namespace

PortQueueRec lookUpPorts(EngineContext &engine, const QString &portClass, const QString &network)
{
    PassLookups &pass = engine.passLookups;
    const QPair<QString, QString> key(portClass, network);
    PortClassKind kind = PortClassKind::Unknown;
    if (keepsClientTable(engine)) {
        if (const auto it = pass.ports.constFind(key); it != pass.ports.constEnd())
            return *it;
        // The kind belongs to the class and not to the network, so a list read earlier for another
        // network of the same class saves reading it again.
        kind = pass.classKinds.value(portClass, PortClassKind::Unknown);
    }
    PortQueueRec list = engine.gateways.routing.GetPortsQ(portClass, network, kind);
    // Asked again after the read, so the new list is not stored beside older records that a write
    // has meanwhile made stale.
    if (list.Unreadable || !keepsClientTable(engine))
        return list;
    pass.ports.insert(key, list);
    if (list.Kind != PortClassKind::Unknown)
        pass.classKinds.insert(portClass, list.Kind);
    // The upper limit keeps the index inside the arrays. With a Count of 0 nothing is recorded, so
    // the word "ALLBUSY" in Ports[0] is not taken for a port.
    for (int k = 0; k < std::min<int>(list.Count, PortQueueRec::kMaxPorts); ++k) {
        const QString &port = list.Ports[static_cast<std::size_t>(k)];
        pass.portClasses.insert(port, portClass);
        if (const auto &served = list.PortNetworks[static_cast<std::size_t>(k)])
            pass.currentNetworks.insert(port, *served);
    }
    return list;
}

ClientAvailabilityGateway::Availability lookUpAvailability(EngineContext &engine, const QString &device)
{
    PassLookups &pass = engine.passLookups;
    if (keepsClientTable(engine)) {
        if (const auto it = pass.availability.constFind(device); it != pass.availability.constEnd())
            return *it;
    }
    const auto answer = engine.gateways.clientAvailability.CheckClientAvailability(device);
    // Unknown is returned to the caller but not kept, so the next call asks again.
    if (answer != ClientAvailabilityGateway::Availability::Unknown && keepsClientTable(engine))
        pass.availability.insert(device, answer);
    return answer;
}

void writeCurrentNetwork(EngineContext &engine, const QString &device, const QString &network)
{
    PassLookups &pass = engine.passLookups;
    const QString port = device.trimmed(); // as the lists name it
    // Also brings the kept records up to date before they are compared below. When false, the
    // write goes out unconditionally and nothing about it is remembered.
    const bool keep = keepsClientTable(engine);
    if (keep) {
        if (const auto it = pass.currentNetworks.constFind(port);
            it != pass.currentNetworks.constEnd() && *it == network)
            return; // the row holds it already
    }
    const bool written = engine.gateways.clientState.UpdateCurrentNetwork(port, network);
    const std::optional<std::uint64_t> writes = engine.gateways.clientState.ClientTableWrites();
    if (!keep || !written || !writes)
        return;
    // With 7 as the counter last seen, 8 afterwards means that only this write was made, while 9
    // means that another came in between. In the second case the stored counter stays at 7, so the
    // next keepsClientTable sees the difference and drops what was kept.
    if (*writes == pass.clientTableWrites + 1) {
        // This one row's network changed: only shared lists can have, of its class if known.
        pass.clientTableWrites = *writes;
        const auto it = pass.portClasses.constFind(port);
        pass.dropSharedLists(it != pass.portClasses.constEnd() ? std::optional<QString>(*it) : std::nullopt);
    } else if (*writes != pass.clientTableWrites) {
        return; // more was written than this row: the next lookup drops everything
    }
    // Lets a repeated call for the same port and network return early without another write.
    pass.currentNetworks.insert(port, network);
}

NetworkRec readNetwork(EngineContext &engine, const QString &network)
{
    NetworkRec rec = lookUpNetwork(engine, network);
    // An unreadable record has an empty PortClass, which a caller could otherwise take for a
    // network that has none.
    if (rec.Unreadable)
        throw LookupNotReady(QStringLiteral("Network %1 could not be read").arg(network));
    return rec;
}

} // namespace zax
