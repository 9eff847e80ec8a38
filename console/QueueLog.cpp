/*
 * Keeps the latest queue dump, cut to a fixed length, and announces each change by a signal; also
 * computes the window's layout. The dump itself comes from the function given at construction.
 */
#include "console/QueueLog.h"

#include "engine/EntryTrap.h"

#include <exception>
#include <utility>

namespace zax {

QueueLog::QueueLog(SystemLog &log, std::function<QString()> printQueue, QObject *parent)
    : QObject(parent), log_(log), printQueue_(std::move(printQueue))
{}

void QueueLog::InsertRelayLog(const QString &StringToInsert)
{
    relayLogString_ = StringToInsert.left(kMaxLength);
    emit relayLogChanged(relayLogString_);
}

void QueueLog::cmdPrintQueue_Click()
{
    try {
        // The dump is complete before the insert begins, so a throw while making it leaves the old
        // text in place.
        InsertRelayLog(printQueue_());
    } catch (const std::exception &e) {
        log_.AddToSystemLog(-1, QString(),
                            QStringLiteral("PrintQueue: Error: Windows reports ") + trappedErrorDescription(e));
    }
}

QueueLogLayout queueLogLayout(const QSize &window)
{
    constexpr int kMargin = 50;
    constexpr int kButtonWidth = 1200;
    constexpr int kButtonHeight = 375;
    const int w = window.width();
    const int h = window.height();
    QueueLogLayout l;
    l.txbRelayLog = QRect(kMargin, kMargin, std::max(0, w - 300), std::max(0, h - 700));
    // 1200 above the bottom the buttons would lie over the text's last lines: they take the
    // strip under it, the text's margin below its edge.
    const int buttonTop = l.txbRelayLog.top() + l.txbRelayLog.height() + kMargin;
    // In a 10000 by 6000 window the text is 5300 high from 50, so the buttons start at 5400 and
    // end at 5775. This one spans 8000 to 9200, the other 6600 to 7800.
    l.cmdExit = QRect(w - 2000, buttonTop, kButtonWidth, kButtonHeight);
    l.cmdPrintQueue = QRect(w - 3400, buttonTop, kButtonWidth, kButtonHeight);
    return l;
}

} // namespace zax
