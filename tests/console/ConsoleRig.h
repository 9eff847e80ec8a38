/*
 * Stands in for everything the console logic talks to, so that tests run it without a hub,
 * database or screen. Most calls on the doubles append a short name to one shared CallOrder, which
 * lets a test compare the order of calls across different neighbours. The rigs build on one
 * another by inheritance: first the doubles on an engine fixture, then a recording main window
 * with SwitchConsole, then SwitchLifecycle. The doubles keep references to the recorder and the
 * log, so both are declared ahead of whatever uses them. Tests steer the doubles through public
 * fields set before the call.
 */
#pragma once

#include "console/ConsoleDependencies.h"
#include "console/SwitchConsole.h"
#include "console/SwitchLifecycle.h"
#include "platform/Prompt.h"
#include "platform/ZaxError.h"
#include "tests/support/EngineFixture.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace zax {

// What the console's neighbours were asked, in order, as one list shared by all doubles
// ("hub.unload", "db.SetUserIdInactive", "view.tmrQUE off").
struct CallOrder {
    QStringList calls;
    void operator()(const QString &call) { calls.append(call); }
    // Gives the first place of a call, or -1 if it was not made. A test that compares two places
    // should also check for -1, since a missing call would otherwise count as the earlier one.
    int indexOf(const QString &call) const { return calls.indexOf(call); }
};

class FakeHubWindow final : public HubWindow {
public:
    explicit FakeHubWindow(CallOrder &order) : order_(order) {}
    // Set by the test alone: neither load() nor unload() changes it.
    bool connected = false;
    bool loaded = false;
    // Connected() throws, as for a window with no link object.
    bool noLinkObject = false;
    QStringList outputList;
    // The index is not checked, so just 0 and 1 are valid.
    QString records[2] = {QStringLiteral("0"), QString()};
    std::function<void()> onUnload;

    bool Connected() const override
    {
        // Recorded ahead of the throw, so a failed question still shows in the order.
        order_(QStringLiteral("hub.Connected"));
        if (noLinkObject)
            throw ZaxError(QStringLiteral("Object variable or With block variable not set"));
        return connected;
    }
    void load() override
    {
        order_(QStringLiteral("hub.load"));
        loaded = true;
    }
    bool isLoaded() const override { return loaded; }
    void unload() override
    {
        order_(QStringLiteral("hub.unload"));
        // Runs before connected is read, so a test can drop the link from inside the hook and the
        // same unload then succeeds.
        if (onUnload)
            onUnload();
        // With the link up the unload is refused and isLoaded() stays true, which is the state a
        // caller has to wait out.
        if (!connected)
            loaded = false;
    }
    void show() override { order_(QStringLiteral("hub.show")); }
    // The newest line is at index 0.
    void AddToOutputList(const QString &text) override { outputList.prepend(text); }
    QString labRecordsProcessed(int index) const override { return records[index]; }
    void setLabRecordsProcessed(int index, const QString &caption) override { records[index] = caption; }

private:
    CallOrder &order_;
};

class FakeServices final : public SwitchServices {
public:
    explicit FakeServices(CallOrder &order) : order_(order) {}
    std::int16_t initResult = 0;
    bool initThrows = false;
    bool xmlBackupThrows = false;

    std::int16_t InitialiseVariables() override
    {
        order_(QStringLiteral("InitialiseVariables"));
        // The failure comes after the call is recorded and before any result, so initResult has no
        // effect while initThrows is set.
        if (initThrows)
            throw ZaxError(QStringLiteral("Type mismatch"));
        return initResult;
    }
    bool CheckApplWDog() override
    {
        order_(QStringLiteral("CheckApplWDog"));
        return true;
    }
    void TimeForBackup() override { order_(QStringLiteral("TimeForBackup")); }
    void CheckXmlLogBackup() override
    {
        order_(QStringLiteral("CheckXmlLogBackup"));
        if (xmlBackupThrows)
            throw ZaxError(QStringLiteral("Disk full"));
    }

private:
    CallOrder &order_;
};

class FakeReceipts final : public ReceiptConsole {
public:
    explicit FakeReceipts(CallOrder &order) : order_(order) {}
    QStringList statusLines;
    std::int16_t acks = 0;

