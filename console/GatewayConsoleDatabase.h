#pragma once

#include "console/ConsoleDependencies.h"

namespace zax {

class IdentityGateway;
class SystemDatabase;

// The main window's database routines on the gateway's connection and this switch's
// identity routines (both outlive it).
class GatewayConsoleDatabase final : public ConsoleDatabase {
public:
    GatewayConsoleDatabase(SystemDatabase &db, IdentityGateway &identity) : db_(db), identity_(identity) {}

    bool DatabaseReady() override;
    void ReportDBError(const QString &text) override;
    bool OpenSystemDatabase() override;
    void CloseSystemDatabase() override;
    bool isOpen() const override;
    void SetUserIdInactive() override;
    std::int32_t DatabaseHits() const override;
    void setDatabaseHits(std::int32_t hits) override;
    std::int32_t LastDatabaseHits() const override;
    void setLastDatabaseHits(std::int32_t hits) override;
    double LastHitsDisplay() const override;
    void setLastHitsDisplay(double days) override;

private:
    SystemDatabase &db_;
    IdentityGateway &identity_;
};

} // namespace zax
