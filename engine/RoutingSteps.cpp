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

NetworkRec lookUpNetwork(EngineContext &engine, const QString &network)
{
    PassLookups &pass = engine.passLookups;
    if (pass.active) {
        if (const auto it = pass.networks.constFind(network); it != pass.networks.constEnd())
            return *it;
    }
    NetworkRec rec = engine.gateways.routing.GetPortClassFNetwork(network);
    if (pass.active && !rec.Unreadable)
        pass.networks.insert(network, rec);
    return rec;
}

UserNetRec lookUpUser(EngineContext &engine, const QString &number)
{
    PassLookups &pass = engine.passLookups;
    if (pass.active) {
        if (const auto it = pass.users.constFind(number); it != pass.users.constEnd())
            return *it;
    }
    UserNetRec user = engine.gateways.routing.GetUserNetwork(number);
    if (pass.active && user.FindResult != UserNetRec::kFindRetryLater)
        pass.users.insert(number, user);
    return user;
}

PortClassTimes readClassTimes(EngineContext &engine, const QString &portClass)
{
    PassLookups &pass = engine.passLookups;
    if (pass.active) {
        if (const auto it = pass.classTimes.constFind(portClass); it != pass.classTimes.constEnd())
            return *it;
    }
    const PortClassTimes times = engine.gateways.routing.GetPortClassTimes(portClass);
    if (pass.active)
        pass.classTimes.insert(portClass, times);
    return times;
}

NetworkRec readNetwork(EngineContext &engine, const QString &network)
{
    NetworkRec rec = lookUpNetwork(engine, network);
    if (rec.Unreadable)
        throw LookupNotReady(QStringLiteral("Network %1 could not be read").arg(network));
    return rec;
}

} // namespace zax
