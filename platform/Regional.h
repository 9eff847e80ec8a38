#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

namespace zax {

// The machine's regional formats. They come from the [Regional] group of the settings
// file (SettingsFile::regional), never from the process locale, so that the switch, the
// hub and every client can be set to the same formats. Formats are Qt date-time format
// strings.
struct RegionalFormats {
    QString shortDate = QStringLiteral("dd/MM/yyyy");
    QString longTime = QStringLiteral("HH:mm:ss");
    QChar decimalSign = QLatin1Char('.');
};

// The order of day, month and year in the short date format: 0 month-day-year,
// 1 day-month-year, 2 year-month-day; -1 for a format that holds none of these orders.
std::int16_t GetLocaleDateOrder(const RegionalFormats &formats);

} // namespace zax
