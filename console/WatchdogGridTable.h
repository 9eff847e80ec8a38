#pragma once

#include "database/ClientState.h"

class QTableWidget;

namespace zax {

// The client watchdog grid fgWatchdog as the client routines fill it: row 0 of the table
// is the headings row, as the routines count rows.
class WatchdogGridTable final : public WatchdogGrid {
public:
    explicit WatchdogGridTable(QTableWidget &table) : table_(table) {}

    int rowCount() const override;
    void setRowCount(int rows) override;
    QString text(int row, int col) const override;
    void setText(int row, int col, const QString &text) override;
    void setBackColour(int row, int col, GridColour colour) override;
    void setCurrentCell(int row, int col) override;
    void setColumnCount(int columns) override;
    void setColumnWidth(int col, int twips) override;

private:
    QTableWidget &table_;
};

} // namespace zax
