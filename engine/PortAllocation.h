#pragma once

#include "engine/RoutingGateway.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>

namespace zax {

class EngineContext;

// How often each client device has been given a message since the last reset, so that a
// class with several free ports spreads its messages over them. One table for the whole
// run, never saved. Rows are appended and never removed; a device has at most one row (the
// first whose UseDevice equals it exactly), and UseClass keeps the class the device was
// first entered under. The table takes every port that appears in a port list: a device
// left out would count 0 for ever and, as the last of the least used wins, draw every
// message of its list.
class PortUse {
public:
    QList<QString> UseDevice;
    QList<std::int32_t> UseCount;
    QList<QString> UseClass;
    int UseEntries = 0; // rows 0..UseEntries-1 are in use

    // The device's count; a device without a row is appended with count 0.
    std::int32_t GetPortUse(const QString &device, const QString &portClass);
    // Adds 1 to the device's count; a device without a row is appended with 0 (nothing added).
    void IncPortUse(const QString &device, const QString &portClass);
    // The device's count, 0 without a row; never appends.
    std::int32_t PortUseCount(const QString &device) const;
    // Zeroes the counts of every row of the device's class (nothing when the device has no
    // row or its class is empty).
    void ResetClassPortUse(const QString &device);
    // Zeroes every count.
    void ResetPortUse();

    // The row of `device`, -1 for none.
    int rowOf(const QString &device) const;

private:
    // Row of each device, kept by appendRow: every allocation looks up each offered port.
    QHash<QString, int> rowOfDevice_;
    int appendRow(const QString &device, const QString &portClass);
};

// The GETPORT step of entry `i`: tries the entry's own network on every pass until the port
// class's Wait4Port has passed since its first try, then moves it to "WAITBACKUP".
// `errorStep` is set to 3 before the first try and 4 before later ones; errors are raised to
// the caller.
void CheckGetPort(EngineContext &engine, int i, int &errorStep);
// The WAITBACKUP step of entry `i`: tries the backup network on every pass.
void CheckWaitBackup(EngineContext &engine, int i);

// Gives entry `i` a port on its own network ("OUTQ") or leaves it in "GETPORT". Traps its
// own errors.
void AllocateMessPort(EngineContext &engine, int i);
// Moves entry `i` to the backup network of its first network and gives it a port there
// ("OUTQ"), leaves it waiting on the backup network, or sends it back to "GETPORT" when its
// network has no backup. Traps its own errors.
void AllocateBackUpPorts(EngineContext &engine, int i);
// The least used port of `list` (the last of equally used ones), counted once; -1 when the
// list is empty. Fills list.Uses with the counts it compared.
std::int16_t GetBestPort(EngineContext &engine, PortQueueRec &list);

} // namespace zax
