#pragma once

#include <QString>

#include <cstdint>

// What the main window's logic (SwitchConsole, SwitchLifecycle) needs of the pieces around
// it: the hub window, the start-up and background services, the receipt sender, the queue
// view, the other windows and the database connection. The program plugs the real ones in;
// tests plug in doubles.
namespace zax {

// The hub window (frmTCPHub), owner of the hub link object.
class HubWindow {
public:
    virtual ~HubWindow() = default;
    // The link object's Connected. Throws ZaxError when the window has no link object (it
    // is not loaded, or its start-up failed).
    virtual bool Connected() const = 0;
    // Form_Load: starts the hub link.
    virtual void load() = 0;
    // True from load() until the window has unloaded.
    virtual bool isLoaded() const = 0;
    // The close request: while connected it refuses and logs off from the hub, then unloads
    // itself; otherwise it unloads at once (saving its settings through the database).
    virtual void unload() = 0;
    // Shows the window (System menu "Show TCP").
    virtual void show() = 0;
    // Puts a text at the top of the output list lstOutput.
    virtual void AddToOutputList(const QString &text) = 0;
    // The captions of labRecordsProcessed(0) (count) and (1) (time of the last text).
    virtual QString labRecordsProcessed(int index) const = 0;
    virtual void setLabRecordsProcessed(int index, const QString &caption) = 0;
};

// The start-up sequence and the checks the timers run.
class SwitchServices {
public:
    virtual ~SwitchServices() = default;
    // The switch's start-up: 0 when it can run, 1 when it cannot. May throw ZaxError.
    virtual std::int16_t InitialiseVariables() = 0;
    // The switch watchdog, when it is due; true when a watchdog was sent.
    virtual bool CheckApplWDog() = 0;
    // The application log backup, when it is due.
    virtual void TimeForBackup() = 0;
    // The XML log backup, when it is due.
    virtual void CheckXmlLogBackup() = 0;
};

// The receipt sender (frmXMLSender with its 50 ms timer tmrEmail) and its status text. The
// receipts themselves are stored through the engine's ReceiptStore.
class ReceiptConsole {
public:
    virtual ~ReceiptConsole() = default;
    // Empties the receipt store and the sender's state (before the sender is loaded).
    virtual void InitXMLAckArray() = 0;
    virtual void loadSender() = 0;
    // Disables tmrEmail.
    virtual void stopSender() = 0;
    virtual void unloadSender() = 0;
    // Receipts in the store.
    virtual std::int16_t CountXMLAcks() const = 0;
    // Adds a status line (shown on the SMTP ACK tab, written to the XML log).
    virtual void AddXMLStatus(const QString &line) = 0;
    // The status lines, newest first.
    virtual QString XMLStatusText() const = 0;
};

// The queue view of the Queue tab. The main window, as the engine's view, forwards the
// engine's AddActivityEntry and RefreshQueueView here, so these must not call the engine's
// view back.
class QueueViewRoutines {
public:
    virtual ~QueueViewRoutines() = default;
    // Lists the message of queue entry `index`.
    virtual void AddActivityEntry(int index) = 0;
    // Fills empty rows with live messages, then RefreshQueueView.
    virtual void FillActivityList() = 0;
    // Rewrites the message rows, then lets pending events run.
    virtual void RefreshQueueView() = 0;
    // Lays out the Queue tab and writes the header row.
    virtual void LayoutQueueView() = 0;
};

// The windows the shutdown closes besides the hub window and the receipt sender.
class SideWindows {
public:
    virtual ~SideWindows() = default;
    // The answer port window frmTCPMessageANS (loaded by the start-up sequence).
    virtual void unloadAnswerPort() = 0;
    // The queue log window frmQueueLog.
    virtual void showQueueLog() = 0;
    virtual void unloadQueueLog() = 0;
};

// The database connection and the routines of it the main window runs.
class ConsoleDatabase {
public:
    virtual ~ConsoleDatabase() = default;
    virtual bool DatabaseReady() = 0;
    virtual void ReportDBError(const QString &text) = 0;
    virtual bool OpenSystemDatabase() = 0;
    virtual void CloseSystemDatabase() = 0;
    // The connection is open (never tries to open it).
    virtual bool isOpen() const = 0;
    // This switch's client row gets State '0' and Available '0'.
    virtual void SetUserIdInactive() = 0;
    // The hit counter and what the last display of it showed.
    virtual std::int32_t DatabaseHits() const = 0;
    virtual void setDatabaseHits(std::int32_t hits) = 0;
    virtual std::int32_t LastDatabaseHits() const = 0;
    virtual void setLastDatabaseHits(std::int32_t hits) = 0;
    virtual double LastHitsDisplay() const = 0;
    virtual void setLastHitsDisplay(double days) = 0;
};

} // namespace zax
