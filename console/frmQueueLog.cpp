/*
 * Shows the relay log text of a QueueLog, with one button that asks the log for a new dump and one
 * that hides the window. The text is read once at construction and afterwards arrives through
 * relayLogChanged. Positions come from queueLogLayout in twips and are turned into pixels on each
 * resize.
 */
#include "console/frmQueueLog.h"

#include "platform/Twips.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

namespace zax {

frmQueueLog::frmQueueLog(QueueLog &log, QWidget *parent)
    : QWidget(parent, Qt::Window), log_(log), txbRelayLog_(new QPlainTextEdit(this)),
      cmdPrintQueue_(new QPushButton(QStringLiteral("Print Queue"), this)),
      cmdExit_(new QPushButton(QStringLiteral("Exit"), this))
{
    setObjectName(QStringLiteral("frmQueueLog"));
    setWindowTitle(QStringLiteral("Contents of Queue"));
    txbRelayLog_->setObjectName(QStringLiteral("txbRelayLog"));
    txbRelayLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txbRelayLog_->setPlainText(log_.RelayLogString());
    cmdPrintQueue_->setObjectName(QStringLiteral("cmdPrintQueue"));
    cmdExit_->setObjectName(QStringLiteral("cmdExit"));

    connect(&log_, &QueueLog::relayLogChanged, txbRelayLog_, &QPlainTextEdit::setPlainText);
    connect(cmdPrintQueue_, &QPushButton::clicked, &log_, &QueueLog::cmdPrintQueue_Click);
    connect(cmdExit_, &QPushButton::clicked, this, &frmQueueLog::cmdExit_Click);
    resize(twips::toPixels(9600), twips::toPixels(6600));
}

void frmQueueLog::cmdExit_Click()
{
    // Hiding leaves the connections in place, so the text box keeps following the log while out of
    // sight.
    hide();
}

void frmQueueLog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmQueueLog::Form_Resize()
{
    // A minimised window keeps its last layout.
    if (isMinimized())
        return;
    const QueueLogLayout l = queueLogLayout(twips::fromPixels(size()));
    txbRelayLog_->setGeometry(twips::toPixels(l.txbRelayLog));
    cmdPrintQueue_->setGeometry(twips::toPixels(l.cmdPrintQueue));
    cmdExit_->setGeometry(twips::toPixels(l.cmdExit));
}

} // namespace zax
