/*
 * Runs a watchdog thread that shuts down a duplicated socket when the current exchange outlives
 * its limit. begin() and end() set and clear the due time the thread looks at, and release() joins
 * the thread and resets the state for another watch(). One mutex guards what both threads use.
 */
#include "database/StatementDeadline.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace zax {

StatementDeadline::~StatementDeadline()
{
    release();
}

bool StatementDeadline::watch(int descriptor)
{
    release();
    if (descriptor < 0)
        return false;
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    const std::lock_guard lock(mutex_);
    try {
        // The new thread blocks on mutex_ until watch() returns, so it never sees socket_ before
        // it is set.
        worker_ = std::thread([this] { loop(); });
    } catch (const std::system_error &) {
        ::close(own);
        return false;
    }
    socket_ = own;
    return true;
}

void StatementDeadline::release()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the lock, which loop() needs to wake up and see stopping_.
    if (worker_.joinable())
        worker_.join();
    const std::lock_guard lock(mutex_);
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    due_.reset();
    passed_ = false;
    stopping_ = false;
}

bool StatementDeadline::watching() const
{
    const std::lock_guard lock(mutex_);
    return socket_ >= 0;
}

void StatementDeadline::begin()
{
    const std::lock_guard lock(mutex_);
    passed_ = false;
    if (socket_ >= 0)
        due_ = Clock::now() + limit_;
}

bool StatementDeadline::passed() const
{
    const std::lock_guard lock(mutex_);
    return passed_;
}

bool StatementDeadline::end()
{
    const std::lock_guard lock(mutex_);
    due_.reset();
    return std::exchange(passed_, false);
}

void StatementDeadline::loop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // With a 30 s limit, a wait begun at 0 s ends at 30 s; an exchange begun at 5 s is due at
        // 35 s, so the next round waits 5 s more.
        const Clock::time_point now = Clock::now();
        if (due_ && now >= *due_) {
            ::shutdown(socket_, SHUT_RDWR);
            passed_ = true;
            due_.reset();
            continue;
        }
        // An exchange that begins while this waits is due a whole limit after this wait
        // began at the earliest: the wait never outlasts it, so begin() need not wake it.
        wake_.wait_until(lock, due_ ? *due_ : now + limit_);
    }
}

} // namespace zax
