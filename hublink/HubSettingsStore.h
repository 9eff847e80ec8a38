#pragma once

#include <QString>

namespace zax {

// Where the hub link keeps its settings: the client configuration rows of this switch's
// device. The program backs it with the database gateway; the link itself knows no database.
class HubSettingsStore {
public:
    virtual ~HubSettingsStore() = default;
    // The stored value of `key` for this switch's device; empty when there is none.
    virtual QString GetMyConfig(const QString &key) = 0;
    // Stores `value` for this switch's device, adding the row when it is missing. False when
    // nothing was stored.
    virtual bool SetMyConfig(const QString &key, const QString &value) = 0;
};

} // namespace zax
