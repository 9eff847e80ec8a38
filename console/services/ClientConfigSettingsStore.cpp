/*
 * Forwards both calls unchanged to a client configuration that it does not own and that must
 * outlive it.
 */
#include "console/services/ClientConfigSettingsStore.h"

#include "database/ClientConfig.h"

namespace zax {

QString ClientConfigSettingsStore::GetMyConfig(const QString &key)
{
    return config_.GetMyConfig(key);
}

bool ClientConfigSettingsStore::SetMyConfig(const QString &key, const QString &value)
{
    return config_.SetMyConfig(key, value);
}

} // namespace zax
