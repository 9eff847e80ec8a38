#pragma once

#include "platform/Clock.h"
#include "platform/Regional.h"

#include <QString>

#include <cstdint>

namespace zax {

class SystemValuesGateway;

// The switch's message record: 18 public fields, in the order of its text form. Date-times
// are day counts (platform/OleDate.h). Every queue entry owns one for the whole run.
//
// Text form: the 18 fields joined by "|" with no escaping, MessId with at least seven digits,
// the three date-times as the regional general date text. Both ends of the hub link must run
// with the same regional formats.
class MessageType {
public:
    static constexpr int kMaxTextLength = 32766; // longest text the reader takes

    std::int32_t MessId = 0;
    double Created = 0.0;
    QString source;      // device that created or last sent the message
    QString destination; // destination network
    std::int16_t Priority = 0;
    QString status;
    QString Number;     // pager id, group id or group alias
    QString SrceNumber; // normalised number, or the SQL id of a group
    QString Message;
    QString Hash;             // receipt hash; a receipt is sent only when not empty
    QString InterfaceAddress; // "address:port" of the receipt receiver
    QString Machine;
    double Sent = 0.0;
    double Finished = 0.0;
    QString Region;
    QString PType; // "GROUP" for a group message
    QString EventLog;
    QString ComChannel; // the control word

    // Every field to its reset value.
    void Clear();
    // Writes the 18 fields into `target`; true when every field was copied.
    bool Copy(MessageType &target) const;
    // Starts a new message: cleared, a new MessId, Created now, source this switch. A failing
    // step is skipped and the others still run (MessId then stays 0).
    void NewMessage(SystemValuesGateway &ids, const Clock &clock, const QString &ownDeviceId);

    // The text form.
    QString ConCatMe(const RegionalFormats &formats) const;
    // Reads a text form into this record without clearing it first: fields the text does not
    // carry keep their values, fields beyond the 18th are dropped. A field that does not
    // convert, an empty text or one longer than kMaxTextLength throws ZaxError ("Type
    // mismatch" / "Overflow"); the fields read before the failing one keep their new values.
    // Answers true whenever it returns.
    bool ConvertIntoMtype(const QString &srce, const RegionalFormats &formats);
    // The same reading, into `target`.
    bool ConvertMtype(const QString &source, MessageType &target, const RegionalFormats &formats) const;

    bool operator==(const MessageType &) const = default;

private:
    // The field starting at `position` (1-based); moves `position` past it and its "|".
    static QString NextMessField(const QString &text, int length, int &position);
};

} // namespace zax
