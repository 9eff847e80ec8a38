#pragma once

#include <QString>

namespace zax {

// The stored form of the setup password: a salted PBKDF2 hash, never the password itself.
// One text value holds the scheme, the iteration count, the salt and the hash:
//     "PBKDF2-SHA256$100000$<salt, base64>$<hash, base64>"
// A value stored before (or typed into the settings file) in plain text is any other text;
// the settings hash it as they load it (keptForm), so only the empty text, "no password
// set", stays as it is.
namespace setuppassword {

inline constexpr int kIterations = 100000;
// The round counts a stored hash may name. The check runs on the window thread, a few
// microseconds a round: three times our own count still unlocks within about a second,
// whereas a value naming 2,000,000,000 rounds would hold the window for hours. Fewer than a
// tenth of our own count is no hash this switch writes, and too weak to keep.
inline constexpr int kMinIterations = 10000;
inline constexpr int kMaxIterations = 300000;

enum class StoredForm {
    Plain,   // any text that does not start with the scheme: an old plain-text password
    Hashed,  // the hashed form, with a round count from kMinIterations to kMaxIterations
    Refused, // starts with the scheme but cannot be checked: it matches no password
};

// A fresh salt from the system's random source, and the hash of `password` with it.
QString hashedForm(const QString &password);
StoredForm formOf(const QString &stored);
// Whether `stored` is in the hashed form (and can be checked as one).
bool isHashed(const QString &stored);
// What the table may keep of `value`: a plain-text password hashed, anything else (a hash,
// a refused hash, the empty text) as it stands.
QString keptForm(const QString &value);
// Whether `typed` unlocks `stored`: the hash of `typed` with the kept salt equals the kept
// hash; a plain-text `stored` matches only the exact same text (letter case counts); a
// refused one matches nothing.
bool matches(const QString &stored, const QString &typed);

} // namespace setuppassword
} // namespace zax
