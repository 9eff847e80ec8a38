#pragma once

#include <QObject>

#include <memory>

class QWidget;

namespace zax {

class QtMessageRoute;
class SettingsFile;
class frmSwitch;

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
    // The main window's load alone, for a caller that runs the event loop itself: false
    // when another copy runs and nothing was started. The log lines of the load are on
    // standard error as well, so that a start-up that fails says why.
    bool start();
    // Qt's own messages go into the switch log from now on, until the program ends.
    void routeQtMessages(QtMessageRoute &route);
    // What "Exit" does; SIGTERM and SIGINT arrive here through the event loop.
    void exit();

    // The windows as the operator sees them: the main window, and the hub window while it
    // is loaded (null otherwise).
    frmSwitch &mainWindow();
    QWidget *hubWindow();

private:
    struct Parts;
    std::unique_ptr<Parts> p_;
};

// Makes SIGTERM and SIGINT call `program.exit()` from the event loop: the handler itself
// only writes a byte into a pipe.
void routeTerminationSignals(SwitchProgram &program);

} // namespace zax
