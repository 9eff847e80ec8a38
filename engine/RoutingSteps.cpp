#include "engine/RoutingSteps.h"

#include "engine/NewEntries.h"
#include "engine/QueueStore.h"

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
    e.PortClass = QStringLiteral("NOT_Qued");
    e.QControl = QStringLiteral("DONE");
    e.DStatus = w;
    UpdateStatusEventLog(engine, i, w);
}

bool IsInternalErrorMessage(const EngineContext &engine, const MessageType &m)
{
    if (m.Number == QLatin1String("ERRORGROUP"))
        return true;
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
    return readOncePerPass(
        pass, pass.users, number, [&] { return engine.gateways.routing.GetUserNetwork(number); },
        [](const UserNetRec &user) { return user.FindResult != UserNetRec::kFindRetryLater; });
}

PortClassTimes readClassTimes(EngineContext &engine, const QString &portClass)
{
    PassLookups &pass = engine.passLookups;
    return readOncePerPass(
        pass, pass.classTimes, portClass, [&] { return engine.gateways.routing.GetPortClassTimes(portClass); },
        [](const PortClassTimes &) { return true; });
}

NetworkRec readNetwork(EngineContext &engine, const QString &network)
{
    NetworkRec rec = lookUpNetwork(engine, network);
    if (rec.Unreadable)
        throw LookupNotReady(QStringLiteral("Network %1 could not be read").arg(network));
    return rec;
}

} // namespace zax
