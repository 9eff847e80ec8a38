#include "console/log/QtMessageRoute.h"

#include "platform/StandardError.h"

#include <QMetaObject>
#include <QTimer>

#include <cmath>
#include <utility>

namespace zax {

namespace {

// Qt keeps one message handler for the whole process: the route it calls is the one piece
// of global state here, guarded by its own lock.
QBasicMutex routeLock;
QtMessageRoute *currentRoute = nullptr;
QtMessageHandler previousHandler = nullptr;
// A message that Qt raises while the handler runs on the same thread (posting the drain,
// say) goes straight to standard error rather than into the handler again.
thread_local bool inHandler = false;

constexpr int kMaxRemembered = 1000;

void writeAsQtDoes(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (previousHandler != nullptr) {
        previousHandler(type, context, text);
        return;
    }
    writeToStandardError(qFormatLogMessage(type, context, text));
}

void routeMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (inHandler) {
        writeAsQtDoes(type, context, text);
        return;
    }
    inHandler = true;
    bool kept = false;
    if (type != QtFatalMsg) {
        const QMutexLocker lock(&routeLock);
        kept = currentRoute != nullptr && currentRoute->take(text);
    }
    if (!kept || type == QtCriticalMsg || type == QtFatalMsg)
        writeAsQtDoes(type, context, text);
    inHandler = false;
}

} // namespace

QtMessageRoute::QtMessageRoute(const Clock &clock, QObject *parent) : QObject(parent), clock_(clock)
{}

QtMessageRoute::~QtMessageRoute()
{
    {
        const QMutexLocker lock(&routeLock);
        if (currentRoute == this) {
            qInstallMessageHandler(previousHandler);
            currentRoute = nullptr;
        }
    }
    for (const QString &line : std::as_const(pending_))
        writeToStandardError(line);
}

void QtMessageRoute::install()
{
    const QMutexLocker lock(&routeLock);
    if (currentRoute == this)
        return;
    const QtMessageHandler before = qInstallMessageHandler(routeMessage);
    if (currentRoute == nullptr)
        previousHandler = before;
    currentRoute = this;
}

void QtMessageRoute::attach(std::function<void(const QString &)> addLine, std::function<bool()> logBusy)
{
    addLine_ = std::move(addLine);
    logBusy_ = std::move(logBusy);
    const QMutexLocker lock(&mutex_);
    attached_ = true;
    detached_ = false;
    if (!pending_.isEmpty() || dropped_ > 0)
        post();
}

void QtMessageRoute::detach()
{
    {
        const QMutexLocker lock(&mutex_);
        detached_ = true;
    }
    drain();
    const QMutexLocker lock(&mutex_);
    attached_ = false;
    addLine_ = {};
    logBusy_ = {};
}

bool QtMessageRoute::take(const QString &text)
{
    const qint64 now = std::llround(clock_.nowDays() * 86400000.0);
    const QMutexLocker lock(&mutex_);
    if (detached_)
        return false;
    const auto last = lastTaken_.constFind(text);
    if (last != lastTaken_.constEnd() && now - *last < kRepeatMs)
        return true;
    if (pending_.size() >= kMaxPending) {
        ++dropped_;
        return true;
    }
    if (lastTaken_.size() >= kMaxRemembered) {
        // Only the texts of the last minute matter.
        lastTaken_.removeIf([now](const auto &entry) { return now - entry.value() >= kRepeatMs; });
        if (lastTaken_.size() >= kMaxRemembered)
            lastTaken_.clear();
    }
    lastTaken_.insert(text, now);
    pending_.append(QStringLiteral("QT: ") + text);
    if (attached_)
        post();
    return true;
}

void QtMessageRoute::post()
{
    // Under mutex_: one drain in flight at a time.
    if (posted_)
        return;
    posted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { drain(); }, Qt::QueuedConnection);
}

void QtMessageRoute::drain()
{
    if (!addLine_)
        return;
    if (logBusy_ && logBusy_()) {
        // Called from inside an output that lets events run: the lines wait for the flush.
        QTimer::singleShot(kBusyRetryMs, this, [this] { drain(); });
        return;
    }
    QStringList lines;
    int dropped = 0;
    {
        const QMutexLocker lock(&mutex_);
        lines.swap(pending_);
        dropped = std::exchange(dropped_, 0);
        posted_ = false;
    }
    for (const QString &line : std::as_const(lines))
        addLine_(line);
    if (dropped > 0)
        addLine_(QStringLiteral("QT: %1 more messages of Qt were not logged").arg(dropped));
}

} // namespace zax
