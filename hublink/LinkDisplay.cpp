/*
 * Draws the link's member record into a two-column grid and its log lines into a list, either of
 * which may be absent. Setters report a row through ShowField, or the mode through ShowMode, and
 * both remember that the row was written even without a grid. attach() uses that memory to fill in
 * a grid that arrives late. Log lines pass through a ring that is emptied on each insert, so lines
 * logged without a list are gone.
 */
#include "hublink/LinkDisplay.h"

#include "platform/OleDate.h"

namespace zax {

namespace {

// Indexed by row number, so the order must match the row constants: the heading comes first and
// State last. An entry added here without its constant would shift the captions below it.
const std::array<const char *, LinkDisplay::kRows> kCaptions = {
    "Property",      "Identifier", "Mode",        "SystemStateDES", "Address",        "Port",         "Description",
    "ServerAddress", "ServerPort", "Packets",     "LastPacket",     "RPackets",       "LastRPacket",  "OPackets",
    "LastOPacket",   "BufferSize", "BufferMax",   "RemoteBuffer",   "LastConnection", "MemberExpire", "Created",
    "WatchDog",      "LastWDog",   "ExpWatchDog", "ExpNextWDog",    "Socket",         "MapTo",        "SystemState",
    "TimeOut",       "Buffer",     "State"};

// Ties one flag of the mode word to the tag that ModeText() prints for it.
struct ModeBit {
    std::int16_t bit;
    const char *name;
};
// In the order of their groups, left to right.
const std::array<ModeBit, 10> kModeBits = {{{kModePEN, "PEN"},
                                            {kModeOUT, "OUT"},
                                            {kModeCON, "CON"},
                                            {kModeWDG, "WDG"},
                                            {kModeLTH, "LTH"},
                                            {kModeBUF, "BUF"},
                                            {kModeFLH, "FLH"},
                                            {kModeSTC, "STC"},
                                            {kModeNWT, "NWT"},
                                            {kModeSYN, "SYN"}}};

} // namespace

LinkDisplay::LinkDisplay(const CommMemberType &member, RegionalFormats formats)
    : member_(member), formats_(std::move(formats))
{}

// Rows no setter has reported stay blank. The mode has its own flag, modeShown_, because
// ShowField() refuses that row. The captions and row count are set up before values are written.
void LinkDisplay::attach(LinkGridView *grid, LinkListView *list)
{
    grid_ = grid;
    list_ = list;
    if (!grid_)
        return;
    InitPropertyGrid();
    for (int row = kRowIdentifier; row < kRows; ++row) {
        if (written_.test(row))
            ShowField(row);
    }
    if (modeShown_)
        writeMode(member_.Mode);
}

// The views are held as plain pointers, so a window must detach before it destroys them. Rows
// reported afterwards are still remembered for the next attach().
void LinkDisplay::detach()
{
    grid_ = nullptr;
    list_ = nullptr;
}

QString LinkDisplay::caption(int row)
{
    return row >= 0 && row < kRows ? QString::fromLatin1(kCaptions[row]) : QString();
}

QString LinkDisplay::fieldText(int row) const
{
    // Periods use the same formatter as points in time, since both are days held as a double: a
    // WatchDog of 300 seconds is 300/86400, about 0.00347.
    const auto date = [this](double days) { return oledate::generalDateText(days, formats_); };
    const CommMemberType &m = member_;
    switch (row) {
    case kRowIdentifier:
        return m.Identifier;
    case kRowMode:
        return ModeText(m.Mode);
    case kRowSystemStateDES:
        return m.SystemStateDES;
    case kRowAddress:
        return m.Address;
    case kRowPort:
        return QString::number(m.port);
    case kRowDescription:
        return m.Description;
    case kRowServerAddress:
        return m.ServerAddress;
    case kRowServerPort:
        return QString::number(m.ServerPort);
    case kRowPackets:
        return QString::number(m.Packets);
    case kRowLastPacket:
        return date(m.LastPacket);
    case kRowRPackets:
        return QString::number(m.RPackets);
    case kRowLastRPacket:
        return date(m.LastRPacket);
    case kRowOPackets:
        return QString::number(m.OPackets);
    case kRowLastOPacket:
        return date(m.LastOPacket);
    case kRowBufferSize:
        return QString::number(m.BufferSize());
    case kRowBufferMax:
        return QString::number(m.BufferMax);
    case kRowRemoteBuffer:
        return QString::number(m.RemoteBuffer);
    case kRowLastConnection:
        return date(m.LastConnection);
    case kRowMemberExpire:
        return date(m.MemberExpire);
    case kRowCreated:
        return date(m.Created);
    case kRowWatchDog:
        return date(m.WatchDog);
    case kRowLastWDog:
        return date(m.LastWDog);
    case kRowExpWatchDog:
        return date(m.ExpWatchDog);
    case kRowExpNextWDog:
        return date(m.ExpNextWDog);
    case kRowSocket:
        return QString::number(m.socket);
    case kRowMapTo:
        return QString::number(m.MapTo);
    case kRowSystemState:
        return QString::number(m.SystemState);
    case kRowTimeOut:
        return QString::number(m.TimeOut);
    case kRowBuffer:
        return m.Buffer;
    default:
        return QString(); // the heading and State have no value
    }
}

void LinkDisplay::ShowField(int row)
{
    // Mode is left to ShowMode(), which also colours the cell.
    if (row <= kRowHeading || row >= kRowState || row == kRowMode)
        return;
    // Marked before the grid test, so that a later attach() knows to draw the row. The value
    // itself comes from the member record, so a setter must store it before calling.
    written_.set(row);
    if (!grid_)
        return;
    const QString text = fieldText(row);
    if (grid_->cellText(row, kValueCol) != text)
        grid_->setCellText(row, kValueCol, text);
}

// Set or clear, each flag takes five characters, so a tag keeps its place in the text. With only
// CON set the text begins "[...][...][CON][...]".
QString LinkDisplay::ModeText(std::int16_t mode)
{
    QString text;
    for (const ModeBit &b : kModeBits)
        text +=
            (mode & b.bit) != 0 ? QLatin1Char('[') + QLatin1String(b.name) + QLatin1Char(']') : QStringLiteral("[...]");
    return text;
}

std::uint32_t LinkDisplay::ModeColor(std::int16_t mode)
{
    // WDG is tested first, so a mode with both WDG and CON is yellow, not green.
    if ((mode & kModeWDG) != 0)
        return kYellow;
    if ((mode & kModeCON) != 0)
        return kGreen;
    return kWhite;
}

// An unchanged mode is not drawn, so the cell stays blank until the first change. Without a grid
// only the flag is kept, and attach() later draws the mode found in the member record.
void LinkDisplay::ShowMode(std::int16_t previous, std::int16_t value)
{
    if (previous == value)
        return;
    modeShown_ = true;
    if (grid_)
        writeMode(value);
}

// Uses grid_ unchecked; both callers test it first.
void LinkDisplay::writeMode(std::int16_t mode)
{
    grid_->setCellText(kRowMode, kValueCol, ModeText(mode));
    SetGridCellColor(ModeColor(mode), kValueCol, kRowMode);
}

void LinkDisplay::InitPropertyGrid()
{
    if (!grid_)
        return;
    alignEveryCell();
    grid_->setRowCount(kRows);
    grid_->setColumnWidth(0, kCaptionWidth);
    grid_->setColumnWidth(1, kValueWidth);
    grid_->setCellText(kRowHeading, 0, caption(kRowHeading));
    grid_->setCellText(kRowHeading, 1, QStringLiteral("Value"));
    for (int row = kRowIdentifier; row < kRows; ++row)
        grid_->setCellText(row, 0, caption(row));
}

void LinkDisplay::alignEveryCell()
{
    for (int row = 0; row < grid_->rowCount(); ++row) {
        for (int col = 0; col < grid_->columnCount(); ++col) {
            // Alignment applies to the current cell, so the cursor has to visit each one; it ends
            // on the last.
            grid_->setCursor({row, col, row, col});
            grid_->setCurrentCellLeftCentred();
        }
    }
}

void LinkDisplay::SetGridCellColor(std::uint32_t Color, int Col, int Row)
{
    if (!grid_)
        return;
    // Colouring also works on the current cell, so the cursor is moved there and put back, with
    // redraw off to keep the move from showing.
    grid_->setRedraw(false);
    const GridCursor saved = grid_->cursor();
    grid_->setCursor({Row, Col, Row, Col});
    grid_->setCurrentCellBackColor(Color);
    grid_->setCursor(saved);
    grid_->setRedraw(true);
}

// DisplayLogIn is the next slot to fill and returns to 0 after slot kLogSlots - 1. Equal in and
// out positions mean an empty ring.
void LinkDisplay::InsertClientLog(const QString &stampedLine)
{
    DisplayLog[DisplayLogIn] = stampedLine;
    DisplayLogIn = static_cast<std::int16_t>(DisplayLogIn + 1 > kLogSlots - 1 ? 0 : DisplayLogIn + 1);
    ShowClientLog();
}

void LinkDisplay::ShowClientLog()
{
    for (int i = 0; i < kLogSlots && DisplayLogOut != DisplayLogIn; ++i) {
        const QString line = DisplayLog[DisplayLogOut];
        // The slot is released before the list is touched, so a call nested inside the list's
        // update cannot show the same line twice.
        DisplayLogOut = static_cast<std::int16_t>(DisplayLogOut + 1 > kLogSlots - 1 ? 0 : DisplayLogOut + 1);
        if (!list_)
            continue; // no window: the line is not kept
        list_->insertLine(0, line);
        list_->selectLine(0);
        // The newest line is at the top, so the one at index kListLines is the oldest. One removal
        // per insertion is enough to hold the limit.
        if (list_->lineCount() > kListLines)
            list_->removeLine(kListLines);
    }
}

void LinkDisplay::Form_Resize(LinkFrameView &frame)
{
    if (frame.isMinimised())
        return;
    // The minimum size is enforced before the area is measured, so the layout below uses the
    // corrected size.
    if (frame.outerWidth() < kMinWidth)
        frame.setOuterWidth(kMinWidth);
    if (frame.outerHeight() < kMinHeight)
        frame.setOuterHeight(kMinHeight);
    const int T = frame.areaTop();
    const int W = frame.areaWidth();
    const int H = frame.areaHeight();
    constexpr int kListHeight = 2000;
    frame.placeList(40, T + 500, W - 80, kListHeight);
    const int gridWidth = W - 80;
    // The grid starts 40 below the list and ends exactly at H: with T 0 and H 6000 it starts at
    // 2540 and is 3460 high.
    frame.placeGrid(40, T + 500 + kListHeight + 40, gridWidth, H - 40 - T - 500 - kListHeight);
    if (!grid_)
        return;
    // The value column takes what the caption column leaves, less 350: a grid width of 6000 and a
    // caption width of 1500 give 4150.
    grid_->setColumnWidth(1, gridWidth - grid_->columnWidth(0) - 350);
    alignEveryCell();
}

} // namespace zax
