#pragma once

#include <QString>

namespace zax {

// The stored form of the setup password: a salted PBKDF2 hash, never the password itself.
// One text value holds the scheme, the iteration count, the salt and the hash:
//     "PBKDF2-SHA256$100000$<salt, base64>$<hash, base64>"
// A value stored before (or typed into the settings file) in plain text is any other text.
namespace setuppassword {

inline constexpr int kIterations = 100000;

// A fresh salt from the system's random source, and the hash of `password` with it.
QString hashedForm(const QString &password);
// Whether `stored` is in the hashed form (and can be checked as one).
bool isHashed(const QString &stored);
// Whether `typed` unlocks `stored`: the hash of `typed` with the kept salt equals the kept
// hash; a plain-text `stored` matches only the exact same text (letter case counts).
bool matches(const QString &stored, const QString &typed);

} // namespace setuppassword
} // namespace zax
