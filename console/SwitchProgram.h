#pragma once

#include <QObject>

#include <memory>

namespace zax {

class SettingsFile;

// The whole switch as the program runs it: every object built in the order it needs the
// others, the real pieces plugged into each other's interfaces, the windows and timers
// wired. main() makes the application and the settings file and calls run().
//     SwitchProgram program(settings, unattended);
//     return program.run();   // the exit status
class SwitchProgram : public QObject {
    Q_OBJECT

public:
    // `unattended`: no display; message boxes go to the log and standard error and take
    // their default answer.
    SwitchProgram(const SettingsFile &settings, bool unattended, QObject *parent = nullptr);
    ~SwitchProgram() override;

    // The main window's load, the event loop until the window has closed, and the exit
    // status: 0 for an orderly run, 1 when a second copy was refused or start-up failed.
    int run();
    // What "Exit" does; SIGTERM and SIGINT arrive here through the event loop.
    void exit();

private:
    struct Parts;
    std::unique_ptr<Parts> p_;
};

// Makes SIGTERM and SIGINT call `program.exit()` from the event loop: the handler itself
// only writes a byte into a pipe.
void routeTerminationSignals(SwitchProgram &program);

} // namespace zax
