#pragma once

#include "console/services/ClientConfigSettingsStore.h"
#include "console/services/SystemValuesHubVariables.h"
#include "database/ClientConfig.h"
#include "database/SystemValues.h"
#include "hublink/TCPSettings.h"
#include "platform/Prompt.h"
#include "platform/SettingsFile.h"
#include "tests/support/DbFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace zax::test {

// The hub link's settings over a real client configuration table: the demo database with
// this switch as s01, and a settings file of the test's own in place of the old store.
struct HubSettingsRig : testsupport::GatewayRig {
    explicit HubSettingsRig(testsupport::TestEngine engine, const QString &iniText = QString())
        : GatewayRig(engine), config(sys), store(config), values(sys, clock, prompt), variables(values)
    {
        sys.setOwnDeviceId(QStringLiteral("s01"));
        useSettingsFile(iniText);
    }

    // Starts the settings afresh over a settings file holding `iniText`, as a new start of
    // the switch would.
    void useSettingsFile(const QString &iniText)
    {
        const QString path = dir.filePath(QStringLiteral("zax-%1.ini").arg(++files));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(iniText.toUtf8());
        f.close();
        registry = std::make_unique<SettingsFile>(path);
        settings = std::make_unique<TCPSettings>(store, *registry, variables, clock, RegionalFormats(), log);
        settings->OwnDeviceId = QStringLiteral("s01");
    }

    QString stored(const QString &param)
    {
        RowSet rs = db.sql().query(
            QStringLiteral("SELECT Value FROM ZAXClientConfig WHERE Device = 's01' AND Parameter = ?"), {param});
        return rs.atEnd() ? QStringLiteral("<none>") : rs.textOrEmpty(QStringLiteral("Value"));
    }
    void put(const QString &param, const QString &value) { config.SetMyConfig(param, value); }

    ScriptedPrompt prompt;
    ClientConfig config;
    ClientConfigSettingsStore store;
    SystemValues values;
    SystemValuesHubVariables variables;
    QTemporaryDir dir;
    int files = 0;
    std::unique_ptr<SettingsFile> registry;
    std::unique_ptr<TCPSettings> settings;
};

} // namespace zax::test
