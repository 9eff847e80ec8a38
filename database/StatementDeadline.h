#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace zax {

// Bounds how long one exchange with a database server may keep the calling thread. The
// server's own statement time-out ends a statement the server is working on; a server (or a
// network) that has fallen silent is noticed only on this side: once an exchange has outlived
// its limit, a watchdog thread shuts the connection's socket down, so that the blocked driver
// call fails at once.
//
// The socket is held through a descriptor of its own, duplicated by watch() and closed by
// release(): what the watchdog shuts down is always that connection's socket, even after the
// driver has closed its own descriptor and the process has reused the number. The shutdown
// happens under the lock that end() takes, so an exchange that has ended is never cut.
//     deadline.watch(socket);                   // once the connection is open
//     StatementDeadline::Exchange e(deadline);  // around each call that waits for the server
//     if (e.passed()) ...                       // the socket has been shut down
//     deadline.release();                       // before the connection closes
class StatementDeadline {
public:
    explicit StatementDeadline(std::chrono::milliseconds limit) : limit_(limit) {}
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline &) = delete;
    StatementDeadline &operator=(const StatementDeadline &) = delete;

    std::chrono::milliseconds limit() const { return limit_; }
    // Watches the socket `descriptor` refers to (a socket watched before is released first).
    // False, and nothing watched, for a descriptor that cannot be duplicated (-1: none).
    bool watch(int descriptor);
    // Stops watching and closes the own descriptor.
    void release();
    bool watching() const;

    // An exchange starts now; only one at a time.
    void begin();
    // Whether the running exchange's limit has passed (its socket is shut down).
    bool passed() const;
    // The exchange has ended: true when its limit passed first.
    bool end();

    // begin() and end() around a scope.
    class Exchange {
    public:
        explicit Exchange(StatementDeadline &deadline) : deadline_(deadline) { deadline_.begin(); }
        ~Exchange()
        {
            if (!ended_)
                deadline_.end();
        }
        Exchange(const Exchange &) = delete;
        Exchange &operator=(const Exchange &) = delete;
        bool passed() const { return deadline_.passed(); }
        // Ends the exchange before the scope does; true when its limit had passed.
        bool end()
        {
            ended_ = true;
            return deadline_.end();
        }

    private:
        StatementDeadline &deadline_;
        bool ended_ = false;
    };

private:
    using Clock = std::chrono::steady_clock;
    void loop();

    const std::chrono::milliseconds limit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread worker_;
    int socket_ = -1;                      // the own duplicate, -1 when nothing is watched
    std::optional<Clock::time_point> due_; // of the running exchange
    bool passed_ = false;
    bool stopping_ = false;
};

} // namespace zax
