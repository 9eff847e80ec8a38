#pragma once

#include "LinkFixture.h"

#include "hublink/HubSettingsStore.h"
#include "hublink/LinkWindowVisibility.h"
#include "hublink/ListBox.h"
#include "hublink/TCPHub.h"
#include "hublink/TCPSettings.h"
#include "platform/Prompt.h"
#include "platform/SettingsFile.h"

#include <QCoreApplication>
#include <QMap>
#include <QPasswordDigestor>
#include <QTemporaryDir>

#include <memory>

namespace zax::test {

// The client configuration rows of this switch, in memory.
struct MemoryStore final : HubSettingsStore {
    QString GetMyConfig(const QString &key) override { return rows.value(key); }
    bool SetMyConfig(const QString &key, const QString &value) override
    {
        rows.insert(key, value);
        return true;
    }
    QMap<QString, QString> rows;
};

struct FixedVariables final : HubLinkVariablesSource {
    void LoadTCPVariables(HubLinkVariables &) override {}
    void GetSystemSettings(HubLinkVariables &values) override
    {
        values.RemotePort = port;
        values.RemoteAddress = address;
    }
    std::int32_t port = 6000;
    QString address = QStringLiteral("127.0.0.1");
};

struct StringListBox final : ListBox {
    int count() const override { return static_cast<int>(lines.size()); }
    void removeItem(int index) override { lines.removeAt(index); }
    void insertItem(int index, const QString &text) override { lines.insert(index, text); }
    void setCurrentRow(int index) override { current = index; }
    QStringList lines;
    int current = -1;
};

struct RecordingLinkWindow final : LinkWindowVisibility {
    void show() override
    {
        visible = true;
        events << QStringLiteral("show");
    }
    void hide() override
    {
        visible = false;
        events << QStringLiteral("hide");
    }
    bool isVisible() const override { return visible; }
    bool visible = false;
    QStringList events;
};

struct RecordingTarget final : ReceivedTextTarget {
    void DoRecievedData(const QString &srce) override
    {
        texts << srce;
        if (onText)
            onText(srce);
    }
    QStringList texts;
    std::function<void(const QString &)> onText;
};

// The hub window as the headless logic sees it: every caption written, the list, the
// menus, the panel, the timers.
struct RecordingHubView final : HubWindowView {
    QString caption() const override { return captionText; }
    void setCaption(const QString &text) override
    {
        captionText = text;
        captions << text;
    }
    void setBusy(bool b) override { busy = b; }
    void unloadHubWindow() override { ++unloads; }
    void showPasswordPanel(const PasswordPanelLook &look) override
    {
        panel = look;
        if (look.clearBoxes)
            boxes = {};
        ++panelShown;
    }
    QString passwordText(int box) const override { return boxes[static_cast<std::size_t>(box)]; }
    void setSetupFramesEnabled(bool enabled) override { framesEnabled = enabled; }
    void setVersionLabel(const QString &text) override { version = text; }
    void setBanner(const QString &text) override { banner << text; }
    void setMaxOutputListText(const QString &text) override { maxOutputList = text; }
    QString recordsProcessed(int index) const override { return records[static_cast<std::size_t>(index)]; }
    void setRecordsProcessed(int index, const QString &text) override
    {
        records[static_cast<std::size_t>(index)] = text;
    }
    ListBox &outputList() override { return list; }
    void setTimerTCPEnabled(bool enabled) override { timerTCP = enabled; }
    void setLinkTimersEnabled(bool enabled) override { linkTimers = enabled; }
    void hideHubWindow() override { hidden = true; }
    void showCommsMenu(const CommsMenuLook &look) override { menu = look; }
    void showMenuTicks(bool autoConnect, bool autoShow, bool commsLocked) override
    {
        ticks = {autoConnect, autoShow, commsLocked};
    }

    QString captionText;
    QStringList captions;
    bool busy = false;
    int unloads = 0;
    PasswordPanelLook panel;
    int panelShown = 0;
    std::array<QString, 3> boxes;
    bool framesEnabled = true;
    QString version;
    QStringList banner;
    QString maxOutputList;
    std::array<QString, 2> records;
    StringListBox list;
    bool timerTCP = false;
    bool linkTimers = false;
    bool hidden = false;
    CommsMenuLook menu;
    std::array<bool, 3> ticks{};
};

// A stored hash of `password` naming `rounds`, made as another writer of the table might.
inline QString hashWithRounds(const QString &password, int rounds)
{
    const QByteArray salt("salt-of-sixteen!");
    const QByteArray hash =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, 32);
    return QStringLiteral("PBKDF2-SHA256$%1$%2$%3")
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

// Settings over an in-memory store and a settings file that holds nothing.
struct SettingsRig {
    SettingsRig()
        : registry(dir.filePath(QStringLiteral("none.ini"))),
          settings(store, registry, variables, clock, RegionalFormats(), log)
    {
        settings.OwnDeviceId = QStringLiteral("s01");
    }
    TestClock clock;
    SystemLog log;
    QTemporaryDir dir;
    MemoryStore store;
    FixedVariables variables;
    SettingsFile registry;
    TCPSettings settings;
};

// The hub window's logic with the real link object, against a stand-in hub on loopback.
// The timers are the test's: step() moves the clock 500 ms and runs what would fire.
// What a hub window is made with: settings, the link's codec and client log, a stand-in
// hub on a free loopback port that the settings name, the prompt, the hand-over target and
// the link window.
struct HubWindowParts {
    HubWindowParts()
        : codec(rig.clock, QLatin1Char('.'),
                [this](const QString &line) { rig.log.AddToSystemLog(-1, QString(), line); }),
          hub(codec)
    {
        hub.listen(0);
        rig.variables.port = hub.port();
    }
    SettingsRig rig;
    CommShared codec;
    ClientLogRing ring;
    StandInHub hub;
    ScriptedPrompt prompt;
    RecordingTarget target;
    RecordingLinkWindow linkWindow;
};

struct HubWindowFixture : HubWindowParts {
    HubWindowFixture() : tcp(rig.settings, codec, rig.log, ring, prompt, target, view, &linkWindow)
    {
        rig.settings.Variables.HubWait = 2;
        rig.settings.Variables.HubAttempts = 2;
    }

    // One 500 ms step: tmrTCP and tmr_HubState every step, the Engine every fourth, and the
    // socket events that have come in (waiting up to 10 ms for them).
    void step()
    {
        rig.clock.advanceMSecs(500);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (++steps % 4 == 0 && view.linkTimers)
            tcp.Engine_Timer();
        if (view.linkTimers)
            tcp.tmr_HubState_Timer();
        if (view.timerTCP)
            tcp.tmrTCP_Timer();
    }
    // Steps until `done` holds, at most `maxSteps` times.
    template <typename Pred> bool stepUntil(Pred done, int maxSteps = 400)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (done())
                return true;
            step();
        }
        return done();
    }
    // What the window does when the state machine unloads it.
    void closeWindow()
    {
        if (!tcp.Form_QueryUnload())
            tcp.Form_Unload();
    }

    RecordingHubView view;
    TCPHub tcp;
    int steps = 0;
};

} // namespace zax::test
