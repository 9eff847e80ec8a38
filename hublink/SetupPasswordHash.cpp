/*
 * Turns a setup password into one self-describing text and checks typed passwords against such a
 * text. hashedForm writes the four parts and parse reads them back; both formOf and matches depend
 * on parse for a hashed value. A check repeats the derivation with the stored salt and count, so a
 * hash made with another permitted count still matches.
 */
#include "hublink/SetupPasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

namespace zax::setuppassword {

namespace {

const QString kScheme = QStringLiteral("PBKDF2-SHA256");
// Built from kScheme, so it must stay below it: globals in one file are initialised in order of
// definition.
const QString kSchemePrefix = kScheme + QLatin1Char('$');
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kHashBytes);
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// On failure `out` may be partly filled, so it may be used only after a true result.
bool parse(const QString &stored, Parsed &out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    out.iterations = parts[1].toInt(&ok);
    // The count is checked before anything is derived, so a value out of range costs no hashing
    // time.
    if (!ok || out.iterations < kMinIterations || out.iterations > kMaxIterations)
        return false;
    // Strict decoding makes a stray character fail the parse; the default mode would skip it and
    // decode the rest.
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    out.salt = salt.decoded;
    out.hash = hash.decoded;
    return true;
}

// Compares without stopping at the first difference, so that the time taken tells nothing.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString hashedForm(const QString &password)
{
    // The generator fills 32-bit words, so the 16 salt bytes are drawn as four of them.
    std::array<quint32, kSaltBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray salt(reinterpret_cast<const char *>(words.data()), kSaltBytes);
    return kScheme + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
           QString::fromLatin1(derive(password, salt, kIterations).toBase64());
}

StoredForm formOf(const QString &stored)
{
    if (!stored.startsWith(kSchemePrefix))
        return StoredForm::Plain;
    Parsed p;
    return parse(stored, p) ? StoredForm::Hashed : StoredForm::Refused;
}

bool isHashed(const QString &stored)
{
    return formOf(stored) == StoredForm::Hashed;
}

QString keptForm(const QString &value)
{
    // A refused value must not be hashed here: its own text would then become a password that
    // unlocks.
    return !value.isEmpty() && formOf(value) == StoredForm::Plain ? hashedForm(value) : value;
}

bool matches(const QString &stored, const QString &typed)
{
    if (!stored.startsWith(kSchemePrefix))
        return stored == typed;
    Parsed p;
    return parse(stored, p) && sameBytes(derive(typed, p.salt, p.iterations), p.hash);
}

} // namespace zax::setuppassword
