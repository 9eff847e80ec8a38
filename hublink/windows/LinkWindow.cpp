/*
 * Builds the link window's widgets and lends them to the link's display object through three
 * adapters, so that the display logic works on view interfaces instead of Qt widgets. The
 * constructor attaches the grid and list adapters, and the destructor detaches them before they
 * are destroyed; the frame adapter is passed along with each resize. Sizes cross the adapters in
 * twips and are converted to pixels at the widget. Status text takes another way, by a signal from
 * CommDisplay straight into the label.
 */
#include "hublink/windows/LinkWindow.h"

#include "hublink/CommDisplay.h"
#include "platform/Twips.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace zax {

namespace {

// The lowest byte is red and the third is blue, so 0x0000FF is pure red and 0xFF0000 pure blue.
QColor fromColorValue(std::uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

// Presents a QTableWidget as a LinkGridView. Cells without an item read as empty and get one when
// they are first written or styled.
class LinkWindow::GridAdapter final : public LinkGridView {
public:
    explicit GridAdapter(QTableWidget &t) : t_(t) {}

    int rowCount() const override { return t_.rowCount(); }
    void setRowCount(int rows) override { t_.setRowCount(rows); }
    int columnCount() const override { return t_.columnCount(); }
    int columnWidth(int col) const override { return twips::fromPixels(t_.columnWidth(col)); }
    // A negative width is raised to 0 before it reaches the table.
    void setColumnWidth(int col, int tw) override { t_.setColumnWidth(col, std::max(0, twips::toPixels(tw))); }
    QString cellText(int row, int col) const override
    {
        const QTableWidgetItem *item = t_.item(row, col);
        return item ? item->text() : QString();
    }
    void setCellText(int row, int col, const QString &text) override
    {
        if (QTableWidgetItem *item = t_.item(row, col))
            item->setText(text);
        else
            t_.setItem(row, col, newItem(text));
    }

    // Reports the current cell as one corner of the selection and rowSel and colSel as the
    // opposite one. With rows 2 to 5 selected and row 5 current, rowSel is 2; with row 2 current
    // it is 5. Without a selection around the current cell, both corners are that cell.
    GridCursor cursor() const override
    {
        GridCursor c{t_.currentRow(), t_.currentColumn(), t_.currentRow(), t_.currentColumn()};
        for (const QTableWidgetSelectionRange &r : t_.selectedRanges()) {
            if (r.topRow() <= c.row && c.row <= r.bottomRow() && r.leftColumn() <= c.col && c.col <= r.rightColumn()) {
                c.rowSel = r.topRow() == c.row ? r.bottomRow() : r.topRow();
                c.colSel = r.leftColumn() == c.col ? r.rightColumn() : r.leftColumn();
                break;
            }
        }
        return c;
    }
    void setCursor(const GridCursor &c) override
    {
        // A negative row or column means no current cell, which is also what the table reports as
        // -1 in cursor().
        if (c.row < 0 || c.col < 0) {
            t_.setCurrentCell(-1, -1);
            return;
        }
        // The current cell has to be set first: ClearAndSelect drops the previous selection and
        // would drop the new range too if that were selected before it.
        t_.setCurrentCell(c.row, c.col, QItemSelectionModel::ClearAndSelect);
        if (c.rowSel >= 0 && c.colSel >= 0 && (c.rowSel != c.row || c.colSel != c.col)) {
            // The opposite corner may lie above or to the left, so the corners are sorted into
            // top-left and bottom-right.
            t_.setRangeSelected(QTableWidgetSelectionRange(std::min(c.row, c.rowSel), std::min(c.col, c.colSel),
                                                           std::max(c.row, c.rowSel), std::max(c.col, c.colSel)),
                                true);
        }
    }
    void setCurrentCellLeftCentred() override
    {
        if (QTableWidgetItem *item = currentItem())
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    void setCurrentCellBackColor(std::uint32_t color) override
    {
        if (QTableWidgetItem *item = currentItem())
            item->setBackground(fromColorValue(color));
    }
    void setRedraw(bool on) override { t_.setUpdatesEnabled(on); }

private:
    // The table owns its items.
    static QTableWidgetItem *newItem(const QString &text)
    {
        auto *item = new QTableWidgetItem(text);
        // Leaves out the editable flag, so the operator can select a cell but not type into it.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return item;
    }
    // Creates the missing item, since alignment and background are stored in the item and an empty
    // cell has nowhere to keep them.
    QTableWidgetItem *itemAt(int row, int col)
    {
        QTableWidgetItem *item = t_.item(row, col);
        if (!item) {
            item = newItem(QString());
            t_.setItem(row, col, item);
        }
        return item;
    }
    QTableWidgetItem *currentItem()
    {
        const int row = t_.currentRow();
        const int col = t_.currentColumn();
        return row >= 0 && col >= 0 ? itemAt(row, col) : nullptr;
    }

    QTableWidget &t_;
};

class LinkWindow::ListAdapter final : public LinkListView {
public:
    explicit ListAdapter(QListWidget &l) : l_(l) {}
    void insertLine(int index, const QString &line) override { l_.insertItem(index, line); }
    void selectLine(int index) override { l_.setCurrentRow(index); }
    int lineCount() const override { return l_.count(); }
    // takeItem hands ownership to the caller, so the temporary unique_ptr deletes the item; for an
    // index without a line it holds null and does nothing.
    void removeLine(int index) override { std::unique_ptr<QListWidgetItem>(l_.takeItem(index)); }

private:
    QListWidget &l_;
};

// Lets the display logic measure the window and place the list and grid in it. Outer sizes include
// the window frame, area sizes only the space inside.
class LinkWindow::FrameAdapter final : public LinkFrameView {
public:
    explicit FrameAdapter(LinkWindow &w) : w_(w) {}
    bool isMinimised() const override { return w_.isMinimized(); }
    int outerWidth() const override { return twips::fromPixels(w_.frameGeometry().width()); }
    int outerHeight() const override { return twips::fromPixels(w_.frameGeometry().height()); }
    void setOuterWidth(int tw) override
    {
        // resize() sets the inner width, so the frame's share is taken off first. At 816 pixels
        // outside and 800 inside the frame takes 16, and a request for 900 resizes to 884.
        const int frame = w_.frameGeometry().width() - w_.width();
        w_.resize(twips::toPixels(tw) - frame, w_.height());
    }
    void setOuterHeight(int tw) override
    {
        const int frame = w_.frameGeometry().height() - w_.height();
        w_.resize(w_.width(), twips::toPixels(tw) - frame);
    }
    int areaTop() const override { return 0; }
    int areaWidth() const override { return twips::fromPixels(w_.width()); }
    int areaHeight() const override { return twips::fromPixels(w_.height()); }
    void placeList(int left, int top, int width, int height) override
    {
        // In a very small window the computed size can fall below zero, so it is limited to 0.
        w_.lstClientLog->setGeometry(twips::rect(left, top, std::max(0, width), std::max(0, height)));
    }
    void placeGrid(int left, int top, int width, int height) override
    {
        w_.MSFlexGrid1->setGeometry(twips::rect(left, top, std::max(0, width), std::max(0, height)));
    }

private:
    LinkWindow &w_;
};

// The adapters keep references to the table, the list and this window, so the widgets must exist
// before their adapters are made.
LinkWindow::LinkWindow(CommDisplay &link, QWidget *parent)
    : QWidget(parent), link_(&link), lblError(new QLabel(this)), cmdHide(new QPushButton(QStringLiteral("Hide"), this)),
      lstClientLog(new QListWidget(this)), MSFlexGrid1(new QTableWidget(2, 2, this)),
      grid_(std::make_unique<GridAdapter>(*MSFlexGrid1)), list_(std::make_unique<ListAdapter>(*lstClientLog)),
      frame_(std::make_unique<FrameAdapter>(*this))
{
    setObjectName(QStringLiteral("CommDisplay"));
    setWindowTitle(kTitle);
    lblError->setObjectName(QStringLiteral("lblError"));
    cmdHide->setObjectName(QStringLiteral("cmdHide"));
    lstClientLog->setObjectName(QStringLiteral("lstClientLog"));
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));

    lblError->setGeometry(twips::rect(600, 120, 5775, 255));
    cmdHide->setGeometry(twips::rect(6390, 120, 570, 255));
    connect(cmdHide, &QPushButton::clicked, this, &QWidget::hide);
    // The signal reports later changes only, so the present caption is copied once here.
    lblError->setText(link.statusCaption());
    connect(&link, &CommDisplay::statusCaptionChanged, lblError, &QLabel::setText);

    QFont font(QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint asks for another typewriter font.
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(8.25);
    MSFlexGrid1->setFont(font);
    MSFlexGrid1->horizontalHeader()->hide();
    MSFlexGrid1->verticalHeader()->hide();
    MSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSFlexGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Moving the current cell to set a cell's look must not scroll the operator's view.
    MSFlexGrid1->setAutoScroll(false);

    resize(twips::toPixels(LinkDisplay::kMinWidth), twips::toPixels(2300));
    // Comes last, because from here on the display may use the grid and the list, which are fully
    // set up by now.
    link.display().attach(grid_.get(), list_.get());
}

// The body runs before the members are destroyed, so the display lets go of the adapters while
// they still exist. A null link_ needs no detaching.
LinkWindow::~LinkWindow()
{
    if (link_)
        link_->display().detach();
}

void LinkWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Qt does not support exceptions passing through its event handling, so whatever Form_Resize
    // throws ends here.
    try {
        if (link_)
            link_->display().Form_Resize(*frame_);
    } catch (...) {
        // the layout stays as it was
    }
}

} // namespace zax
