#pragma once

#include <QString>

#include <stdexcept>

namespace zax {

// The one exception type of the project. It carries the description text that the
// trap catching it writes after its own fixed words ("... Windows reports " + description).
class ZaxError : public std::runtime_error {
public:
    explicit ZaxError(const QString &description)
        : std::runtime_error(description.toStdString()), description_(description)
    {}

    QString description() const { return description_; }

    // Descriptions of the conversion failures the system reports.
    static ZaxError typeMismatch() { return ZaxError(QStringLiteral("Type mismatch")); }
    static ZaxError overflow() { return ZaxError(QStringLiteral("Overflow")); }

private:
    QString description_;
};

} // namespace zax
