/*
 * Loads, keeps and saves the hub link's settings for one device, normalises device identifiers and
 * puts time-stamped lines on the output list. CheckUserId has to set OwnDeviceId before
 * LoadTCPRegistry, because without a device reads give the defaults and writes store nothing.
 * LoadTCPRegistry gets each named setting through readSetting, which asks the table, then the
 * settings file, then takes the default. SaveTCPRegistry writes the fields back to the table.
 */
#include "hublink/TCPSettings.h"

#include "hublink/HubSettingsStore.h"
#include "hublink/ListBox.h"
#include "hublink/SetupPasswordHash.h"
#include "log/SystemLog.h"
#include "platform/Checked.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"

#include <QRegularExpression>

namespace zax {

namespace {

// The first character of a date-time format that is not a field letter: the separator the
// regional format uses, or `fallback`.
QChar separatorOf(const QString &format, const QString &fieldLetters, QChar fallback)
{
    // Field letters and quotes are passed over; a format with nothing else gives the fallback.
    // With the letters dMy, dd.MM.yyyy gives a full stop.
    for (const QChar c : format) {
        if (!fieldLetters.contains(c) && c != QLatin1Char('\''))
            return c;
    }
    return fallback;
}

} // namespace

std::optional<bool> settingToBool(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Numbers other than zero, such as -1 or 2.5, count as true and 0.0 as false; empty text is no
    // number and gives no value.
    bool isNumber = false;
    const double n = t.toDouble(&isNumber);
    if (!isNumber)
        return std::nullopt;
    return n != 0.0;
}

QString boolSetting(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

TCPSettings::TCPSettings(HubSettingsStore &store, const SettingsFile &registry, HubLinkVariablesSource &variables,
                         const Clock &clock, RegionalFormats formats, SystemLog &log)
    : store_(store), registry_(registry), variables_(variables), clock_(clock), formats_(std::move(formats)), log_(log)
{}

void TCPSettings::logLine(const QString &text) const
{
    log_.AddToSystemLog(-1, QString(), text);
}

QString TCPSettings::registryGroup(const QString &app, const QString &section) const
{
    // The old store's key Software\VORQ\<app>\SWITCH_<device>\<section>; the settings file
    // holds one switch's values only, so the application word drops out.
    Q_UNUSED(app);
    // Uses OwnDeviceId as it stands at the call: device a07 and section TCPSetup give
    // SWITCH_a07/TCPSetup.
    return QStringLiteral("SWITCH_") + OwnDeviceId + QLatin1Char('/') + section;
}

QString TCPSettings::GetRegString(const QString &subkey, const QString &name) const
{
    return registry_.GetRegString(subkey, name);
}

// fromRegistry, when given, converts a value found in the settings file before it is stored or
// returned; table values and the default pass unconverted.
QString TCPSettings::readSetting(const QString &app, const QString &section, const QString &key, const QString &def,
                                 const std::function<QString(const QString &)> &fromRegistry)
{
    if (OwnDeviceId.isEmpty() || OwnDeviceId == QStringLiteral("xxx"))
        return def;
    // An empty table value counts as missing, so the search goes on to the settings file.
    QString v = store_.GetMyConfig(key);
    if (!v.isEmpty())
        return v;
    v = GetRegString(registryGroup(app, section), key);
    if (!v.isEmpty() && fromRegistry)
        v = fromRegistry(v);
    if (v.isEmpty())
        v = def;
    store_.SetMyConfig(key, v);
    return v;
}

QString TCPSettings::ReadSetting(const QString &app, const QString &section, const QString &key, const QString &def)
{
    return readSetting(app, section, key, def, {});
}

bool TCPSettings::WriteSetting(const QString &app, const QString &section, const QString &key, const QString &value)
{
    Q_UNUSED(app);
    Q_UNUSED(section);
    if (OwnDeviceId.isEmpty() || OwnDeviceId == QStringLiteral("xxx"))
        return false;
    return store_.SetMyConfig(key, value);
}

// The default goes in as text, so a setting found nowhere still converts. Text that does not
// convert is logged and leaves target as it was.
bool TCPSettings::readBool(const QString &key, bool def, bool &target)
{
    const QString text = ReadSetting(kApp, kSection, key, boolSetting(def));
    const std::optional<bool> value = settingToBool(text);
    if (!value) {
        logLine(QStringLiteral("TCPR: Setting ") + key + QStringLiteral(" is not True or False: ") + text);
        return false;
    }
    target = *value;
    return true;
}

bool TCPSettings::LoadTCPRegistry()
{
    if (OwnDeviceId == QStringLiteral("xxx"))
        return false;
    bool ok = readBool(QStringLiteral("Load"), true, Load);

    const QString maxText = ReadSetting(kApp, kSection, QStringLiteral("DFMaxDisplayEntries"), QStringLiteral("200"));
    if (const auto max = checked::parseInt16(maxText, formats_.decimalSign)) {
        DFMaxDisplayEntries = *max;
        // The output list must keep at least its newest line.
        if (DFMaxDisplayEntries < 1) {
            logLine(QStringLiteral("TCPR: DFMaxDisplayEntries ") + maxText +
                    QStringLiteral(" is below 1, the output list keeps 1 line"));
            DFMaxDisplayEntries = 1;
        }
    } else {
        logLine(QStringLiteral("TCPR: Setting DFMaxDisplayEntries is not a whole number: ") + maxText);
        ok = false;
    }

    // No password stays in clear anywhere: one typed into the settings file is hashed before
    // the table ever holds it, one the table still keeps in clear is hashed and written back
    // at once.
    const QString passwordKey = QStringLiteral("SetupPassword");
    const QString read = readSetting(kApp, kSection, passwordKey, QString(), setuppassword::keptForm);
    // readSetting converts file values only, so a table value may still be in clear here. keptForm
    // therefore runs again, and a difference from what was read means the table needs the new
    // form.
    SetupPassword = setuppassword::keptForm(read);
    if (SetupPassword != read && !WriteSetting(kApp, kSection, passwordKey, SetupPassword))
        logLine(QStringLiteral("TCPR: SetupPassword could not be stored hashed, it is stored at the next save"));
    if (setuppassword::formOf(SetupPassword) == setuppassword::StoredForm::Refused)
        logLine(QStringLiteral("TCPR: Setting SetupPassword is refused, no password unlocks the setup: a stored hash "
                               "must be PBKDF2-SHA256 with ") +
                QString::number(setuppassword::kMinIterations) + QStringLiteral(" to ") +
                QString::number(setuppassword::kMaxIterations) + QStringLiteral(" rounds"));

    // readBool stands left of the && so that it runs even after an earlier failure; the other way
    // round, one bad setting would skip all later ones.
    ok = readBool(QStringLiteral("SetupLocked"), false, SetupLocked) && ok;
    ok = readBool(QStringLiteral("Auto Connect"), true, AutoConnect) && ok;
    ok = readBool(QStringLiteral("Auto Show CommClass"), false, AutoShow) && ok;
    ok = readBool(QStringLiteral("DisableCommSetup"), true, DisableCommSetup) && ok;

    variables_.GetSystemSettings(Variables);
    return ok;
}

bool TCPSettings::SaveTCPRegistry()
{
    // The key texts, blanks included, must match those LoadTCPRegistry reads. The Load field
    // itself keeps its value.
    WriteSetting(kApp, kSection, QStringLiteral("Load"), boolSetting(false));
    WriteSetting(kApp, kSection, QStringLiteral("DFMaxDisplayEntries"), QString::number(DFMaxDisplayEntries));
    WriteSetting(kApp, kSection, QStringLiteral("SetupPassword"), SetupPassword);
    WriteSetting(kApp, kSection, QStringLiteral("SetupLocked"), boolSetting(SetupLocked));
    WriteSetting(kApp, kSection, QStringLiteral("Auto Connect"), boolSetting(AutoConnect));
    WriteSetting(kApp, kSection, QStringLiteral("Auto Show CommClass"), boolSetting(AutoShow));
    WriteSetting(kApp, kSection, QStringLiteral("DisableCommSetup"), boolSetting(DisableCommSetup));
    return true;
}

QString TCPSettings::GetIdLetter(const QString &text)
{
    if (text.isEmpty())
        return QString();
    const QChar c = text.at(0);
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('*') || c == QLatin1Char('?'))
        return QString(c);
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        return QString(c.toLower());
    return QString();
}

std::int16_t TCPSettings::GetIdNumber(const QString &text)
{
    // Padding gives short texts two characters to test: a7 yields 7 and a blank, read as 7, while
    // a alone yields two blanks and so -1.
    const QString part = text.mid(1, 2).leftJustified(2, QLatin1Char(' '));
    if (part == QStringLiteral("??"))
        return -3;
    if (part == QStringLiteral("**"))
        return -2;
    static const QRegularExpression wholeNumber(QStringLiteral("^ *[+-]?[0-9]+ *$"));
    if (!wholeNumber.match(part).hasMatch())
        return -1;
    // Two characters hold values from -9 to 99, so the cast loses nothing.
    return static_cast<std::int16_t>(part.trimmed().toInt());
}

bool TCPSettings::CheckUserId(const QString &id)
{
    QString letter = GetIdLetter(id);
    // A first character that GetIdLetter turns down becomes a blank, not an error: 107 is kept as
    // a blank followed by 07.
    if (letter.isEmpty())
        letter = QStringLiteral(" ");
    const std::int16_t number = GetIdNumber(id);
    if (number == -1 || number == -2 || number == -3)
        return false;
    // The magnitude is padded and the sign put in front: A7 becomes a07, and a-5 becomes a-05.
    const QString digits = QStringLiteral("%1").arg(number < 0 ? -number : number, 2, 10, QLatin1Char('0'));
    OwnDeviceId = letter + (number < 0 ? QLatin1Char('-') + digits : digits);
    return true;
}

void TCPSettings::AddToOutputList(ListBox &list, const QString &text) const
{
    // Room is made before the insert: at a limit of 200, a list of 200 lines drops one and ends at
    // 200 again. After the limit was lowered, several lines go at once.
    while (list.count() > 0 && list.count() >= DFMaxDisplayEntries)
        list.removeItem(list.count() - 1);
    const QChar t = separatorOf(formats_.longTime, QStringLiteral("HhmsztAaPp "), QLatin1Char(':'));
    const QChar d = separatorOf(formats_.shortDate, QStringLiteral("dMy"), QLatin1Char('/'));
    // The quotes make toString copy the separators as they are; separatorOf never returns a quote,
    // which would break this. The day precedes the month whatever the regional order.
    const QString stamp = clock_.now().toString(QStringLiteral("HH'%1'mm'%1'ss dd'%2'MM'%2'yyyy").arg(t).arg(d));
    list.insertItem(0, stamp + QStringLiteral(" : ") + text);
    list.setCurrentRow(0);
}

std::int16_t TCPSettings::GetLocaleDateOrder()
{
    const QString f = formats_.shortDate;
    // The first place of each letter is compared: dd/MM/yyyy has day 0, month 3 and year 6, which
    // gives 1. A missing letter or another order, such as year-day-month, leaves -1.
    const qsizetype day = f.indexOf(QLatin1Char('d'));
    const qsizetype month = f.indexOf(QLatin1Char('M'));
    const qsizetype year = f.indexOf(QLatin1Char('y'));
    LocaleDateOrder = -1;
    if (day >= 0 && month >= 0 && year >= 0) {
        if (month < day && day < year)
            LocaleDateOrder = 0;
        else if (day < month && month < year)
            LocaleDateOrder = 1;
        else if (year < month && month < day)
            LocaleDateOrder = 2;
    }
    return LocaleDateOrder;
}

} // namespace zax
