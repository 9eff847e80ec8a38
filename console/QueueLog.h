#pragma once

#include "log/SystemLog.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

namespace zax {

// The queue log window's content: the queue dump last inserted, which the window shows.
// Its "Print Queue" button makes a fresh dump.
//     QueueLog queueLog(systemLog, [&] { return PrintQueue(engine); });
class QueueLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 10000; // characters the window keeps of a dump

    QueueLog(SystemLog &log, std::function<QString()> printQueue, QObject *parent = nullptr);

    // Keeps the first kMaxLength characters of `StringToInsert` and shows them.
    void InsertRelayLog(const QString &StringToInsert);
    // The "Print Queue" button: a dump of the queue as it is now, inserted. A dump that
    // fails is logged and the text shown before stays.
    void cmdPrintQueue_Click();

    const QString &RelayLogString() const { return relayLogString_; }

signals:
    void relayLogChanged(const QString &text);

private:
    SystemLog &log_;
    std::function<QString()> printQueue_;
    QString relayLogString_;
};

// Where the window's controls go for a window of `window` twips: the text fills it but for
// the buttons' strip at the bottom, the buttons at its right, clear of the text.
struct QueueLogLayout {
    QRect txbRelayLog;
    QRect cmdPrintQueue;
    QRect cmdExit;
};
QueueLogLayout queueLogLayout(const QSize &window);

} // namespace zax
