#include "platform/Regional.h"

#include <QSettings>

namespace zax {

RegionalFormats RegionalFormats::fromSettings(QSettings &settings)
{
    RegionalFormats formats;
    settings.beginGroup(QStringLiteral("Regional"));
    const QString shortDate = settings.value(QStringLiteral("ShortDate")).toString().trimmed();
    const QString longTime = settings.value(QStringLiteral("LongTime")).toString().trimmed();
    const QString decimal = settings.value(QStringLiteral("DecimalSign")).toString();
    settings.endGroup();
    if (!shortDate.isEmpty())
        formats.shortDate = shortDate;
    if (!longTime.isEmpty())
        formats.longTime = longTime;
    if (decimal.size() == 1)
        formats.decimalSign = decimal.at(0);
    return formats;
}

std::int16_t GetLocaleDateOrder(const RegionalFormats &formats)
{
    const QString &f = formats.shortDate;
    const qsizetype day = f.indexOf(QLatin1Char('d'));
    const qsizetype month = f.indexOf(QLatin1Char('M'));
    const qsizetype year = f.indexOf(QLatin1Char('y'));
    if (day < 0 || month < 0 || year < 0)
        return -1;
    if (month < day && day < year)
        return 0;
    if (day < month && month < year)
        return 1;
    if (year < month && month < day)
        return 2;
    return -1;
}

} // namespace zax
