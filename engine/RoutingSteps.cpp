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

NetworkRec readNetwork(EngineContext &engine, const QString &network)
{
    NetworkRec rec = engine.gateways.routing.GetPortClassFNetwork(network);
    if (rec.Unreadable)
        throw LookupNotReady(QStringLiteral("Network %1 could not be read").arg(network));
    return rec;
}

} // namespace zax
