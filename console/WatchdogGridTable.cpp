/*
 * Presents a QTableWidget as the watchdog's grid, creating cell items on the first write and
 * converting colours and twips to Qt's terms.
 */
#include "console/WatchdogGridTable.h"

#include "platform/Twips.h"

#include <QTableWidget>

namespace zax {

namespace {

// The position must lie inside the table; both callers check it first and drop writes outside.
QTableWidgetItem &cell(QTableWidget &table, int row, int col)
{
    QTableWidgetItem *item = table.item(row, col);
    if (!item) {
        item = new QTableWidgetItem; // the table owns it
        table.setItem(row, col, item);
    }
    return *item;
}

} // namespace

int WatchdogGridTable::rowCount() const
{
    return table_.rowCount();
}

void WatchdogGridTable::setRowCount(int rows)
{
    table_.setRowCount(rows);
}

QString WatchdogGridTable::text(int row, int col) const
{
    const QTableWidgetItem *item = table_.item(row, col);
    // A cell never written has no item and reads as empty; reading creates none.
    return item ? item->text() : QString();
}

void WatchdogGridTable::setText(int row, int col, const QString &text)
{
    if (row < 0 || row >= table_.rowCount() || col < 0 || col >= table_.columnCount())
        return;
    cell(table_, row, col).setText(text);
}

void WatchdogGridTable::setBackColour(int row, int col, GridColour colour)
{
    if (row < 0 || row >= table_.rowCount() || col < 0 || col >= table_.columnCount())
        return;
    // Red is in the lowest byte, then green, then blue: 0x0000ff becomes (255, 0, 0), pure red.
    cell(table_, row, col).setBackground(QColor(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff));
}

void WatchdogGridTable::setCurrentCell(int row, int col)
{
    table_.setCurrentCell(row, col);
}

void WatchdogGridTable::setColumnCount(int columns)
{
    table_.setColumnCount(columns);
}

void WatchdogGridTable::setColumnWidth(int col, int twips)
{
    table_.setColumnWidth(col, twips::toPixels(twips));
}

} // namespace zax
