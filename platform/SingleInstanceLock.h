#pragma once

#include <QLockFile>
#include <QString>

namespace zax {

// The machine-wide "another copy runs" test: a lock file that the running copy holds for
// its whole life. A lock left behind by a copy that died (its process is gone) does not
// count; a lock held by a live copy counts however old it is.
//     SingleInstanceLock lock(settings.lockFilePath());
//     if (lock.tryAcquire() != SingleInstanceLock::Result::Acquired) ... end this copy
class SingleInstanceLock {
public:
    enum class Result {
        Acquired,     // this copy holds the lock now
        HeldByOther,  // another running copy holds it
        NotAvailable, // the lock file cannot be made (see errorText())
    };

    explicit SingleInstanceLock(const QString &path);
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // Makes the lock file's folder when it is missing. Does not wait.
    Result tryAcquire();
    bool held() const { return lock_.isLocked(); }
    QString path() const { return path_; }
    // Why the lock file could not be made, for the NotAvailable answer.
    QString errorText() const { return errorText_; }

private:
    QString path_;
    QLockFile lock_;
    QString errorText_;
};

} // namespace zax
