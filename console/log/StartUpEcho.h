#pragma once

#include "log/SystemLog.h"

#include <QString>

#include <functional>

namespace zax {

// The switch log's lines on standard error while the switch starts, as they are logged: a
// start-up that fails says why, also when it fails before the log files are open (a
// database that cannot be opened, a device that is not found). The program plugs it in as
// the log's tap and stops it once the start-up has run, well or not. Lines that are on
// standard error already (an unattended message box) and Qt's own messages are logged
// inside a Quiet scope and not shown:
//     StartUpEcho echo;
//     log.setTap(&echo);
//     { const StartUpEcho::Quiet quiet(echo); log.AddToSystemLog(-1, QString(), boxLine); }
//     ... echo.stop();   // the start-up is over
class StartUpEcho final : public LogOutput {
public:
    // `write` takes each line (standard error when not given).
    explicit StartUpEcho(std::function<void(const QString &)> write = {});

    // The line as "<id field> <text>" (the text alone without an identifier), its line
    // breaks made blanks so that it stays one line.
    void writeLine(const QString &id, const QString &text) override;
    void stop() { on_ = false; }
    bool on() const { return on_; }

    class Quiet {
    public:
        explicit Quiet(StartUpEcho &echo) : echo_(echo) { ++echo_.quiet_; }
        ~Quiet() { --echo_.quiet_; }
        Quiet(const Quiet &) = delete;
        Quiet &operator=(const Quiet &) = delete;

    private:
        StartUpEcho &echo_;
    };

private:
    std::function<void(const QString &)> write_;
    bool on_ = true;
    int quiet_ = 0;
};

} // namespace zax
