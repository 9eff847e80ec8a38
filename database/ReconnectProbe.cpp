/*
 * Tries to connect on a worker thread until an attempt succeeds or stop() is called. Owner and
 * worker share the fields guarded by mutex_: loop() sets connected_ or failure_, and the take
 * methods hand each out once and reset it. The lock is released during an attempt, so the take
 * methods do not wait for the server.
 */
#include "database/ReconnectProbe.h"

#include "database/SqlAccess.h"
#include "database/SqlDialect.h"
#include "platform/ZaxError.h"

namespace zax {

ReconnectProbe::~ReconnectProbe()
{
    stop();
}

void ReconnectProbe::setInterval(std::chrono::milliseconds interval)
{
    const std::lock_guard lock(mutex_);
    interval_ = interval;
}

void ReconnectProbe::start(const ProbeTarget &target)
{
    std::unique_lock lock(mutex_);
    target_ = target;
    if (running_)
        return;
    lock.unlock();
    // A worker that ended by itself is still joinable, and assigning a new thread over it would
    // terminate the program.
    if (worker_.joinable())
        worker_.join(); // the last probe has ended on its own
    lock.lock();
    running_ = true;
    stopping_ = false;
    connected_ = false;
    worker_ = std::thread([this] { loop(); });
}

bool ReconnectProbe::running() const
{
    const std::lock_guard lock(mutex_);
    return running_;
}

bool ReconnectProbe::takeConnected()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(connected_, false);
}

QString ReconnectProbe::takeFailure()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(failure_, QString());
}

void ReconnectProbe::stop()
{
    {
        // Set under the lock so the worker cannot miss it between testing the flag and falling
        // asleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    const std::lock_guard lock(mutex_);
    running_ = false;
}

void ReconnectProbe::loop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const ProbeTarget target = target_;
        // Counted from the attempt's start: at 2000 ms, a failure after 500 ms is followed by a
        // 1500 ms wait, one after 3000 ms by none.
        const auto next = std::chrono::steady_clock::now() + interval_;
        lock.unlock();
        QString failure;
        try {
            const SqlDialect *dialect = SqlDialect::forDriver(target.driver);
            if (!dialect)
                throw ZaxError(QStringLiteral("Unknown database driver \"%1\"").arg(target.driver));
            SqlConnection probe(*dialect);
            probe.open(target.dataSource, target.catalog);
            probe.close();
        } catch (const ZaxError &e) {
            failure = e.description();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        lock.lock();
        if (failure.isEmpty()) {
            connected_ = true;
            break;
        }
        failure_ = failure;
        wake_.wait_until(lock, next, [this] { return stopping_; });
    }
    running_ = false;
}

} // namespace zax
