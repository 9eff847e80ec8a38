#include "platform/OleDate.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace zax::oledate {

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
// The years a date of the system can have (1 January 100 to 31 December 9999).
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

// Qt formats with one-letter day, month and hour fields parse one or two digits.
QString lenient(QString format)
{
    format.replace(QStringLiteral("dd"), QStringLiteral("d"));
    format.replace(QStringLiteral("MM"), QStringLiteral("M"));
    format.replace(QStringLiteral("HH"), QStringLiteral("H"));
    format.replace(QStringLiteral("hh"), QStringLiteral("h"));
    return format;
}

std::optional<QDate> parseDate(const QString &text, const RegionalFormats &formats)
{
    for (const QString &f : {formats.shortDate, lenient(formats.shortDate)}) {
        const QDate d = QDate::fromString(text, f);
        // Qt reads a signed year ("-2026") as a year before Christ; no such date, nor any
        // year outside the system's range, is a date of a message.
        if (d.isValid())
            return d.year() >= kFirstYear && d.year() <= kLastYear ? std::optional(d) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QTime> parseTime(const QString &text, const RegionalFormats &formats)
{
    for (const QString &f : {formats.longTime, lenient(formats.longTime)}) {
        const QTime t = QTime::fromString(text, f);
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

double fromDateAndTime(const QDate &date, const QTime &time)
{
    const double whole = static_cast<double>(kEpoch.daysTo(date));
    const double fraction = static_cast<double>(time.msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the fraction still counts forward into the day.
    return whole >= 0 ? whole + fraction : whole - fraction;
}

} // namespace

double fromDateTime(const QDateTime &dateTime)
{
    return fromDateAndTime(dateTime.date(), dateTime.time());
}

namespace {

// The date and the time of day of a day count, without a time zone (texts need no more,
// and a local QDateTime looks the zone up each time it is made).
std::pair<QDate, QTime> dateAndTime(double days)
{
    const double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * kMsPerDay);
    qint64 dayOffset = static_cast<qint64>(whole);
    if (ms >= kMsPerDay) { // the fraction rounded up to the next day
        ms -= kMsPerDay;
        dayOffset += days >= 0 ? 1 : -1;
    }
    return {kEpoch.addDays(dayOffset), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms))};
}

} // namespace

QDateTime toDateTime(double days)
{
    const auto [date, time] = dateAndTime(days);
    return QDateTime(date, time);
}

QString generalDateText(double days, const RegionalFormats &formats)
{
    const auto [date, time] = dateAndTime(days);
    const bool zeroDatePart = date == kEpoch;
    const bool midnight = time.msecsSinceStartOfDay() == 0;
    if (zeroDatePart)
        return time.toString(formats.longTime);
    if (midnight)
        return date.toString(formats.shortDate);
    return date.toString(formats.shortDate) + QLatin1Char(' ') + time.toString(formats.longTime);
}

std::optional<double> parseGeneralDate(const QString &text, const RegionalFormats &formats)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const auto date = parseDate(trimmed, formats))
        return fromDateAndTime(*date, QTime(0, 0));
    if (const auto time = parseTime(trimmed, formats))
        return fromDateAndTime(kEpoch, *time);
    // A date and a time. The date format may itself hold blanks, and a date text matches
    // its format blank for blank, so the date ends just before the blank that follows as
    // many blanks as the format holds; the blanks from there on separate it from the time.
    // One pass finds that split, however many blanks the text holds.
    const qsizetype dateBlanks = formats.shortDate.count(QLatin1Char(' '));
    qsizetype split = -1;
    qsizetype seen = 0;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (trimmed.at(i) != QLatin1Char(' '))
            continue;
        if (seen++ == dateBlanks) {
            split = i;
            break;
        }
    }
    if (split <= 0 || trimmed.at(split - 1) == QLatin1Char(' '))
        return std::nullopt; // fewer blanks than the date needs, or the date would end in one
    qsizetype dateEnd = split;
    while (dateEnd > 0 && trimmed.at(dateEnd - 1).isSpace())
        --dateEnd; // a tab before the blank, say
    qsizetype timeStart = split;
    while (timeStart < trimmed.size() && trimmed.at(timeStart).isSpace())
        ++timeStart;
    const auto date = parseDate(trimmed.left(dateEnd), formats);
    const auto time = date ? parseTime(trimmed.mid(timeStart), formats) : std::nullopt;
    if (date && time)
        return fromDateAndTime(*date, *time);
    return std::nullopt;
}

QString format(double days, const QString &qtFormat)
{
    // In UTC the fields read as they stand; the text carries no zone.
    const auto [date, time] = dateAndTime(days);
    return QDateTime(date, time, Qt::UTC).toString(qtFormat);
}

QString numberText(double value, QChar decimalSign)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == 0.0)
        return QStringLiteral("0");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", value); // d.dddddddddddddde[+-]xx
    const QString s = QString::fromLatin1(buffer);
    const qsizetype ePos = s.indexOf(QLatin1Char('e'));
    const bool negative = s.startsWith(QLatin1Char('-'));
    QString digits = s.left(ePos).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    const int exponent = s.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const auto n = static_cast<int>(digits.size());

    QString out;
    const int digitsAfterSign = exponent >= 0 ? std::max(0, n - 1 - exponent) : n - 1 - exponent;
    if (exponent >= 15 || digitsAfterSign > 15) {
        out = digits.left(1);
        if (n > 1)
            out += QString(decimalSign) + digits.mid(1);
        out += QStringLiteral("E%1%2")
                   .arg(QLatin1Char(exponent < 0 ? '-' : '+'))
                   .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    } else if (exponent >= 0) {
        const QString whole = digits.left(exponent + 1).leftJustified(exponent + 1, QLatin1Char('0'));
        const QString fraction = digits.mid(exponent + 1);
        out = fraction.isEmpty() ? whole : whole + QString(decimalSign) + fraction;
    } else {
        out = QLatin1Char('0') + QString(decimalSign) + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return negative ? QStringLiteral("-") + out : out;
}

std::optional<double> parseNumberText(const QString &text, QChar decimalSign)
{
    // Shape: [sign] digits [decimal sign digits] [E [sign] digits], with at least one digit
    // before the exponent; blanks around it are allowed.
    const QString t = text.trimmed();
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(t.size()));
    qsizetype i = 0;
    const auto digitsFrom = [&](qsizetype from) {
        qsizetype j = from;
        while (j < t.size() && t.at(j).unicode() >= '0' && t.at(j).unicode() <= '9')
            ascii.push_back(static_cast<char>(t.at(j++).unicode()));
        return j - from;
    };
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
        if (t.at(i) == QLatin1Char('-'))
            ascii.push_back('-');
        ++i;
    }
    qsizetype mantissaDigits = digitsFrom(i);
    i += mantissaDigits;
    if (i < t.size() && t.at(i) == decimalSign) {
        ascii.push_back('.');
        const qsizetype fraction = digitsFrom(i + 1);
        mantissaDigits += fraction;
        i += 1 + fraction;
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < t.size() && (t.at(i) == QLatin1Char('E') || t.at(i) == QLatin1Char('e'))) {
        ascii.push_back('e');
        ++i;
        if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
            ascii.push_back(static_cast<char>(t.at(i).unicode()));
            ++i;
        }
        const qsizetype exponentDigits = digitsFrom(i);
        if (exponentDigits == 0)
            return std::nullopt;
        i += exponentDigits;
    }
    if (i != t.size())
        return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace zax::oledate
