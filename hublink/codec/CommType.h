#pragma once

#include <QString>

#include <cstdint>

namespace zax {

// The hub packet: a data packet carrying a message text, or a control packet (Mtype
// "1000".."1007"). Fields in the order of the packet text.
struct CommType {
    std::int16_t id = 0; // carried only
    QString Userid;
    std::int16_t Priority = 0; // carried only
    QString source;            // three characters on the wire
    QString target;            // three characters on the wire; "h01" is the hub
    double SDate = 0.0;        // time stamp, a day count
    double EDate = 0.0;        // lifetime, a fraction of a day
    QString Mtype;             // control code as text; empty for data
    QString Message;
    QString Field1, Field2, Field3, Field4, Field5, Field6, Field7, Field8; // carried only

    void Clear() { *this = CommType(); }
    // Copies every field into TargetT (Message last). False when there is no target.
    bool Copy(CommType *TargetT) const;
    bool operator==(const CommType &) const = default;
};

} // namespace zax
