/*
 * Passes each database call of the main window straight on, unchanged. The connection takes them
 * all except marking this switch inactive, which goes to the identity routines. No state is kept
 * here: the hit counters and the time of their last display are read from and written to the
 * connection.
 */
#include "console/GatewayConsoleDatabase.h"

#include "database/SystemDatabase.h"
#include "engine/Gateway.h"

namespace zax {

bool GatewayConsoleDatabase::DatabaseReady()
{
    return db_.DatabaseReady();
}

void GatewayConsoleDatabase::ReportDBError(const QString &text)
{
    db_.ReportDBError(text);
}

bool GatewayConsoleDatabase::OpenSystemDatabase()
{
    // A failed open is neither retried nor reported here; the caller gets the result as it is.
    return db_.OpenSystemDatabase();
}

void GatewayConsoleDatabase::CloseSystemDatabase()
{
    db_.CloseSystemDatabase();
}

bool GatewayConsoleDatabase::isOpen() const
{
    return db_.isOpen();
}

void GatewayConsoleDatabase::SetUserIdInactive()
{
    identity_.SetUserIdInactive();
}

std::int32_t GatewayConsoleDatabase::DatabaseHits() const
{
    return db_.DatabaseHits();
}

void GatewayConsoleDatabase::setDatabaseHits(std::int32_t hits)
{
    db_.setDatabaseHits(hits);
}

std::int32_t GatewayConsoleDatabase::LastDatabaseHits() const
{
    return db_.LastDatabaseHits();
}

void GatewayConsoleDatabase::setLastDatabaseHits(std::int32_t hits)
{
    db_.setLastDatabaseHits(hits);
}

double GatewayConsoleDatabase::LastHitsDisplay() const
{
    return db_.LastHitsDisplay();
}

void GatewayConsoleDatabase::setLastHitsDisplay(double days)
{
    db_.setLastHitsDisplay(days);
}

} // namespace zax
