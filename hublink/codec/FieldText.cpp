/*
 * Writes and reads the three field kinds of the link's texts. The append functions extend a string
 * from left to right, and FieldReader goes through it in the same order, carrying one position and
 * one success flag from field to field.
 */
#include "hublink/codec/FieldText.h"

#include "hublink/codec/CommShared.h"
#include "platform/Checked.h"

namespace zax::fieldtext {

void appendTab(QString &out, const QString &value)
{
    out += value;
    out += QLatin1Char(kFieldTab);
}

void appendLength(QString &out, const QString &value)
{
    // "abc" becomes "0003abc". Only shorter numbers are padded, so the caller must keep values
    // below 10000 characters for the reader's four digits.
    const QString digits = QString::number(value.size());
    if (digits.size() < 4)
        out += QString(4 - digits.size(), QLatin1Char('0'));
    out += digits;
    out += value;
}

void appendFixed(QString &out, const QString &value, int width)
{
    out += value.left(width).leftJustified(width, QLatin1Char(' '));
}

void FieldReader::tabInt16(std::int16_t &target)
{
    if (const auto v = codec_.parseInt16(tabText()))
        target = *v;
    else
        ok_ = false;
}

void FieldReader::tabWholeInt16(std::int16_t &target)
{
    if (const auto v = checked::parseWholeInt16(tabText()))
        target = *v;
    else
        ok_ = false;
}

void FieldReader::tabInt32(std::int32_t &target)
{
    if (const auto v = codec_.parseInt32(tabText()))
        target = *v;
    else
        ok_ = false;
}

void FieldReader::tabDayCount(double &target)
{
    if (const auto v = codec_.parseDayCount(tabText()))
        target = *v;
    else
        ok_ = false;
}

QString FieldReader::tabText()
{
    QString field;
    pos_ = GetTabField(field, text_, pos_) + 1;
    return field;
}

void FieldReader::length(QString &target)
{
    if (!tryLength(target))
        ok_ = false;
}

bool FieldReader::tryLength(QString &target)
{
    // A failed read returns the length of the text, which leaves pos_ one past the end, so a
    // length field read next fails as well.
    bool read = false;
    pos_ = GetLengthField(target, text_, pos_, &read) + 1;
    return read;
}

void FieldReader::fixed(QString &target, int width)
{
    bool read = false;
    pos_ = GetFixedField(target, text_, pos_, width, &read) + 1;
    if (!read)
        ok_ = false;
}

} // namespace zax::fieldtext
