#pragma once

#include "hublink/codec/CommMemberType.h"
#include "platform/Regional.h"

#include <QString>

#include <array>
#include <bitset>
#include <cstdint>

namespace zax {

// The current cell and the far corner of the selection, as the grid keeps them.
struct GridCursor {
    int row = 0;
    int col = 0;
    int rowSel = 0;
    int colSel = 0;
    bool operator==(const GridCursor &) const = default;
};

// The link window's property grid as the display needs it. Sizes are in twips. Alignment
// and back colour apply to the current cell, so colouring a cell moves the cursor.
class LinkGridView {
public:
    virtual ~LinkGridView() = default;
    virtual int rowCount() const = 0;
    virtual void setRowCount(int rows) = 0;
    virtual int columnCount() const = 0;
    virtual int columnWidth(int col) const = 0;
    virtual void setColumnWidth(int col, int twips) = 0;
    virtual QString cellText(int row, int col) const = 0;
    virtual void setCellText(int row, int col, const QString &text) = 0;
    virtual GridCursor cursor() const = 0;
    virtual void setCursor(const GridCursor &cursor) = 0;
    // Left aligned and vertically centred.
    virtual void setCurrentCellLeftCentred() = 0;
    // A colour value with red in the low byte and blue in the high byte.
    virtual void setCurrentCellBackColor(std::uint32_t color) = 0;
    virtual void setRedraw(bool on) = 0;
};

// The client log list, newest line at index 0.
class LinkListView {
public:
    virtual ~LinkListView() = default;
    virtual void insertLine(int index, const QString &line) = 0;
    virtual void selectLine(int index) = 0;
    virtual int lineCount() const = 0;
    virtual void removeLine(int index) = 0;
};

// The link window's frame, in twips: its outer size, its drawing area and the places of
// the list and the grid.
class LinkFrameView {
public:
    virtual ~LinkFrameView() = default;
    virtual bool isMinimised() const = 0;
    virtual int outerWidth() const = 0;
    virtual int outerHeight() const = 0;
    virtual void setOuterWidth(int twips) = 0;
    virtual void setOuterHeight(int twips) = 0;
    virtual int areaTop() const = 0;
    virtual int areaWidth() const = 0;
    virtual int areaHeight() const = 0;
    virtual void placeList(int left, int top, int width, int height) = 0;
    virtual void placeGrid(int left, int top, int width, int height) = 0;
};

// What the link window shows of the link: one grid row per field of the member record,
// and the client log. The link owns it and runs it with no window at all; a window
// attaches its views and from then on each setter of the link refreshes its row here.
// A cell is written only when its text changes, the Mode cell only when the Mode does.
//
//   link.TSystemState(10);  // stores, then display().ShowField(kRowSystemState)
class LinkDisplay {
public:
    enum Row {
        kRowHeading = 0,
        kRowIdentifier,
        kRowMode,
        kRowSystemStateDES,
        kRowAddress,
        kRowPort,
        kRowDescription,
        kRowServerAddress,
        kRowServerPort,
        kRowPackets,
        kRowLastPacket,
        kRowRPackets,
        kRowLastRPacket,
        kRowOPackets,
        kRowLastOPacket,
        kRowBufferSize,
        kRowBufferMax,
        kRowRemoteBuffer,
        kRowLastConnection,
        kRowMemberExpire,
        kRowCreated,
        kRowWatchDog,
        kRowLastWDog,
        kRowExpWatchDog,
        kRowExpNextWDog,
        kRowSocket,
        kRowMapTo,
        kRowSystemState,
        kRowTimeOut,
        kRowBuffer,
        kRowState,
        kRows
    };
    static constexpr int kValueCol = 1;
    static constexpr int kCaptionWidth = 1635;
    static constexpr int kValueWidth = 8000;
    static constexpr std::uint32_t kYellow = 65535;
    static constexpr std::uint32_t kGreen = 65280;
    static constexpr std::uint32_t kWhite = 16777215;
    static constexpr int kLogSlots = 201;
    static constexpr int kListLines = 199;
    static constexpr int kMinWidth = 7545;
    static constexpr int kMinHeight = 6300;

    // The record must outlive the display.
    LinkDisplay(const CommMemberType &member, RegionalFormats formats);

    // A window's grid and list (either may be null). The grid is built at once and shows
    // every row a setter has already written, as it would have had the window been there.
    void attach(LinkGridView *grid, LinkListView *list);
    void detach();

    // After a setter has stored its field: the row shows the field's text.
    void ShowField(int row);
    // Before TMode stores the new Mode: the cell changes only when the Mode does.
    void ShowMode(std::int16_t previous, std::int16_t value);

    void InitPropertyGrid();
    void SetGridCellColor(std::uint32_t Color, int Col, int Row);
    // One time-stamped line into the ring, then on into the list.
    void InsertClientLog(const QString &stampedLine);
    void ShowClientLog();
    void Form_Resize(LinkFrameView &frame);

    // The text a row's value cell shows for the record as it stands.
    QString fieldText(int row) const;
    static QString caption(int row);
    // "[...]" groups with the names of the set bits, PEN first.
    static QString ModeText(std::int16_t mode);
    // Yellow with WDG, else green with CON, else white.
    static std::uint32_t ModeColor(std::int16_t mode);

    int displayLogIn() const { return DisplayLogIn; }
    int displayLogOut() const { return DisplayLogOut; }

private:
    void writeMode(std::int16_t mode);
    // Every cell the grid has: left aligned, vertically centred.
    void alignEveryCell();

    const CommMemberType &member_;
    RegionalFormats formats_;
    LinkGridView *grid_ = nullptr;
    LinkListView *list_ = nullptr;
    std::bitset<kRows> written_; // rows a setter has shown
    bool modeShown_ = false;

    std::array<QString, kLogSlots> DisplayLog;
    std::int16_t DisplayLogIn = 0;
    std::int16_t DisplayLogOut = 0;
};

} // namespace zax
