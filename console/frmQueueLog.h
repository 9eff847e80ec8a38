#pragma once

#include "console/QueueLog.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace zax {

// The queue log window ("Contents of Queue"): shows the queue dump of its QueueLog. "Print
// Queue" makes a fresh dump, "Exit" hides the window, which keeps its text for the next
// showing; the program shows it from the main window's menu and destroys it at shutdown.
class frmQueueLog : public QWidget {
    Q_OBJECT
public:
    explicit frmQueueLog(QueueLog &log, QWidget *parent = nullptr);

    void cmdExit_Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Form_Resize();

    QueueLog &log_;
    QPlainTextEdit *txbRelayLog_;
    QPushButton *cmdPrintQueue_;
    QPushButton *cmdExit_;
};

} // namespace zax
