#pragma once

#include "hublink/codec/CommType.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace zax {

// One line for the switch log; the program plugs SystemLog in, tests collect the lines.
using LogLineSink = std::function<void(const QString &)>;

// The link's socket as the packet writer sees it. True when the send raised no error.
class HubByteSink {
public:
    virtual ~HubByteSink() = default;
    virtual bool SendData(const QByteArray &bytes) = 0;
};

// A label that shows a status text (the link window's lblError, the main window's
// lbTCPProgress).
class CaptionLabel {
public:
    virtual ~CaptionLabel() = default;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString &text) = 0;
};

// Limits of the packet text. The four-digit checksum covers everything after itself, the
// terminator included, and the peer cannot checksum more than 32767 characters; a length
// field has four digits.
inline constexpr int kMaxChecksummedChars = 32767;
inline constexpr int kMaxFieldChars = 9999;
inline constexpr char kPacketEnd = '\x01';
inline constexpr char kFieldTab = '\t';

// Field readers of the packet and member record texts. Positions are 1-based; each reader
// returns the position of the last character it consumed, and the caller starts the next
// field one past it. `ok` (when given) tells whether the read succeeded; a failed read
// leaves `field` as it was.
//
// Tab field: the text up to the next TAB. Without a further TAB: the rest of the text and
// 0, so that the next read starts again at position 1.
int GetTabField(QString &field, const QString &text, int pos, bool *ok = nullptr);
// Length field: four decimal digits n, then n characters. Fails (returning the length of
// the text) when the digits are missing or when the whole text is shorter than n + 4.
int GetLengthField(QString &field, const QString &text, int pos, bool *ok = nullptr);
// Fixed field: `width` characters. Fails (returning the length of the text) when the text is
// shorter than `width`.
int GetFixedField(QString &field, const QString &text, int pos, int width, bool *ok = nullptr);

// Sum of the windows-1252 codes of the bytes, modulo 10000. Empty for a text longer than
// 32767 bytes, which the peer cannot checksum.
std::optional<std::int16_t> PacketChecksum(QByteArrayView text);

// Device identifiers: a letter (upper case folded to lower), "*" or "?", then two digits,
// "??" or "**".
QString ParseIdLetter(const QString &text);
// Two digits give 0..99, "??" gives -3, "**" gives -2, anything else -1.
std::int16_t ParseIdNumber(const QString &text);
bool IsDigitChar(const QString &text);

// Day counts the link accepts: 1 January 100 to 31 December 9999.
bool IsInDateRange(double days);

// What the packet reader made of a text, so that the receive path can log and count what
// it drops.
enum class PacketRead {
    Decoded,
    Refused,     // too long, or its first four characters are not its checksum; ctype cleared
    FieldFailed, // checksum right, a field did not read or convert; what was read stays
};

// The packet codec and send of the hub link, with what they need from the program: the
// clock (time stamps of control packets), the decimal sign of day counts on the link
// (both ends must use the same), and the log.
class CommShared {
public:
    CommShared(const Clock &clock, QChar decimalSign, LogLineSink log = {});

    // Builds the checksummed packet text of ctype, Chr(1) included. False, with `text`
    // emptied and one line logged, for a packet that cannot go out whole: a text field of
    // 10000 characters or more, a Chr(1) inside a field, or more than 32767 characters after
    // the checksum.
    bool CreateCommPacket(QByteArray &text, const CommType &ctype) const;
    // Decodes one packet text, its Chr(1) included, into ctype.
    PacketRead ReadCommPacket(const QByteArray &text, CommType &ctype) const;
    // True when the checksum matched and every field was read and converted.
    bool ExtractCommPacket(const QByteArray &text, CommType &ctype) const;
    // Writes and sends one packet in one send. False, with nothing sent, for an empty source,
    // a target that is not three characters or a packet CreateCommPacket refuses; False
    // when the socket's send fails.
    bool SendCommPacket(HubByteSink &socket, const CommType &ctype) const;

    // The control packet of `code` (10 s lifetime, stamped now); `message` is used for 1000
    // and 1003, the fixed text of the code for the others.
    CommType BuildControlPacket(const QString &source, const QString &target, std::int16_t code,
                                const QString &message) const;
    bool SendControlPacket(HubByteSink &socket, const QString &source, const QString &target, std::int16_t code,
                           const QString &message) const;

    // The main window's lbTCPProgress, mirrored by SetStatusCaption. Not owned; may be null.
    void setProgressLabel(CaptionLabel *lbTCPProgress) { progressLabel_ = lbTCPProgress; }
    // Shows `text` on `label` and on the main window, unless `label` shows it already.
    void SetStatusCaption(CaptionLabel &label, const QString &text) const;

    // Day counts and periods as the link writes and reads them.
    QString dayCountText(double days) const;
    std::optional<double> parseDayCount(const QString &text) const;
    std::optional<std::int16_t> parseInt16(const QString &text) const;
    std::optional<std::int32_t> parseInt32(const QString &text) const;

    const Clock &clock() const { return clock_; }
    QChar decimalSign() const { return decimalSign_; }
    void log(const QString &line) const;

private:
    const Clock &clock_;
    QChar decimalSign_;
    LogLineSink log_;
    CaptionLabel *progressLabel_ = nullptr;
};

// The client log ring: lines for the link window's client log, written by the link engine
// and the switch watchdog, read by the link engine tick. Slots 0 to 99 are written (slot
// 100 stays empty); a writer that laps the reader overwrites unread lines.
class ClientLogRing {
public:
    static constexpr int kSlots = 101;
    static constexpr int kWrap = 100;

    void AddClientLog(const QString &text);
    // The next unread line, moving ClientLogOut on; false when the reader has caught up.
    bool NextClientLog(QString &line);

    std::array<QString, kSlots> ClientLog;
    std::int16_t ClientLogIn = 0;
    std::int16_t ClientLogOut = 0;
};

} // namespace zax
