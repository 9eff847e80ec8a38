#pragma once

#include "console/SwitchConsole.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace zax {

class DbLogOutput;
class Prompt;
class SingleInstanceLock;

// The main window's load, its close request in its two branches, the Exit entry and the
// system tick (3000 ms) that repeats the close until the hub link is down:
//     SwitchLifecycle life(parts, console, prompt, settings.lockFilePath());
//     if (!life.Form_Load()) return life.exitStatus();   // a second copy
//     ... event loop; the window's close request calls life.Form_QueryUnload(cancel, mode)
// Every message still in the queue when the close goes through is archived as it stands,
// and every line still in the switch log is written out, before the program ends.
class SwitchLifecycle {
public:
    // The message boxes: their title, the refusal of a second copy, the failed start-up.
    static QString appTitle();
    static QString anotherCopyText();
    static QString fatalText();

    // `databaseLog`: the switch log's database output (may be null); it is held off for the
    // lines written after the database is closed. `standardError` takes the refusal of a
    // second copy (the program's standard error when not given).
    SwitchLifecycle(ConsoleParts parts, SwitchConsole &console, Prompt &prompt, QString lockFilePath,
                    DbLogOutput *databaseLog = nullptr, std::function<void(const QString &)> standardError = {});
    ~SwitchLifecycle();
    SwitchLifecycle(const SwitchLifecycle &) = delete;
    SwitchLifecycle &operator=(const SwitchLifecycle &) = delete;

    // The load. False when another copy runs (or the lock cannot be taken): nothing was
    // started, and the program ends with exitStatus(). True otherwise, also after a failed
    // start-up, which the system tick then closes.
    bool Form_Load();
    // The close request; `cancel` set to 1 refuses it. `unloadMode` is not looked at.
    void Form_QueryUnload(std::int16_t &cancel, std::int16_t unloadMode);
    void mnuExit_Click();
    void tmrSystem_Timer();

    std::int16_t TerminateFlag() const { return terminateFlag_; }
    // 0 for an orderly run; 1 when a second copy was refused or the start-up failed.
    int exitStatus() const { return exitStatus_; }

private:
    void closeWithLinkUp();
    void closeWithLinkDown();
    void forcedClose();
    // Archives and frees every entry still in the queue.
    void dropTheQueue();
    // Writes out every line still in the switch log.
    void flushWholeLog();
    bool startUp();

    ConsoleParts p_;
    SwitchConsole &console_;
    Prompt &prompt_;
    QString lockFilePath_;
    DbLogOutput *databaseLog_;
    std::function<void(const QString &)> standardError_;
    std::unique_ptr<SingleInstanceLock> lock_;
    std::int16_t terminateFlag_ = 0;
    int exitStatus_ = 0;
};

} // namespace zax
