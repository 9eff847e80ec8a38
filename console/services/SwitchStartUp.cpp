/*
 * Brings the switch from nothing to ready for work: InitialiseVariables opens the database, learns
 * which device this switch is, opens the logs, makes the input queue and hands the configured
 * values to the engine and the windows. The device identifier comes early because the log files,
 * the client row and the backup record are all asked for with it. A step that answers failure ends
 * the sequence at once, except the database open, whose failure is only remembered until the end.
 */
#include "console/services/SwitchStartUp.h"

#include "console/log/LogBackups.h"
#include "console/log/SystemLogFiles.h"
#include "database/DatabaseGateway.h"
#include "engine/Engine.h"
#include "engine/QueueStore.h"
#include "log/LogOutputs.h"
#include "platform/OleDate.h"
#include "platform/SettingsFile.h"

namespace zax {

SwitchStartUp::SwitchStartUp(EngineContext &engine, DatabaseGateway &gateway, SystemLogFiles &logFiles,
                             LogBackups &backups, StartUpHooks &hooks, const SettingsFile &settings, DbLogOutput *dbLog)
    : engine_(engine), gateway_(gateway), logFiles_(logFiles), backups_(backups), hooks_(hooks), settings_(settings),
      dbLog_(dbLog)
{}

void SwitchStartUp::log(const QString &text)
{
    engine_.log.AddToSystemLog(-1, QString(), text);
}

std::int16_t SwitchStartUp::InitialiseVariables()
{
    // Remembers a failed open while the steps go on; the early returns below answer 1 whatever it
    // holds.
    std::int16_t result = 0;
    EngineVariables &vars = engine_.vars;
    SystemValues &values = gateway_.systemValues();

    // 1. The operator's log list is one of the switch log's outputs, plugged in when the
    //    program built the log.
    // 2. From here on the answer port takes message requests; until the queue exists
    //    (step 11) each is refused as busy.
    hooks_.LoadAnswerPort();
    // 3. A database that cannot be opened does not stop the sequence yet: the identity
    //    steps try to reconnect.
    if (!openSystemDatabase())
        result = 1;
    // 4.-6.
    vars.OwnDeviceId = values.IdentifyThisModule(QStringLiteral("SWITCH"));
    // The identifier found by name goes in and the one to use comes out, so the refusal test has
    // to follow this call.
    vars.OwnDeviceId = values.LoadWhoAmI(vars.OwnDeviceId);
    if (SystemDatabase::isNoDevice(vars.OwnDeviceId))
        return 1;
    // Handed on only after the refusal test, so neither the database nor its log output takes a
    // refused identifier from here.
    gateway_.database().setOwnDeviceId(vars.OwnDeviceId);
    if (dbLog_ != nullptr)
        dbLog_->setOwnDeviceId(vars.OwnDeviceId);
    // 7.-10.
    vars.WatchdogDeviceId = vars.OwnDeviceId;
    logFiles_.OpenSystemLogs(vars.OwnDeviceId);
    values.setLocalMessID(values.GetDefaultMessageId());
    values.LoadTCPVariables(tcpValues_);
    // 11. A QUEUE_SIZE that gives no queue has been logged with its value.
    if (!InitialiseInputQueue(engine_))
        return 1;
    // 12.-15.
    hooks_.InitWatchdogGrid();
    hooks_.LayoutQueueView();
    gateway_.SetClientAvailability(vars.OwnDeviceId, 1);
    gateway_.clientState().ClearCurrentNetwork();
    // 16.
    const BackupRec backup = values.LoadLastBackUp(vars.OwnDeviceId);
    backups_.setBackupRecord(backup.LastBackUp, backup.BackUpPeriod);
    // A WPeriod of 60 gives 30 seconds, as a fraction of a day. Dividing by 2.0 keeps the half of
    // an odd value: 5 gives 2.5 seconds.
    hooks_.setWDogPeriod(backup.WPeriod / 2.0 * oledate::kOneSecond);
    // 17.-18.
    ShowSystemTimes();
    if (!setMessExpiry())
        return 1;
    // 19.-20. The receipt sender takes address and port from the two boxes.
    QString address = GetConfigValue(engine_, QStringLiteral("XML_IP"));
    // The address has three sources in order: XML_IP, the settings file, the built-in default. The
    // port has only two, XML_PORT and the default.
    if (address.isEmpty()) {
        address = settings_.value(QStringLiteral("Receipts"), QStringLiteral("DefaultAddress")).trimmed();
        if (address.isEmpty())
            address = QString::fromLatin1(kDefaultReceiptAddress);
    }
    hooks_.txbXMLAddress(address);
    log(QStringLiteral("  IV: XML IP set to ") + address);

    QString port = GetConfigValue(engine_, QStringLiteral("XML_PORT"));
    if (port.isEmpty())
        port = QString::fromLatin1(kDefaultReceiptPort);
    hooks_.txbXMLPort(port);
    log(QStringLiteral("  IV: XML Port set to ") + port);
    // 21.
    return result;
}

bool SwitchStartUp::openSystemDatabase()
{
    return gateway_.database().OpenSystemDatabase();
}

// An empty setting gives 600 seconds, that is 10 minutes. A usable number is turned from seconds
// into days, so 90 becomes 90/86400; anything else is logged and answers false, which ends the
// start-up.
bool SwitchStartUp::setMessExpiry()
{
    const QString configured = GetConfigValue(engine_, QStringLiteral("SYSTEM_MESS_EXPIRY"));
    if (configured.isEmpty()) {
        engine_.vars.MessExpiry = 600 * oledate::kOneSecond;
    } else {
        const auto seconds = oledate::parseNumberText(configured, engine_.formats.decimalSign);
        // Both ends of the range are accepted, 0 included. The test for a missing number comes
        // first, since the other two read it.
        if (!seconds || *seconds < 0 || *seconds > kMaxMessExpirySeconds) {
            log(QStringLiteral("  IV: SYSTEM_MESS_EXPIRY \"%1\" is not a number of seconds from 0 to %2. "
                               "The switch does not start.")
                    .arg(configured, oledate::numberText(kMaxMessExpirySeconds, engine_.formats.decimalSign)));
            return false;
        }
        engine_.vars.MessExpiry = *seconds * oledate::kOneSecond;
    }
    log(QStringLiteral("  IV: Message Expire Time set to ") +
        oledate::generalDateText(engine_.vars.MessExpiry, engine_.formats));
    return true;
}

// The first two captions show fixed times, 00:01:00 and 00:00:05. The third reads the queue's size
// from the engine, which is why InitialiseVariables calls this after the queue is made.
void SwitchStartUp::ShowSystemTimes()
{
    hooks_.lbReallocateTime(QStringLiteral("Time between reallocation while waiting for a port/backup port = ") +
                            oledate::format(oledate::kOneMinute, QStringLiteral("HH:mm:ss")));
    hooks_.lbUpdateClient(QStringLiteral("Time to check clients Watchdog/Activity/Availablity = ") +
                          oledate::format(5 * oledate::kOneSecond, QStringLiteral("HH:mm:ss")));
    hooks_.lbQueSize(QStringLiteral("Maximum Queue Size = ") + QString::number(engine_.InputQ.QueueSize));
}

} // namespace zax
