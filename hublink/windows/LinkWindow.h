#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace zax {

class CommDisplay;

// The link window of CommDisplay: the status label, the client log and the property grid
// of the member record. It only shows what the link's display tells it; the link runs
// the same with the window closed or never made. Created hidden; show(), hide() and
// isVisible() are those of any window, and "Hide" hides it.
class LinkWindow : public QWidget {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("ComClass - Version 4.00.00");

    // The link must outlive the window's use of it; a link destroyed first is let go.
    explicit LinkWindow(CommDisplay &link, QWidget *parent = nullptr);
    ~LinkWindow() override;

    QTableWidget *grid() const { return MSFlexGrid1; }
    QListWidget *clientLog() const { return lstClientLog; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class GridAdapter;
    class ListAdapter;
    class FrameAdapter;

    QPointer<CommDisplay> link_;
    QLabel *lblError;
    QPushButton *cmdHide;
    QListWidget *lstClientLog;
    QTableWidget *MSFlexGrid1;
    std::unique_ptr<GridAdapter> grid_;
    std::unique_ptr<ListAdapter> list_;
    std::unique_ptr<FrameAdapter> frame_;
};

} // namespace zax
