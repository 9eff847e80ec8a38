/*
 * Stamps the last backup for this switch's own device, and renews the connection by closing it
 * before opening.
 */
#include "console/services/GatewayBackupDatabase.h"

#include "database/DatabaseGateway.h"

namespace zax {

void GatewayBackupDatabase::UpdateLastBackUp()
{
    gateway_.systemValues().UpdateLastBackUp(gateway_.database().ownDeviceId());
}

void GatewayBackupDatabase::ReopenDatabase()
{
    gateway_.database().CloseSystemDatabase();
    gateway_.database().OpenSystemDatabase();
}

} // namespace zax
