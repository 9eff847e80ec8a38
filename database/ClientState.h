#pragma once

#include "engine/Gateway.h"
#include "platform/Regional.h"

#include <QString>

#include <cstdint>

namespace zax {

class Clock;
class SystemDatabase;

// A cell colour: 24 bits, red in the low byte, blue in the high byte.
using GridColour = std::uint32_t;

constexpr GridColour gridColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return GridColour(red) | GridColour(green) << 8 | GridColour(blue) << 16;
}

namespace gridcolour {
inline constexpr GridColour kGreen = gridColour(0, 255, 0);         // available
inline constexpr GridColour kRed = gridColour(255, 0, 0);           // not available
inline constexpr GridColour kLightBlue = gridColour(192, 192, 255); // running
inline constexpr GridColour kLightRed = gridColour(255, 192, 192);  // not running, expired
inline constexpr GridColour kWhite = gridColour(255, 255, 255);     // in time, activity seen
} // namespace gridcolour

// The client watchdog grid of the main window (fgWatchdog) as the client routines fill it:
// row 0 holds the headings, rows 1 onward one enabled device each; columns count from 0.
// The main window shows it; tests keep it in memory.
class WatchdogGrid {
public:
    enum Column { Device, Available, State, Watchdog, WPeriod, Activity, APeriod, MessCount, kColumns };

    virtual ~WatchdogGrid() = default;
    // The layout the switch watchdog's set-up gives it: the column count, and a column's
    // width in twips (15 twips a pixel on the window).
    virtual void setColumnCount(int columns) = 0;
    virtual void setColumnWidth(int col, int twips) = 0;
    virtual int rowCount() const = 0;
    // Rows beyond the old count start empty; the headings row stays.
    virtual void setRowCount(int rows) = 0;
    virtual QString text(int row, int col) const = 0;
    virtual void setText(int row, int col, const QString &text) = 0;
    virtual void setBackColour(int row, int col, GridColour colour) = 0;
    virtual void setCurrentCell(int row, int col) = 0;
};

// Where the grid refresh hands its warnings (the switch watchdog keeps a text only when
// the flag is set).
class WatchdogWarnings {
public:
    virtual ~WatchdogWarnings() = default;
    virtual void AddWatchdogWarning(bool flag, const QString &text) = 0;
};

// The port allocator's use counts, which the client routines reset and show.
class PortUseCounts {
public:
    virtual ~PortUseCounts() = default;
    // Zeroes the counts of every port of the device's class.
    virtual void ResetClassPortUse(const QString &device) = 0;
    // The device's count; 0 when it has none.
    virtual std::int32_t PortUseCount(const QString &device) const = 0;
};

// The moving parts of the client table: availability, watchdog and activity times, the
// network a port serves; the expiry of silent devices and the client watchdog grid.
class ClientState final : public ClientAvailabilityGateway {
public:
    ClientState(SystemDatabase &db, const Clock &clock, RegionalFormats formats, WatchdogGrid &grid,
                WatchdogWarnings &warnings, PortUseCounts &portUse);

    // available: 1 available (the class's use counts start afresh), 0 unavailable.
    void SetClientAvailability(const QString &device, int available);
    // The device identifier is trimmed; no device test. True when the statement ran.
    bool UpdateCurrentNetwork(const QString &device, const QString &network);
    // Stamps the activity time and turns the device's Activity cell white.
    void UpdateActivity(const QString &device);
    // The first grid row of the device (exact match) gets `colour` in column `col`.
    void SetWatchdogGridCell(const QString &device, int col, GridColour colour);

    Availability CheckClientAvailability(const QString &device) override;
    void ClearCurrentNetwork() override;
    // A NULL column shows empty, the tests that need it are skipped and the row goes on.
    void UpdateClientAvailability(bool report) override;

    // The writes of availability, current network and watchdog time made through these
    // routines (ClientStateGateway::ClientTableWrites). A statement that changed no row is not
    // a write; one that failed may have been.
    std::uint64_t ClientTableWrites() const { return clientTableWrites_; }
    // Counts a write made elsewhere (the watchdog stamp of the system values).
    void countClientTableWrite() { ++clientTableWrites_; }

private:
    SystemDatabase &db_;
    const Clock &clock_;
    const RegionalFormats formats_;
    WatchdogGrid &grid_;
    WatchdogWarnings &warnings_;
    PortUseCounts &portUse_;
    std::uint64_t clientTableWrites_ = 0;
};

} // namespace zax