    void InitXMLAckArray() override { order_(QStringLiteral("InitXMLAckArray")); }
    void loadSender() override { order_(QStringLiteral("loadSender")); }
    void stopSender() override { order_(QStringLiteral("stopSender")); }
    void unloadSender() override { order_(QStringLiteral("unloadSender")); }
    std::int16_t CountXMLAcks() const override { return acks; }
    // Put in front, so XMLStatusText() begins with the newest line.
    void AddXMLStatus(const QString &line) override { statusLines.prepend(line); }
    QString XMLStatusText() const override { return statusLines.join(QLatin1Char('\n')); }

private:
    CallOrder &order_;
};

class FakeQueueView final : public QueueViewRoutines {
public:
    explicit FakeQueueView(CallOrder &order) : order_(order) {}
    int refreshes = 0;
    void AddActivityEntry(int index) override { order_(QStringLiteral("AddActivityEntry(%1)").arg(index)); }
    void FillActivityList() override { order_(QStringLiteral("FillActivityList")); }
    // Counted and left out of the shared order, so a test that compares the list of calls does not
    // meet refreshes in it.
    void RefreshQueueView() override { ++refreshes; }
    void LayoutQueueView() override { order_(QStringLiteral("LayoutQueueView")); }

private:
    CallOrder &order_;
};

class FakeSideWindows final : public SideWindows {
public:
    explicit FakeSideWindows(CallOrder &order) : order_(order) {}
    void unloadAnswerPort() override { order_(QStringLiteral("unloadAnswerPort")); }
    void showQueueLog() override { order_(QStringLiteral("showQueueLog")); }
    void unloadQueueLog() override { order_(QStringLiteral("unloadQueueLog")); }

private:
    CallOrder &order_;
};

// Keeps the open state and the hit counters in plain fields. Unlike the other doubles it also
// writes to the fixture's system log, so it needs that log as well as the recorder.
class FakeConsoleDatabase final : public ConsoleDatabase {
public:
    FakeConsoleDatabase(CallOrder &order, SystemLog &log) : order_(order), log_(log) {}
    bool ready = true;
    bool open = true;
    std::int32_t hits = 0;
    std::int32_t lastHits = 0;
    double lastDisplay = 0.0;
    QStringList reports;

    bool DatabaseReady() override
    {
        order_(QStringLiteral("db.DatabaseReady"));
        return ready;
    }
    // Error texts gather here and not in the shared order.
    void ReportDBError(const QString &text) override { reports.append(text); }
    bool OpenSystemDatabase() override
    {
        order_(QStringLiteral("db.OpenSystemDatabase"));
        // Opening succeeds whatever ready says; the two flags are independent.
        open = true;
        return true;
    }
    void CloseSystemDatabase() override
    {
        order_(QStringLiteral("db.CloseSystemDatabase"));
        open = false;
        // Closing leaves a line in the log, so its place among the other log lines can be tested
        // too.
        log_.AddToSystemLog(-1, QString(), QStringLiteral(" OSD: ODBC Database closed"));
    }
    bool isOpen() const override { return open; }
    void SetUserIdInactive() override { order_(QStringLiteral("db.SetUserIdInactive")); }
    std::int32_t DatabaseHits() const override { return hits; }
    void setDatabaseHits(std::int32_t h) override { hits = h; }
    std::int32_t LastDatabaseHits() const override { return lastHits; }
    void setLastDatabaseHits(std::int32_t h) override { lastHits = h; }
    double LastHitsDisplay() const override { return lastDisplay; }
    void setLastHitsDisplay(double days) override { lastDisplay = days; }

private:
    CallOrder &order_;
    SystemLog &log_;
};

// The main window as the logic sees it: texts by control, captions in order, timers.
class FakeMainWindow final : public MainWindowView {
public:
    explicit FakeMainWindow(CallOrder &order) : order_(order) {}
    QMap<MainText, QString> texts;
    QStringList captions;
    QMap<MainTimer, bool> timers;
    int selectedTab = -1;
    bool minimised = false;
    // In twips, at 15 to the pixel: 9000 is 600 pixels.
    MainWindowGeometry geometry{9000, 9000, 760, 1900, 2500};
    MainWindowLayout applied;
    // The close request a real window raises when closed; the lifecycle under test.
    std::function<void(std::int16_t &)> onClose;
    bool closed = false;

