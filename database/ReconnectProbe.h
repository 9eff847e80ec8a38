#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zax {

// Where a probe connects: the settings of the switch's own connection.
struct ProbeTarget {
    QString driver;
    QString dataSource;
    QString catalog;
    bool operator==(const ProbeTarget &) const = default;
};

// Finds out in the background when the database can be reached again, so that no window
// thread event waits for a server that does not answer. While running, a worker thread
// opens and closes a connection of its own, one attempt at most every `interval`, until one
// works. The switch's own connection is never touched here: the owner reopens it on its own
// thread once connected() is seen.
//     probe.start(target);          // the connection was lost
//     if (probe.takeConnected()) ... // reopen the own connection
class ReconnectProbe {
public:
    explicit ReconnectProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(2000)) : interval_(interval)
    {}
    ~ReconnectProbe();
    ReconnectProbe(const ReconnectProbe &) = delete;
    ReconnectProbe &operator=(const ReconnectProbe &) = delete;

    void setInterval(std::chrono::milliseconds interval);
    // Starts probing `target` unless a probe runs already; a running one takes the target
    // at its next attempt (the settings are read again on every open).
    void start(const ProbeTarget &target);
    bool running() const;
    // True once, after an attempt has connected (the probe has stopped then).
    bool takeConnected();
    // The description of the newest failed attempt since the last call; empty for none.
    QString takeFailure();
    // Ends a running probe (an attempt under way is waited for, at most its connect time-out).
    void stop();

private:
    void loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread worker_;
    std::chrono::milliseconds interval_;
    ProbeTarget target_;
    bool running_ = false;
    bool stopping_ = false;
    bool connected_ = false;
    QString failure_;
};

} // namespace zax
