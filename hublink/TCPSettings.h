#pragma once

#include "hublink/HubLinkVariables.h"
#include "platform/Regional.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace zax {

class Clock;
class HubSettingsStore;
class ListBox;
class SettingsFile;
class SystemLog;

// The hub link's settings and identity: the seven settings of the section "TCPSetup", kept
// in the client configuration rows of this switch's device with the settings file as a
// fallback read once; the own device identifier in its normal form; the values the link
// connects with; the output list's size.
//
// A setting missing from the table is looked up in the settings file group
// [SWITCH_<device>/TCPSetup] and then, whatever its source, written into the table, so that
// from the second start on every setting comes from the table.
class TCPSettings {
public:
    static inline const QString kApp = QStringLiteral("ZAX");
    static inline const QString kSection = QStringLiteral("TCPSetup");
    static inline const QString kVersion = QStringLiteral("1.00.00 (08)");
    static inline const QString kProductTitle = QStringLiteral("Vuviz ERU Zirez Idodir");

    // None of the references is owned; all must outlive the settings.
    TCPSettings(HubSettingsStore &store, const SettingsFile &registry, HubLinkVariablesSource &variables,
                const Clock &clock, RegionalFormats formats, SystemLog &log);

    // Module data of the hub link, read and written by its windows and state machine.
    QString OwnDeviceId = QStringLiteral("xxx"); // "xxx": none
    QString SetupUserId;
    QString TCPTitle;
    std::int16_t DFMaxDisplayEntries = 200;
    QString SetupPassword; // the stored form (setuppassword::hashedForm); empty: no password set
    bool SetupLocked = false;
    bool Load = true;
    // The ticks of the hub window's menu items, live settings while the program runs.
    bool AutoConnect = true;      // mnuCommsAutoConnect, "Auto Connect"
    bool AutoShow = false;        // mnuCommsShow, "Auto Show CommClass"
    bool DisableCommSetup = true; // mnuCommsLockSetup, "DisableCommSetup" ("Comms Locked")
    HubLinkVariables Variables;   // the link settings and the hub's address and port
    std::int16_t LocaleDateOrder = -1;

    // The value of `key`: the table, else the settings file, else `def`; stored back into
    // the table. `def` without a device.
    QString ReadSetting(const QString &app, const QString &section, const QString &key, const QString &def);
    // Stores the value in the table; false without a device or when the table write fails.
    bool WriteSetting(const QString &app, const QString &section, const QString &key, const QString &value);
    // A value of the settings file group `subkey`; empty when missing, empty, or 255
    // characters or longer.
    QString GetRegString(const QString &subkey, const QString &name) const;

    // Reads the seven settings in order, then the hub's address and port. False when the
    // device is "xxx" (nothing read) or a setting did not convert (that one left as it
    // was, the others read). A plain-text SetupPassword is hashed and written back at once;
    // a stored hash that cannot be checked is logged and unlocks nothing.
    bool LoadTCPRegistry();
    // Writes the settings back, "Load" as False. Always true.
    bool SaveTCPRegistry();

    // Checks `id` and stores its normal form in OwnDeviceId (the letter in lower case, the
    // number with two digits). False, storing nothing, when its second and third
    // characters are not a whole number, or are "??" or "**".
    bool CheckUserId(const QString &id);
    // The first character: a lower-case letter, "*" or "?" as it stands, an upper-case
    // letter in lower case, anything else "".
    static QString GetIdLetter(const QString &text);
    // The second and third characters: "??" -3, "**" -2, a whole number (blanks and a sign
    // allowed) its value, anything else -1.
    static std::int16_t GetIdNumber(const QString &text);

    // Adds a time-stamped line on top of `list` and selects it, first removing bottom lines
    // so that the list keeps at most DFMaxDisplayEntries lines.
    void AddToOutputList(ListBox &list, const QString &text) const;
    // The monitor hook of the hub window's test button: does nothing.
    static void SendMonitorMessage(std::int16_t, const QString &, const QString &) {}
    // The order of day, month and year in the regional short date: 0 month-day-year,
    // 1 day-month-year, 2 year-month-day, -1 none of these.
    std::int16_t GetLocaleDateOrder();

    const Clock &clock() const { return clock_; }
    const RegionalFormats &formats() const { return formats_; }

private:
    QString registryGroup(const QString &app, const QString &section) const;
    QString readSetting(const QString &app, const QString &section, const QString &key, const QString &def,
                        const std::function<QString(const QString &)> &fromRegistry);
    bool readBool(const QString &key, bool def, bool &target);
    void logLine(const QString &text) const;

    HubSettingsStore &store_;
    const SettingsFile &registry_;
    HubLinkVariablesSource &variables_;
    const Clock &clock_;
    RegionalFormats formats_;
    SystemLog &log_;
};

// Booleans as the settings keep them: "True"/"False" (any letter case), or a number, 0
// being False. Empty for any other text.
std::optional<bool> settingToBool(const QString &text);
QString boolSetting(bool value);

} // namespace zax
