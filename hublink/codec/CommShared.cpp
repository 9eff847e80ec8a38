/*
 * Turns a CommType into the checksummed text that goes over the hub link, and turns such a text
 * back into a CommType. CreateCommPacket writes the fields with the fieldtext helpers, encodes
 * them to bytes and puts the sum in front; ReadCommPacket tests the sum first and then walks the
 * fields with a FieldReader. The two field lists must stay in the same order, since nothing in the
 * text names a field. The sending methods build on CreateCommPacket, so a packet it refuses never
 * reaches the socket. The identifier parsers and ClientLogRing stand apart from this path.
 */
#include "hublink/codec/CommShared.h"

#include "hublink/codec/ControlCodes.h"
#include "hublink/codec/FieldText.h"
#include "platform/Checked.h"
#include "platform/OleDate.h"
#include "platform/TextCodec.h"

#include <utility>

namespace zax {

namespace {

// Four decimal digits from 0-based `start`; nothing else reads as a length or a checksum,
// so a changed byte in the digits can never pass for the same number.
std::optional<int> fourDigitValue(const QString &text, qsizetype start)
{
    // Covers a text that ends inside the digits, so that the at() calls below stay within it.
    if (start < 0 || start + 4 > text.size())
        return std::nullopt;
    int value = 0;
    for (qsizetype i = start; i < start + 4; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Shifts the digits in from the left: "0123" gives 0, 1, 12, 123.
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Identifiers are trimmed of blanks only, as the link has always done.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

void setOk(bool *ok, bool value)
{
    if (ok != nullptr)
        *ok = value;
}

} // namespace

// The TAB counts as consumed but is not part of the field. For "12", TAB, "7" read at 1, the TAB
// is at index 2, the field is "12" and the result is 3, so the next read starts at 4 on the "7".
int GetTabField(QString &field, const QString &text, int pos, bool *ok)
{
    pos = std::max(pos, 1);
    setOk(ok, true);
    // A position beyond the end is not searched; it yields an empty field through the branch
    // below, which counts as a successful read.
    const qsizetype tab = pos - 1 <= text.size() ? text.indexOf(QLatin1Char(kFieldTab), pos - 1) : -1;
    if (tab < 0) {
        field = text.mid(pos - 1);
        return 0;
    }
    field = text.mid(pos - 1, tab - (pos - 1));
    return static_cast<int>(tab) + 1;
}

// For "0003abc" read at 1, n is 3, the field is "abc" and the result is 1 + 3 + 3 = 7, the
// position of the "c". A length of "0000" is valid and gives an empty field.
int GetLengthField(QString &field, const QString &text, int pos, bool *ok)
{
    pos = std::max(pos, 1);
    const auto n = fourDigitValue(text, pos - 1);
    if (!n || text.size() < *n + 4) {
        setOk(ok, false);
        return static_cast<int>(text.size());
    }
    field = text.mid(pos - 1 + 4, *n);
    setOk(ok, true);
    return pos + 3 + *n;
}

// With width 3 at position 4 the field is characters 4 to 6 and the result is 6.
int GetFixedField(QString &field, const QString &text, int pos, int width, bool *ok)
{
    pos = std::max(pos, 1);
    if (text.size() < width) {
        setOk(ok, false);
        return static_cast<int>(text.size());
    }
    field = text.mid(pos - 1, width);
    setOk(ok, true);
    return pos + width - 1;
}

// The result lies in 0 to 9999, so it fits both the 16-bit type and the four digits in front of a
// packet. "AB" gives 65 + 66 = 131.
std::optional<std::int16_t> PacketChecksum(QByteArrayView text)
{
    if (text.size() > kMaxChecksummedChars)
        return std::nullopt;
    // At most 32767 bytes of 255: the sum fits, and one modulo at the end gives what one
    // after each addition would.
    int sum = 0;
    // Without the cast a byte above 127 would count as negative where char is signed: 0xE9 would
    // add -23 instead of 233.
    for (const char c : text)
        sum += static_cast<unsigned char>(c);
    return static_cast<std::int16_t>(sum % 10000);
}

// Only the first character after the blanks counts, so "H01" and " h99" both give "h". Anything
// that is not an accepted character gives an empty string.
QString ParseIdLetter(const QString &text)
{
    const QString t = trimBlanks(text);
    if (t.isEmpty())
        return QString();
    const QChar c = t.at(0);
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('*') || c == QLatin1Char('?'))
        return QString(c);
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        return QString(QChar(c.unicode() + (u'a' - u'A')));
    return QString();
}

std::int16_t ParseIdNumber(const QString &text)
{
    // Skips the letter and pads to two characters, so that both at() calls below have a character
    // to read. "h01" gives "01" and thus 1; "h7" gives "7 ", whose blank is no digit, and thus -1.
    const QString t = trimBlanks(text).mid(1, 2).leftJustified(2, QLatin1Char(' '));
    if (t == QLatin1String("??"))
        return -3;
    if (t == QLatin1String("**"))
        return -2;
    if (IsDigitChar(t.left(1)) && IsDigitChar(t.mid(1, 1)))
        return static_cast<std::int16_t>((t.at(0).unicode() - u'0') * 10 + (t.at(1).unicode() - u'0'));
    return -1;
}

// Looks at the first character that is not a blank and ignores what follows, so "7x" passes. An
// empty or blank text does not.
bool IsDigitChar(const QString &text)
{
    const QString t = trimBlanks(text);
    return !t.isEmpty() && t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9');
}

// The upper bound is exclusive so that times during the last day still pass, and a NaN fails both
// comparisons. Lifetimes and periods read through parseDayCount are held to the same range.
bool IsInDateRange(double days)
{
    return days >= -657434.0 && days < 2958466.0;
}

// The empty Mtype of a data packet does not convert to a number and is therefore no control code.
bool IsControlCode(const QString &mtype)
{
    bool isNumber = false;
    const int code = mtype.toInt(&isNumber);
    return isNumber && code >= kConnectRequest && code <= kLinkWatchdog;
}

QString ControlPacketText(std::int16_t code)
{
    switch (code) {
    case kServerDisconnect:
        return QStringLiteral("Requesting Logoff ... (Server Disconnection Request)");
    case kClientDisconnect:
        return QStringLiteral("Requesting Logoff ... (Client Disconnection Request/Ack)");
    case kKillRequest:
        return QStringLiteral("KILL Request next packet");
    case kBufferEmpty:
        return QStringLiteral("Buffer Emtpy token (Nothing to Receive)");
    case kRequestNextPacket:
        return QStringLiteral("Request next packet");
    case kLinkWatchdog:
        return QStringLiteral("Commclass System WatchDog (Level 1) ....");
    default:
        return QString();
    }
}

CommShared::CommShared(const Clock &clock, QChar decimalSign, LogLineSink log)
    : clock_(clock), decimalSign_(decimalSign), log_(std::move(log))
{}

// Every check on the fields comes before any text is built, and `text` is assigned only at the
// very end, so a refusal leaves it empty.
bool CommShared::CreateCommPacket(QByteArray &text, const CommType &ctype) const
{
    text.clear();
    const auto refuse = [&](const QString &why) {
        log(QStringLiteral("CCP: Packet to ") + ctype.target + QStringLiteral(" not sent - ") + why);
        return false;
    };
    // Fields written behind a length may hold TABs, because the reader counts their characters
    // instead of searching for an end. The numeric fields are missing here since their text is
    // made from numbers below.
    const std::pair<const char *, QString> lengthFields[] = {
        {"Userid", ctype.Userid},
        {"Mtype", ctype.Mtype},
        {"Message", ctype.Message},
        {"Field1", ctype.Field1},
        {"Field2", ctype.Field2},
        {"Field3", ctype.Field3},
        {"Field4", ctype.Field4},
        {"Field5", ctype.Field5},
        {"Field6", ctype.Field6},
        {"Field7", ctype.Field7},
        {"Field8", ctype.Field8},
        // Only three characters of these go out; they are tested for Chr(1) alone.
        {"source", ctype.source.left(3)},
        {"target", ctype.target.left(3)}};
    for (const auto &[name, value] : lengthFields) {
        // A longer value would need a fifth length digit, and the reader takes exactly four.
        if (value.size() > kMaxFieldChars) {
            return refuse(QStringLiteral("%1 holds %2 characters").arg(QLatin1String(name)).arg(value.size()));
        }
        // A Chr(1) would end the packet early at the receiver.
        if (value.contains(QLatin1Char(kPacketEnd))) {
            return refuse(QStringLiteral("%1 holds a Chr(1)").arg(QLatin1String(name)));
        }
    }

    using namespace fieldtext;
    QString body;
    body.reserve(64 + ctype.Message.size());
    appendTab(body, QString::number(ctype.id));
    appendLength(body, ctype.Userid);
    appendTab(body, QString::number(ctype.Priority));
    appendFixed(body, ctype.source, 3);
    appendFixed(body, ctype.target, 3);
    appendTab(body, dayCountText(ctype.SDate));
    appendTab(body, dayCountText(ctype.EDate));
    for (const QString *field : {&ctype.Mtype, &ctype.Message, &ctype.Field1, &ctype.Field2, &ctype.Field3,
                                 &ctype.Field4, &ctype.Field5, &ctype.Field6, &ctype.Field7, &ctype.Field8})
        appendLength(body, *field);
    body += QLatin1Char(kPacketEnd);

    // The sum and the size limit apply to the encoded bytes, which are what the receiver adds up,
    // so encoding has to come before PacketChecksum.
    const QByteArray bytes = textcodec::encodeAnsi(body);
    const auto sum = PacketChecksum(bytes);
    if (!sum)
        return refuse(QStringLiteral("%1 characters after the checksum").arg(bytes.size()));
    // Pads the sum to the four digits the reader expects: 131 goes out as "0131".
    text = QByteArray::number(*sum).rightJustified(4, '0') + bytes;
    return true;
}

// Works in two stages: Refused is decided on the raw bytes, with ctype merely cleared, and the
// fields are read only once the sum matches.
PacketRead CommShared::ReadCommPacket(const QByteArray &text, CommType &ctype) const
{
    ctype.Clear();
    // The lower limit also protects sliced(4) and first(4) below, which require at least four
    // bytes.
    if (text.size() < 4 || text.size() - 4 > kMaxChecksummedChars)
        return PacketRead::Refused;
    // The checksum is checked on the bytes (its digits are the same in every code page), so
    // that a packet which fails it costs one pass over its bytes and nothing else.
    const auto expected = PacketChecksum(QByteArrayView(text).sliced(4));
    int written = 0;
    for (const char c : QByteArrayView(text).first(4)) {
        if (c < '0' || c > '9')
            return PacketRead::Refused;
        written = written * 10 + (c - '0');
    }
    if (!expected || written != *expected)
        return PacketRead::Refused;
    // One character per byte, so positions in the text are positions on the wire.
    const QString t = textcodec::decodeAnsi(text);

    // Position 5 is the first character after the four checksum digits. From here the calls must
    // mirror the append calls in CreateCommPacket, kind by kind; a field added on one side alone
    // would shift every field after it.
    fieldtext::FieldReader r(*this, t, 5);
    r.tabWholeInt16(ctype.id);
    r.length(ctype.Userid);
    r.tabWholeInt16(ctype.Priority);
    r.fixed(ctype.source, 3);
    r.fixed(ctype.target, 3);
    r.tabDayCount(ctype.SDate);
    r.tabDayCount(ctype.EDate);
    for (QString *field : {&ctype.Mtype, &ctype.Message, &ctype.Field1, &ctype.Field2, &ctype.Field3, &ctype.Field4,
                           &ctype.Field5, &ctype.Field6, &ctype.Field7, &ctype.Field8})
        r.length(*field);
    // One failed field is enough for FieldFailed, because the reader's flag never returns to true.
    return r.ok() ? PacketRead::Decoded : PacketRead::FieldFailed;
}

bool CommShared::ExtractCommPacket(const QByteArray &text, CommType &ctype) const
{
    return ReadCommPacket(text, ctype) == PacketRead::Decoded;
}

bool CommShared::SendCommPacket(HubByteSink &socket, const CommType &ctype) const
{
    // A short source is accepted and padded, so "h1" goes out as "h1 ", whereas the target must
    // already have its full three characters.
    if (ctype.source.isEmpty() || ctype.target.size() != 3)
        return false;
    QByteArray text;
    if (!CreateCommPacket(text, ctype))
        return false;
    return socket.SendData(text);
}

// Fields not set here keep the CommType defaults. EDate is a duration in days, 10 / 86400 or about
// 0.000116, and not the moment at which the packet expires.
CommType CommShared::BuildControlPacket(const QString &source, const QString &target, std::int16_t code,
                                        const QString &message) const
{
    CommType packet;
    packet.source = source;
    packet.target = target;
    packet.SDate = clock_.nowDays();
    packet.EDate = kControlPacketLife;
    packet.Mtype = QString::number(code);
    packet.Message = (code == kConnectRequest || code == kLoginAnswer) ? message : ControlPacketText(code);
    return packet;
}

bool CommShared::SendControlPacket(HubByteSink &socket, const QString &source, const QString &target, std::int16_t code,
                                   const QString &message) const
{
    return SendCommPacket(socket, BuildControlPacket(source, target, code, message));
}

void CommShared::SetStatusCaption(CaptionLabel &label, const QString &text) const
{
    // The caption of `label` decides for both labels: when it is unchanged, the progress label is
    // not written either.
    if (label.caption() == text)
        return;
    label.setCaption(text);
    if (progressLabel_ != nullptr)
        progressLabel_->setCaption(text);
}

QString CommShared::dayCountText(double days) const
{
    return oledate::numberText(days, decimalSign_);
}

// A number outside the date range is treated like text that is no number, so
// FieldReader::tabDayCount marks the read as failed in both cases.
std::optional<double> CommShared::parseDayCount(const QString &text) const
{
    const auto days = oledate::parseNumberText(text, decimalSign_);
    if (!days || !IsInDateRange(*days))
        return std::nullopt;
    return days;
}

std::optional<std::int16_t> CommShared::parseInt16(const QString &text) const
{
    return checked::parseInt16(text, decimalSign_);
}

std::optional<std::int32_t> CommShared::parseInt32(const QString &text) const
{
    return checked::parseInt32(text, decimalSign_);
}

void CommShared::log(const QString &line) const
{
    // The sink is optional, and calling an empty std::function would throw.
    if (log_)
        log_(line);
}

void ClientLogRing::AddClientLog(const QString &text)
{
    ClientLog[ClientLogIn] = text;
    // The index runs from 0 to 99: after slot 99, 99 + 1 equals kWrap and the next line goes to
    // slot 0. ClientLogOut is not consulted here.
    ClientLogIn = static_cast<std::int16_t>(ClientLogIn + 1 == kWrap ? 0 : ClientLogIn + 1);
}

bool ClientLogRing::NextClientLog(QString &line)
{
    // Equal indices mean there is nothing to read. With ClientLogIn at 3 and ClientLogOut at 2,
    // one call returns slot 2 and the next returns false.
    if (ClientLogOut == ClientLogIn)
        return false;
    line = ClientLog[ClientLogOut];
    ClientLogOut = static_cast<std::int16_t>(ClientLogOut + 1 >= kWrap ? 0 : ClientLogOut + 1);
    return true;
}

} // namespace zax
