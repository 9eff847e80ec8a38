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

} // namespace zax
