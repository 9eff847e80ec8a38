#pragma once

#include <QChar>
#include <QString>

#include <cstdint>
#include <optional>

// Checked conversions of the system: a value outside its 16- or 32-bit field is a failure,
// never a silent wrap-around; a text that holds no number is a failure.
namespace zax::checked {

// Rounds to the nearest whole number, halves to even (2.5 gives 2, 3.5 gives 4).
std::optional<std::int64_t> roundHalfEven(double value);

std::optional<std::int16_t> toInt16(double value);
std::optional<std::int32_t> toInt32(double value);

// Reads a whole number (or a decimal, rounded half to even) from a text with the given
// decimal sign; blanks around it are allowed.
std::optional<std::int16_t> parseInt16(const QString &text, QChar decimalSign = QLatin1Char('.'));
std::optional<std::int32_t> parseInt32(const QString &text, QChar decimalSign = QLatin1Char('.'));

// A whole number only: an optional sign and digits, blanks around it allowed. A fraction
// ("5.5"), an exponent ("1E3") or anything else is no whole number, and answers nothing.
std::optional<std::int16_t> parseWholeInt16(const QString &text);

// The same, throwing ZaxError ("Type mismatch" for no number, "Overflow" out of range).
std::int16_t int16OrThrow(const QString &text, QChar decimalSign = QLatin1Char('.'));
std::int32_t int32OrThrow(const QString &text, QChar decimalSign = QLatin1Char('.'));

} // namespace zax::checked
