#pragma once

#include <QString>

namespace zax {

// A text of exactly N characters, as a fixed-length field keeps it: a shorter value is padded
// with blanks on the right, a longer one is cut to its first N characters.
template <int N> class FixedText {
public:
    FixedText() : text_(N, QLatin1Char(' ')) {}
    FixedText(const QString &value) : text_(fit(value)) {} // NOLINT: assigned from texts everywhere
    FixedText(const char *value) : text_(fit(QString::fromUtf8(value))) {}

    FixedText &operator=(const QString &value)
    {
        text_ = fit(value);
        return *this;
    }

    const QString &text() const { return text_; }
    operator const QString &() const { return text_; } // NOLINT: read as a text

    friend bool operator==(const FixedText &a, const FixedText &b) { return a.text_ == b.text_; }
    friend bool operator==(const FixedText &a, const QString &b) { return a.text_ == b; }

private:
    static QString fit(const QString &value) { return value.left(N).leftJustified(N, QLatin1Char(' ')); }
    QString text_;
};

} // namespace zax