    // A control that was not written yet reads as an empty text.
    QString text(MainText control) const override { return texts.value(control); }
    void setText(MainText control, const QString &text) override { texts[control] = text; }
    void setCaption(const QString &caption) override
    {
        // Kept twice: alone for the sequence of captions, and in the shared order to place each
        // one among the other calls.
        captions.append(caption);
        order_(QStringLiteral("caption ") + caption);
    }
    void showWindow() override { order_(QStringLiteral("view.show")); }
    void selectTab(int index) override
    {
        selectedTab = index;
        order_(QStringLiteral("view.tab %1").arg(index));
    }
    void enableTimer(MainTimer timer, bool enabled) override
    {
        timers[timer] = enabled;
        // Indexed by the value of MainTimer, so the names must stand in the order of that enum. A
        // new timer needs its name here, or the lookup reads past the end.
        static const char *const names[] = {"tmrQUE", "tmrQueView", "tmrSystem"};
        order_(QStringLiteral("view.%1 %2").arg(QLatin1String(names[int(timer)]), enabled ? "on" : "off"));
    }
    // Asks first, as a window does: the handler gets cancel as 0 and keeps the window open by
    // making it anything else. With no handler the window simply closes.
    void closeWindow() override
    {
        order_(QStringLiteral("view.close"));
        std::int16_t cancel = 0;
        if (onClose)
            onClose(cancel);
        if (cancel == 0)
            closed = true;
    }
    // Closes without calling onClose, so a forced unload cannot be cancelled. In the shared order
    // it differs from closeWindow() by its name.
    void unloadWindow() override
    {
        order_(QStringLiteral("view.unload"));
        closed = true;
    }
    void Form_Resize() override { order_(QStringLiteral("view.Form_Resize")); }
    bool isMinimised() const override { return minimised; }
    MainWindowGeometry geometryTwips() const override { return geometry; }
    void applyLayout(const MainWindowLayout &layout) override { applied = layout; }
    // A timer that was not switched yet counts as off.
    bool timerOn(MainTimer t) const { return timers.value(t, false); }

private:
    CallOrder &order_;
};

// The console logic's neighbours as doubles, on an engine on fakes ("s01", queue of 10
// entries). `parts(view)` puts them together with a main window.
struct ConsoleDoubles {
    // Declared first, because the doubles below take a reference to it while they are built. For
    // the same reason the fixture stands before db, which takes its system log.
    CallOrder order;
    EngineFixture f;
    FakeHubWindow hub{order};
    FakeServices services{order};
    FakeReceipts receipts{order};
    FakeQueueView queueView{order};
    FakeSideWindows windows{order};
    FakeConsoleDatabase db{order, f.systemLog};

    ConsoleDoubles() { f.createQueue(10); }
    ConsoleParts partsOn(MainWindowView &view)
    {
        return ConsoleParts{f.engine, db, hub, services, receipts, queueView, windows, view};
    }
};

// The console logic on the doubles and a recording main window.
struct ConsoleRig : ConsoleDoubles {
    // The order of these three matters: parts refers to the view, and the console is built from
    // parts.
    FakeMainWindow view{order};
    ConsoleParts parts = partsOn(view);
    SwitchConsole console{parts};
};

// The lifecycle on the rig, with a lock file of its own and standard error captured.
struct LifecycleRig : ConsoleRig {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    QStringList standardError;
    std::unique_ptr<SwitchLifecycle> life;

    explicit LifecycleRig(DbLogOutput *databaseLog = nullptr)
    {
        // Made in the body, once the folder, the prompt and the list of error texts exist. The two
        // lambdas hold this, so the rig has to stay where it was built.
        life = std::make_unique<SwitchLifecycle>(parts, console, prompt, lockPath(), databaseLog,
                                                 [this](const QString &text) { standardError.append(text); });
        // Closes the circle: the lifecycle asks the view to close, the view asks the lifecycle
        // whether it may, and the cancel value travels back to closeWindow().
        view.onClose = [this](std::int16_t &cancel) { life->Form_QueryUnload(cancel, 0); };
    }
    // The temporary folder starts without its run subfolder, so the lock file's own folder is
    // missing when the lifecycle first runs.
    QString lockPath() const { return dir.filePath(QStringLiteral("run/zax-switch.lock")); }
    // A started switch, the hub window loaded, the calls so far forgotten.
    void start()
    {
        life->Form_Load();
        // Only the calls are dropped; captions, texts and timer states from the start stay in the
        // view.
        order.calls.clear();
    }
};

} // namespace zax
