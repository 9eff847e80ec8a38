/*
 * Keeps one message record and converts it to and from a single line of text with fields split by
 * "|". ConCatMe writes the fields and ConvertIntoMtype reads them back by position, so the order
 * in both must be changed together. Numbers and dates are checked while reading and throw when
 * they do not convert; the other fields are taken as they are.
 */
#include "engine/MessageType.h"

#include "engine/Gateway.h"
#include "platform/Checked.h"
#include "platform/OleDate.h"
#include "platform/ZaxError.h"

#include <exception>

namespace zax {

namespace {

// The text must be in the date format of the formats passed in, so writer and reader need matching
// regional settings.
double dateOrThrow(const QString &text, const RegionalFormats &formats)
{
    const auto days = oledate::parseGeneralDate(text, formats);
    if (!days)
        throw ZaxError::typeMismatch();
    return *days;
}

// "0000000": at least seven digits; a negative identifier keeps its sign in front.
QString sevenDigits(std::int32_t id)
{
    // Widened to 64 bits first, since the absolute value of -2147483648 does not fit in 32. 42
    // gives "0000042" and -42 gives "-0000042".
    const QString digits = QString::number(std::abs(static_cast<std::int64_t>(id))).rightJustified(7, QLatin1Char('0'));
    return id < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace

// Assigning a fresh object resets every member to its initial value, including members added
// later.
void MessageType::Clear()
{
    *this = MessageType();
}

bool MessageType::Copy(MessageType &target) const
{
    target = *this;
    return true;
}

void MessageType::NewMessage(SystemValuesGateway &ids, const Clock &clock, const QString &ownDeviceId)
{
    // Comes first, so that a failed identifier request leaves MessId at its reset value and not at
    // the previous message's.
    Clear();
    try {
        MessId = ids.GetSystemMessID();
    } catch (const std::exception &) {
        // An identifier that cannot be had leaves MessId at 0; the message is still started.
    }
    Created = clock.nowDays();
    source = ownDeviceId;
}

QString MessageType::ConCatMe(const RegionalFormats &formats) const
{
    const QChar bar = QLatin1Char('|');
    return QStringList{sevenDigits(MessId),
                       oledate::generalDateText(Created, formats),
                       source,
                       destination,
                       QString::number(Priority),
                       status,
                       Number,
                       SrceNumber,
                       Message,
                       Hash,
                       InterfaceAddress,
                       Machine,
                       oledate::generalDateText(Sent, formats),
                       oledate::generalDateText(Finished, formats),
                       Region,
                       PType,
                       EventLog,
                       ComChannel}
        .join(bar);
}

// Positions count from 1, hence the - 1 at each access. For "7|AB" the first call returns "7" and
// moves position from 1 to 3; the second returns "AB" and leaves it at 5, past the length, which
// ends the caller's loop.
QString MessageType::NextMessField(const QString &text, int length, int &position)
{
    const int start = position;
    while (position <= length && text.at(position - 1) != QLatin1Char('|'))
        ++position;
    const QString field = text.mid(start - 1, position - start);
    if (position <= length)
        ++position; // past the "|"
    return field;
}

// Overwrites fields one by one without clearing first. A short text leaves the remaining fields as
// they were, and a throw leaves the earlier ones already changed: a bad Created date still
// replaces MessId.
bool MessageType::ConvertIntoMtype(const QString &srce, const RegionalFormats &formats)
{
    // Checked before the size is narrowed to int.
    if (srce.size() > kMaxTextLength)
        throw ZaxError::overflow();
    const int length = static_cast<int>(srce.size());
    int position = 1;
    int fieldNo = 0;
    do {
        const QString field = NextMessField(srce, length, position);
        switch (fieldNo) {
        case 0:
            MessId = checked::int32OrThrow(field, formats.decimalSign);
            break;
        case 1:
            Created = dateOrThrow(field, formats);
            break;
        case 2:
            source = field;
            break;
        case 3:
            destination = field;
            break;
        case 4:
            Priority = checked::int16OrThrow(field, formats.decimalSign);
            break;
        case 5:
            status = field;
            break;
        case 6:
            Number = field;
            break;
        case 7:
            SrceNumber = field;
            break;
        case 8:
            Message = field;
            break;
        case 9:
            Hash = field;
            break;
        case 10:
            InterfaceAddress = field;
            break;
        case 11:
            Machine = field;
            break;
        case 12:
            Sent = dateOrThrow(field, formats);
            break;
        case 13:
            Finished = dateOrThrow(field, formats);
            break;
        case 14:
            Region = field;
            break;
        case 15:
            PType = field;
            break;
        case 16:
            EventLog = field;
            break;
        case 17:
            ComChannel = field;
            break;
        default:
            break; // fields beyond the record are read and dropped
        }
        ++fieldNo;
    } while (position <= length);
    return true;
}

// Fills target only; this object is neither read nor changed.
bool MessageType::ConvertMtype(const QString &source, MessageType &target, const RegionalFormats &formats) const
{
    return target.ConvertIntoMtype(source, formats);
}

} // namespace zax
