#pragma once

#include "database/ClientConfig.h"
#include "database/ClientState.h"
#include "database/MessageArchive.h"
#include "database/RoutingLookups.h"
#include "database/SystemDatabase.h"
#include "database/SystemValues.h"
#include "engine/Engine.h"
#include "engine/Gateway.h"
#include "platform/Regional.h"

#include <QString>

namespace zax {

class Clock;
class PortUse;
class Prompt;
class SettingsFile;
class SystemLog;

// The database gateway as the program composes it: one connection and every routine
// group over it, all on one settings file, clock and log. It hands the engine the
// interfaces the engine calls (gateways()), and answers the client-state routines that
// no routine group implements on its own (watchdog, availability, current network,
// activity) by forwarding them.
//
// The client routines reset and show the port allocator's use counts, which the engine
// owns; until attachPortUse() the gateway has no counts to reset and shows 0.
class DatabaseGateway final : public ClientStateGateway {
public:
    DatabaseGateway(const SettingsFile &settings, const Clock &clock, SystemLog &log, Prompt &prompt,
                    RegionalFormats formats, WatchdogGrid &grid, WatchdogWarnings &warnings,
                    DatabaseView *view = nullptr);
    DatabaseGateway(const DatabaseGateway &) = delete;
    DatabaseGateway &operator=(const DatabaseGateway &) = delete;

    // What EngineContext takes. The references stay valid while the gateway lives.
    EngineGateways gateways();
    // The use table the client routines reset and show: the engine's (engine.portUse).
    void attachPortUse(PortUse &portUse) { portUse_.target = &portUse; }

    void UpdateWatchdog(const QString &device) override;
    void SetClientAvailability(const QString &device, int available) override;
    bool UpdateCurrentNetwork(const QString &device, const QString &network) override;
    void UpdateActivity(const QString &device) override;
    std::optional<std::uint64_t> ClientTableWrites() const override { return state_.ClientTableWrites(); }

    SystemDatabase &database() { return db_; }
    SystemValues &systemValues() { return values_; }
    ClientConfig &clientConfig() { return config_; }
    ClientState &clientState() { return state_; }
    RoutingLookups &routing() { return routing_; }
    MessageArchive &archive() { return archive_; }
    DatabaseLogWriter &logWriter() { return logWriter_; }

private:
    // The engine's use table seen through the client routines' interface.
    class EnginePortUse final : public PortUseCounts {
    public:
        void ResetClassPortUse(const QString &device) override;
        std::int32_t PortUseCount(const QString &device) const override;
        PortUse *target = nullptr;
    };

    EnginePortUse portUse_;
    SystemDatabase db_;
    SystemValues values_;
    ClientConfig config_;
    ClientState state_;
    RoutingLookups routing_;
    MessageArchive archive_;
    DatabaseLogWriter logWriter_;
};

} // namespace zax
