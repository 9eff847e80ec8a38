/*
 * Chooses a client port for a waiting entry and keeps the use counts that spread messages over a
 * class's ports. CheckGetPort tries the entry's own network until a deadline held in NextAction,
 * then hands the entry to CheckWaitBackup, which tries the backup network. Both paths read the
 * network, look up its port list, and let choosePort and takePort do the assignment; the counts
 * live in engine.portUse and outlast the single call. QControl carries the outcome from pass to
 * pass: a step that leaves it alone is simply tried again.
 */
#include "engine/PortAllocation.h"

#include "engine/Engine.h"
#include "engine/EntryTrap.h"
#include "engine/QueueStore.h"
#include "engine/RoutingSteps.h"
#include "platform/OleDate.h"

#include <algorithm>

namespace zax {

// ---- the use table ----

int PortUse::rowOf(const QString &device) const
{
    return rowOfDevice_.value(device, -1);
}

int PortUse::appendRow(const QString &device, const QString &portClass)
{
    UseDevice.append(device);
    UseClass.append(portClass);
    UseCount.append(0);
    // The three lists and the hash must grow together: the row number is UseEntries before it is
    // raised. With 3 rows in use, the new device gets row 3 and UseEntries becomes 4.
    rowOfDevice_.insert(device, UseEntries);
    return UseEntries++;
}

std::int32_t PortUse::GetPortUse(const QString &device, const QString &portClass)
{
    const int k = rowOf(device);
    if (k >= 0)
        return UseCount[k];
    appendRow(device, portClass);
    return 0;
}

void PortUse::IncPortUse(const QString &device, const QString &portClass)
{
    const int k = rowOf(device);
    if (k >= 0)
        ++UseCount[k];
    else
        appendRow(device, portClass);
}

std::int32_t PortUse::PortUseCount(const QString &device) const
{
    const int k = rowOf(device);
    return k >= 0 ? UseCount[k] : 0;
}

void PortUse::ResetClassPortUse(const QString &device)
{
    const int k = rowOf(device);
    if (k < 0)
        return;
    // This is the class the device was first entered under, even if it has since been offered in
    // another class's list.
    const QString portClass = UseClass[k];
    if (portClass.isEmpty())
        return;
    for (int r = 0; r < UseEntries; ++r)
        if (UseClass[r] == portClass)
            UseCount[r] = 0;
}

void PortUse::ResetPortUse()
{
    for (int r = 0; r < UseEntries; ++r)
        UseCount[r] = 0;
}

// ---- allocation ----

namespace {

// The ports a list offers, within the list's 102 places.
int offeredPorts(const PortQueueRec &list)
{
    // A Count below 0 reads as an empty list and one above the limit is cut, so an index below
    // this result stays inside Ports.
    return std::clamp<int>(list.Count, 0, PortQueueRec::kMaxPorts);
}

const QString &portAt(const PortQueueRec &list, int k)
{
    return list.Ports[static_cast<std::size_t>(k)];
}

// Entry `i` takes `port` on its current network and is ready to be sent.
void takePort(EngineContext &engine, int i, const QString &port, const QString &word)
{
    QEntryType &e = engine.InputQ.entry(i);
    e.RespDeadline = 0.0;
    e.Port = port;
    UpdateStatusEventLog(engine, i, word);
    e.QControl = QStringLiteral("OUTQ");
    // Uses the entry's destination as it stands now, so a caller that moves the entry to another
    // network must set the destination before calling takePort.
    writeCurrentNetwork(engine, e.Port.text(), e.QUe.destination);
}

// The port of a list of one or more: the least used of several (counted), the only one
// of a single-port list (not counted).
QString choosePort(EngineContext &engine, PortQueueRec &list)
{
    // Callers make sure that at least one port is offered. With a single port there is nothing to
    // balance, so GetBestPort and its counting are bypassed.
    if (offeredPorts(list) == 1)
        return portAt(list, 0);
    const int k = GetBestPort(engine, list);
    return portAt(list, std::max(k, 0));
}

} // namespace

void CheckGetPort(EngineContext &engine, int i, int &errorStep)
{
    QEntryType &e = engine.InputQ.entry(i);
    const NetworkRec network = readNetwork(engine, e.QUe.destination);
    const PortClassTimes times = readClassTimes(engine, network.PortClass);
    const double now = engine.now();
    // Zero means that no try has been made yet. With a Wait4Port of 30, the first pass sets the
    // deadline 30 seconds ahead and later passes compare against it.
    if (e.NextAction == 0.0) {
        // The wait for a port on the entry's own network starts at its first try.
        e.NextAction = now + times.Wait4Port * oledate::kOneSecond;
        errorStep = 3;
        AllocateMessPort(engine, i);
    } else if (isEarlierThan(e.NextAction, now)) {
        // Once the deadline has passed, no further try is made here on the own network; the backup
        // step takes over with NextAction unchanged.
        e.QControl = QStringLiteral("WAITBACKUP");
    } else {
        errorStep = 4;
        AllocateMessPort(engine, i);
    }
}

void CheckWaitBackup(EngineContext &engine, int i)
{
    AllocateBackUpPorts(engine, i);
}

void AllocateMessPort(EngineContext &engine, int i)
{
    int step = 0;
    QString text = QStringLiteral(" AMP: ");
    try {
        QEntryType &e = engine.InputQ.entry(i);
        const QString destination = e.QUe.destination;
        const NetworkRec network = readNetwork(engine, destination);
        PortQueueRec list = lookUpPorts(engine, network.PortClass, destination);
        step = 1;
        e.PortClass = network.PortClass;
        const int offered = offeredPorts(list);
        if (offered > 1) {
            step = 2;
            takePort(engine, i, choosePort(engine, list), QStringLiteral("PORTASSIG"));
            text += QStringLiteral("Allocated from class[%1], to port [%2]").arg(network.PortClass, e.Port.text());
        } else if (offered == 1) {
            step = 4;
            takePort(engine, i, choosePort(engine, list), QStringLiteral("PORTASSIG"));
            text +=
                QStringLiteral("Allocated from class[%1] to single port [%2]").arg(network.PortClass, e.Port.text());
        } else {
            step = 3;
            // QControl is not touched, so the entry stays in its present step and CheckGetPort
            // tries again on the next pass, until the deadline.
            e.Port = QString();
            text += (portAt(list, 0) == QLatin1String("ALLBUSY") ? QStringLiteral("All ports BUSY for class ")
                                                                 : QStringLiteral("NO ports available for class ")) +
                    network.PortClass;
        }
        logForEntry(engine, i, text);
    } catch (const LookupNotReady &e) {
        // A lookup that is not ready counts as a delay, not an error. Both lookups run before the
        // entry is changed, so a later pass can repeat the step from the same state.
        logPutOff(engine, i, e.description());
    } catch (const std::exception &error) {
        engine.log.AddToSystemLog(
            -1, QString(),
            QStringLiteral("****** AllocateMessPort: source is %1 error exit is %2 Windows reports ").arg(i).arg(step) +
                trappedErrorDescription(error));
        engine.log.AddToSystemLog(-1, QString(), QStringLiteral("****** AllocateMessPort: tempmessage is ") + text);
    }
}

void AllocateBackUpPorts(EngineContext &engine, int i)
{
    int step = 0;
    QString text = QStringLiteral("ABUP: ");
    try {
        QEntryType &e = engine.InputQ.entry(i);
        step = 1;
        // An entry already moved stays on its backup network.
        const QString backup =
            e.OriginalDest.isEmpty() ? readNetwork(engine, e.QUe.destination).BackupNetwork : e.QUe.destination;
        if (backup.isEmpty()) {
            step = 6;
            text += QStringLiteral("NO BACKUP network available for network ") + e.QUe.destination;
            // Both assignments are needed: with the old, expired NextAction, CheckGetPort would
            // send the entry straight back to "WAITBACKUP" without trying a port.
            e.QControl = QStringLiteral("GETPORT");
            e.NextAction = 0.0; // a fresh wait on the same network
            UpdateStatusEventLog(engine, i, QStringLiteral("NO_BU_NO_PORTS"));
        } else {
            step = 2;
            // Looked up before anything moves, so an unreadable network leaves the entry as it was.
            const NetworkRec network = readNetwork(engine, backup);
            PortQueueRec list = lookUpPorts(engine, network.PortClass, backup);
            // Must run before the destination is overwritten, and only on the first move. An entry
            // for network A with backup B gets OriginalDest A and destination B; the next pass
            // sees OriginalDest filled and stays with B instead of going on to B's own backup.
            if (e.OriginalDest.isEmpty())
                e.OriginalDest = e.QUe.destination;
            e.QUe.destination = backup;
            e.PortClass = network.PortClass;
            const int offered = offeredPorts(list);
            if (offered > 0) {
                step = offered > 1 ? 3 : 4;
                takePort(engine, i, choosePort(engine, list), QStringLiteral("Q2BUPORT"));
                e.DStatus = QStringLiteral("Q2BUPORT");
                text += QStringLiteral("Found BACKUP port [%1] for network %2 for number %3")
                            .arg(e.Port.text(), backup, e.QUe.Number);
            } else {
                step = 5;
                // QControl stays as it is, so CheckWaitBackup repeats the search on each pass;
                // this wait has no deadline of its own.
                e.Port = QString();
                e.DStatus = QStringLiteral("WAIT4_BUPORT");
                UpdateStatusEventLog(engine, i, QStringLiteral("WAIT4_BUPORT"));
                text += QStringLiteral("Found NO BACKUP ports for network %1 Wait for availability.").arg(backup);
            }
        }
        logForEntry(engine, i, text);
    } catch (const LookupNotReady &e) {
        logPutOff(engine, i, e.description());
    } catch (const std::exception &error) {
        engine.log.AddToSystemLog(
            -1, QString(),
            QStringLiteral("****** AllocateBackUpPorts: source is %1 error exit is %2 Windows reports ")
                    .arg(i)
                    .arg(step) +
                trappedErrorDescription(error));
    }
}

std::int16_t GetBestPort(EngineContext &engine, PortQueueRec &list)
{
    int step = 0;
    std::int16_t best = 0;
    PortUse &use = engine.portUse;
    const auto useOf = [&](const QString &device) { return use.GetPortUse(device, list.PortClass); };
    try {
        const int offered = offeredPorts(list);
        if (offered == 0) {
            list.Ports[0] = QStringLiteral("xxx");
            return -1;
        }
        if (offered == 1) {
            step = 1;
            // Called for its side effect: it adds a missing row, without which IncPortUse would
            // merely append the device with 0 and this use would go uncounted.
            useOf(portAt(list, 0));
            use.IncPortUse(portAt(list, 0), list.PortClass);
            return 0;
        }
        step = 2;
        std::int32_t least = useOf(portAt(list, 0));
        // With counts 2, 1, 1 the choice moves from index 0 to 1 to 2, since an equal count also
        // wins. Index 2 is then raised to 2, and the next call, seeing 2, 1, 2, picks index 1.
        for (int k = 0; k < offered; ++k) {
            auto &uses = list.Uses[static_cast<std::size_t>(k)];
            uses = k == 0 ? least : useOf(portAt(list, k));
            if (uses <= least) { // the last of the least used wins
                least = uses;
                best = static_cast<std::int16_t>(k);
            }
        }
        step = 3;
        use.IncPortUse(portAt(list, best), list.PortClass);
    } catch (const std::exception &error) {
        engine.log.AddToSystemLog(-1, QString(),
                                  QStringLiteral("****** GetBestPort: error exit is %1 Windows reports ").arg(step) +
                                      trappedErrorDescription(error));
    }
    return best;
}

} // namespace zax
