/*
 * Converts doubles and texts to 16- and 32-bit integers, refusing what does not fit. Every
 * conversion ends in toRange, which rounds first and then checks the limits. The parse functions
 * give the same empty answer for a text without a number and for one out of range; the OrThrow
 * pair tells the two apart by the error thrown.
 */
#include "platform/Checked.h"

#include "platform/OleDate.h"
#include "platform/ZaxError.h"

#include <cmath>
#include <limits>

namespace zax::checked {

namespace {

template <typename T> std::optional<T> toRange(double value)
{
    const auto rounded = roundHalfEven(value);
    // The limits apply to the rounded value: for 16 bits 32767.4 passes as 32767, while 32767.5
    // rounds to 32768 and fails.
    if (!rounded || *rounded < std::numeric_limits<T>::min() || *rounded > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(*rounded);
}

template <typename T> T orThrow(const QString &text, QChar decimalSign)
{
    const auto number = oledate::parseNumberText(text, decimalSign);
    if (!number)
        throw ZaxError::typeMismatch();
    const auto value = toRange<T>(*number);
    if (!value)
        throw ZaxError::overflow();
    return *value;
}

} // namespace

std::optional<std::int64_t> roundHalfEven(double value)
{
    // The bound lies below the largest 64-bit integer, about 9.22e18, so the cast cannot overflow.
    // NaN needs the isfinite test, since it compares false with any bound.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(std::nearbyint(value)); // default rounding mode: to even
}

std::optional<std::int16_t> toInt16(double value)
{
    return toRange<std::int16_t>(value);
}
std::optional<std::int32_t> toInt32(double value)
{
    return toRange<std::int32_t>(value);
}

std::optional<std::int16_t> parseInt16(const QString &text, QChar decimalSign)
{
    const auto number = oledate::parseNumberText(text, decimalSign);
    return number ? toInt16(*number) : std::nullopt;
}

std::optional<std::int32_t> parseInt32(const QString &text, QChar decimalSign)
{
    const auto number = oledate::parseNumberText(text, decimalSign);
    return number ? toInt32(*number) : std::nullopt;
}

std::optional<std::int16_t> parseWholeInt16(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype first = t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')) ? 1 : 0;
    // Catches both an empty text and a lone sign.
    if (first == t.size())
        return std::nullopt;
    for (qsizetype i = first; i < t.size(); ++i)
        if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))
            return std::nullopt;
    // Leading zeros are as good as none; past five digits no 16-bit value is left.
    while (first < t.size() - 1 && t.at(first) == QLatin1Char('0'))
        ++first;
    if (t.size() - first > 5)
        return std::nullopt;
    // At most five digits are left, so toInt cannot overflow, and toInt16 settles the rest:
    // "-0032768" gives -32768, while "40000" is refused.
    const int value = t.mid(first).toInt() * (t.startsWith(QLatin1Char('-')) ? -1 : 1);
    return toInt16(value);
}

std::int16_t int16OrThrow(const QString &text, QChar decimalSign)
{
    return orThrow<std::int16_t>(text, decimalSign);
}
std::int32_t int32OrThrow(const QString &text, QChar decimalSign)
{
    return orThrow<std::int32_t>(text, decimalSign);
}

} // namespace zax::checked
