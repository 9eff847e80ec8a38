#pragma once

#include "engine/ActivityList.h"
#include "engine/EngineView.h"
#include "engine/Gateway.h"
#include "engine/HubSender.h"
#include "engine/InputQueue.h"
#include "engine/PortAllocation.h"
#include "engine/ReceiptStore.h"
#include "engine/RoutingGateway.h"
#include "hublink/codec/CommType.h"
#include "log/SystemLog.h"
#include "platform/Clock.h"
#include "platform/OleDate.h"
#include "platform/Regional.h"

#include <QHash>
#include <QPair>
#include <QString>

namespace zax {

// Network, port-class and user records read during one routing pass. A pass reads the same
// few networks for every entry it routes, and each number up to three times on its way
// through the resolution steps; one reading serves the whole pass (about a millisecond). Outside a pass (the
// dispatcher, the answer port) nothing is kept.
//
// What the pass read from the client table (port lists, the kinds of the port classes, the
// devices' availability) and the current networks it knows (read with the lists or written
// by the pass) describe the table as it stood at the write count `clientTableWrites`
// (ClientTableWrites). A write the pass did not make itself (the dispatcher's, a watchdog's)
// drops them all. The pass's own write of one port's network changes only what depends on
// current networks: it drops the shared lists of that port's class (of every class when the
// port was offered by no list of the pass), never a dedicated list, a class kind or an
// availability.
struct PassLookups {
    bool active = false;
    QHash<QString, NetworkRec> networks;
    QHash<QString, PortClassTimes> classTimes;
    QHash<QString, UserNetRec> users;                   // the resolution steps look one number up several times
    QHash<QPair<QString, QString>, PortQueueRec> ports; // by port class and network
    QHash<QString, PortClassKind> classKinds;           // by port class
    QHash<QString, ClientAvailabilityGateway::Availability> availability; // by device as asked
    QHash<QString, QString> currentNetworks;                              // device -> its CurrentNet
    QHash<QString, QString> portClasses;                                  // device -> the class whose list offered it
    std::uint64_t clientTableWrites = 0;

    void begin()
    {
        clear();
        active = true;
    }
    void end()
    {
        active = false;
        clear();
    }
    void clear()
    {
        networks.clear();
        classTimes.clear();
        users.clear();
        portClasses.clear();
        dropClientTable();
    }
    void dropClientTable()
    {
        ports.clear();
        classKinds.clear();
        availability.clear();
        currentNetworks.clear();
    }
    // After the pass's own write of a network for a port of `portClass`; of a port of any
    // class when none.
    void dropSharedLists(const std::optional<QString> &portClass)
    {
        ports.removeIf(
            [&](const auto &it) { return (!portClass || it.key().first == *portClass) && !it.value().dedicated(); });
    }
};

// The engine's module variables. QueueSize lives with the queue (InputQueue::QueueSize).
struct EngineVariables {
    QString OwnDeviceId;                           // this switch's device id; "xxx" refused; empty before start-up
    double MessExpiry = 600 * oledate::kOneSecond; // age at which a message is expired, days
    QString WatchdogDeviceId;                      // where the switch's own watchdog message goes

    // Statistics of the routing pass.
    std::int16_t QLiveCount = 0; // live entries counted so far in the current (or last) pass
    std::int16_t QMaxCount = 0;  // the highest live count since start or the operator's reset
    double NextStatsTime = 0.0;  // when the hourly statistics line is due
    double NextCountTime = 0.0;  // when the daily count line is due
    QString CountReportText;     // the daily count line being built

    std::int16_t BadRespCount = 0;   // "MODEMBADRESP" reports since the last reassignment they caused
    bool RoutingPassRunning = false; // a pass lets pending events run; none may start inside it
};

// The database routines the engine calls. Not owned; they outlive the engine.
struct EngineGateways {
    ClientStateGateway &clientState;
    SystemValuesGateway &systemValues;
    ClientConfigGateway &clientConfig;
    RoutingGateway &routing;
    ClientAvailabilityGateway &clientAvailability;
    MessageArchiveGateway &archive;
};

// Everything the engine's routines work on, built once by the program (or by a test) and
// handed to each routine as its first argument:
//     AddInputQStatus(engine, text);
//     QEntryType &e = engine.InputQ.entry(i);
//     engine.log.AddToSystemLog(i, QString::number(e.QUe.MessId), QStringLiteral("..."));
//     engine.gateways.clientState.UpdateActivity(device);
// It owns the queue, the queue view's activity list and the variables; the clock, log, gateways, hub sender, view and
// receipt store are references to objects that outlive it. While it lives the log's repeat
// filter uses the queue entries' LastLog.
class EngineContext {
public:
    EngineContext(const Clock &clock, RegionalFormats formats, SystemLog &log, EngineGateways gateways, HubSender &hub,
                  EngineView &view, ReceiptStore &receipts);
    ~EngineContext();
    EngineContext(const EngineContext &) = delete;
    EngineContext &operator=(const EngineContext &) = delete;

    double now() const { return clock.nowDays(); }

    const Clock &clock;
    const RegionalFormats formats;
    SystemLog &log;
    EngineGateways gateways;
    HubSender &hub;
    EngineView &view;
    ReceiptStore &receipts;

    InputQueue InputQ;
    ActivityListType ActivityList; // the messages the queue view shows
    EngineVariables vars;
    CommType packet; // the one data packet of SendClientPacket, cleared before each use
    PortUse portUse; // use counts of the output ports, for least-used allocation
    PassLookups passLookups;
};

// `age` is greater than `limit` (both in days), compared to the millisecond so that a
// message exactly as old as the limit is not over it.
bool ageExceeds(double age, double limit);

// The configuration value `name` for this switch's device; empty when there is none. The
// gateway's warnings are logged (index -1, empty id).
QString GetConfigValue(EngineContext &engine, const QString &name);

} // namespace zax
