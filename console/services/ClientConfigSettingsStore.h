#pragma once

#include "hublink/HubSettingsStore.h"

namespace zax {

class ClientConfig;

// The hub link's settings kept in the client configuration table.
class ClientConfigSettingsStore final : public HubSettingsStore {
public:
    explicit ClientConfigSettingsStore(ClientConfig &config) : config_(config) {}

    QString GetMyConfig(const QString &key) override;
    bool SetMyConfig(const QString &key, const QString &value) override;

private:
    ClientConfig &config_;
};

} // namespace zax
