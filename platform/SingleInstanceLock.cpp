#include "platform/SingleInstanceLock.h"

#include <QDir>
#include <QFileInfo>

namespace zax {

SingleInstanceLock::SingleInstanceLock(const QString &path) : path_(path), lock_(path)
{
    // Only a dead holder makes a lock stale: the running switch holds its lock for weeks,
    // and an age limit would let a second copy take it from under it.
    lock_.setStaleLockTime(0);
}

SingleInstanceLock::Result SingleInstanceLock::tryAcquire()
{
    if (lock_.isLocked())
        return Result::Acquired;
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        errorText_ = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return Result::NotAvailable;
    }
    if (lock_.tryLock(0))
        return Result::Acquired;
    switch (lock_.error()) {
    case QLockFile::LockFailedError:
        return Result::HeldByOther;
    case QLockFile::PermissionError:
        errorText_ = QStringLiteral("no permission to write %1").arg(path_);
        return Result::NotAvailable;
    default:
        errorText_ = QStringLiteral("%1 cannot be written").arg(path_);
        return Result::NotAvailable;
    }
}

} // namespace zax
