#pragma once

#include "database/SystemValues.h"

#include <QString>

#include <cstdint>

namespace zax {

class DatabaseGateway;
class DbLogOutput;
class EngineContext;
class LogBackups;
class SettingsFile;
class SystemLogFiles;

// What the start-up sequence asks of the windows and of the services built beside it.
// The program implements it: the main window (captions, receipt boxes, queue view), the
// answer port window, the client watchdog grid and the switch watchdog.
class StartUpHooks {
public:
    virtual ~StartUpHooks() = default;
    // Loads the answer port window: from now on it listens for message requests.
    virtual void LoadAnswerPort() = 0;
    // The client watchdog grid's headings and column widths.
    virtual void InitWatchdogGrid() = 0;
    // The queue view's columns.
    virtual void LayoutQueueView() = 0;
    // The switch watchdog's interval between attempts, in days: half this switch's WPeriod.
    virtual void setWDogPeriod(double days) = 0;
    // Captions of the main window. lbQueSize is also the engine view's (EngineView::lbQueSize):
    // a window implementing both interfaces implements it once.
    virtual void lbReallocateTime(const QString &caption) = 0;
    virtual void lbUpdateClient(const QString &caption) = 0;
    virtual void lbQueSize(const QString &caption) = 0;
    // The receipt receiver's address and port; the receipt sender takes them from here.
    virtual void txbXMLAddress(const QString &text) = 0;
    virtual void txbXMLPort(const QString &text) = 0;
};

// The switch's start-up sequence: the database, this switch's device identity, the log
// files, the input queue and the engine's configuration values. The main window's load
// runs InitialiseVariables once; 1 ends the application with the fatal message.
//     SwitchStartUp startUp(engine, gateway, logFiles, backups, hooks, settings, &dbLogOutput);
//     if (startUp.InitialiseVariables() != 0) ... // fatal message, close at the next system tick
class SwitchStartUp {
public:
    // The receipt receiver when XML_IP is empty: [Receipts] DefaultAddress, else this.
    static constexpr const char *kDefaultReceiptAddress = "127.0.0.1";
    static constexpr const char *kDefaultReceiptPort = "8000";
    // The largest SYSTEM_MESS_EXPIRY: the last day a date-time holds (31 December 9999).
    static constexpr double kMaxMessExpirySeconds = 2958465.0 * 86400.0;

    // dbLog, when given, learns the device identifier its source names.
    SwitchStartUp(EngineContext &engine, DatabaseGateway &gateway, SystemLogFiles &logFiles, LogBackups &backups,
                  StartUpHooks &hooks, const SettingsFile &settings, DbLogOutput *dbLog = nullptr);
    virtual ~SwitchStartUp() = default;

    // 0: the switch runs; 1: it must end. A database that cannot be opened still runs the
    // identity steps and answers 1 at the end; a refused identity ("xxx"), an input queue
    // that cannot be made (QUEUE_SIZE) or an unusable SYSTEM_MESS_EXPIRY answer 1 at once.
    // Failures raised inside a step reach the caller.
    std::int16_t InitialiseVariables();
    // The captions lbReallocateTime, lbUpdateClient and lbQueSize.
    void ShowSystemTimes();

    // The hub link values of this switch's device, as start-up read them.
    const HubLinkValues &tcpValues() const { return tcpValues_; }

protected:
    // Step 3: a new connection to the database. Only a test puts another in: one that fails
    // while the database answers the later steps, as when the server is back by then.
    virtual bool openSystemDatabase();

private:
    bool setMessExpiry();
    void log(const QString &text);

    EngineContext &engine_;
    DatabaseGateway &gateway_;
    SystemLogFiles &logFiles_;
    LogBackups &backups_;
    StartUpHooks &hooks_;
    const SettingsFile &settings_;
    DbLogOutput *dbLog_;
    HubLinkValues tcpValues_;
};

} // namespace zax
