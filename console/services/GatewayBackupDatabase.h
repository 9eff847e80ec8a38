#pragma once

#include "console/log/LogBackups.h"

namespace zax {

class DatabaseGateway;

// The log backup's database steps on the gateway: this switch's LastBackUp stamp and a
// fresh connection.
class GatewayBackupDatabase final : public BackupDatabase {
public:
    explicit GatewayBackupDatabase(DatabaseGateway &gateway) : gateway_(gateway) {}

    void UpdateLastBackUp() override;
    void ReopenDatabase() override;

private:
    DatabaseGateway &gateway_;
};

} // namespace zax
