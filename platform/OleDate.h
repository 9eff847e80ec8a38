#pragma once

#include "platform/Regional.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Date-times of the system are day counts since 30 December 1899, midnight, with the time
// of day as the fraction (the "zero date" is 0.0). Intervals are fractions of a day.
namespace zax::oledate {

inline constexpr double kZeroDate = 0.0;
inline constexpr double kOneSecond = 1.0 / 86400.0;
inline constexpr double kOneMinute = 1.0 / 1440.0;
inline constexpr double kOneHour = 1.0 / 24.0;

// Local (wall-clock) date-time to day count, to the millisecond.
double fromDateTime(const QDateTime &dateTime);
// Day count to local date-time, rounded to the nearest millisecond. Negative counts
// follow the day-count convention: the whole part counts days back, the fraction is
// the time of that day (-1.25 is 29 December 1899, 06:00).
QDateTime toDateTime(double days);

// The general date text: the short date, a blank and the long time; the date alone when
// the time is midnight; the time alone when the date part is the zero date (so the zero
// date itself is the text of midnight).
QString generalDateText(double days, const RegionalFormats &formats);
// Reads a general date text back: a date and a time, a date alone or a time alone, in the
// regional formats (one-digit days, months and hours are accepted). Empty when the text
// holds no date; the year is a plain number from 100 to 9999 (no sign).
std::optional<double> parseGeneralDate(const QString &text, const RegionalFormats &formats);

// A day count in a Qt date-time format ("HH:mm:ss", "dd-MM HH:mm:ss").
QString format(double days, const QString &qtFormat);

// The number text of a double: up to 15 significant digits, no trailing zeros, the given
// decimal sign; scientific ("1.15740740740741E-04") when the plain form would need more
// than 15 digits after the decimal sign or 16 or more before it.
QString numberText(double value, QChar decimalSign);
// Reads a number text (plain or scientific) written with the given decimal sign.
// Leading and trailing blanks are allowed; anything else makes it fail.
std::optional<double> parseNumberText(const QString &text, QChar decimalSign);

} // namespace zax::oledate
