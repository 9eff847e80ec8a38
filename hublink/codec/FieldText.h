#pragma once

#include <QString>

#include <cstdint>

namespace zax {

class CommShared;

// Writing and reading the field kinds shared by the packet text and the member record text.
namespace fieldtext {

// The value, then TAB.
void appendTab(QString &out, const QString &value);
// The length as at least four digits, then the value.
void appendLength(QString &out, const QString &value);
// Exactly `width` characters: the value cut or padded on the right with spaces.
void appendFixed(QString &out, const QString &value, int width);

// Reads fields one after the other, each from one past the last character of the previous
// one. A value goes into its target as soon as it reads and converts; a field that does not
// leaves its target as it was and makes ok() false, and reading goes on.
class FieldReader {
public:
    FieldReader(const CommShared &codec, const QString &text, int pos) : codec_(codec), text_(text), pos_(pos) {}

    void tabInt16(std::int16_t &target);
    // A 16-bit TAB field that must hold a whole number (no fraction, no exponent).
    void tabWholeInt16(std::int16_t &target);
    void tabInt32(std::int32_t &target);
    void tabDayCount(double &target);
    // The raw text of a TAB field.
    QString tabText();
    void length(QString &target);
    void fixed(QString &target, int width);
    // The text of a length field; false when it did not read. Does not touch ok().
    bool tryLength(QString &target);

    bool ok() const { return ok_; }
    int pos() const { return pos_; }

private:
    const CommShared &codec_;
    const QString &text_;
    int pos_;
    bool ok_ = true;
};

} // namespace fieldtext
} // namespace zax
