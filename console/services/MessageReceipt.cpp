/*
 * Builds a delivery receipt as one line of XML and takes a receiver's address apart. Each
 * element's text goes through writeElement to writeAsciiCharacters, so it comes out in ASCII
 * whatever the record holds. SplitAckAddress leaves the port as text; AckPortNumber turns such
 * text into a number, with 0 for one that cannot be used.
 */
#include "console/services/MessageReceipt.h"

#include "platform/OleDate.h"

#include <QXmlStreamWriter>

namespace zax {

namespace {

bool allowedInXml(char32_t c)
{
    // The characters XML 1.0 permits. The others, such as Chr(0), may not appear even as a
    // reference, so the caller drops them.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Character data in ASCII: printable ASCII as it stands (the writer escapes "<", "&" and
// ">"), every other allowed character as a numeric character reference.
void writeAsciiCharacters(QXmlStreamWriter &w, const QString &text)
{
    QString plain;
    auto flush = [&] {
        w.writeCharacters(plain); // also when empty: the element is written as a start and an end tag
        plain.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // Joins a surrogate pair into one code point: U+1F600 becomes the single reference
        // #128512, not two invalid ones.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            continue; // a lone surrogate is no character
        }
        if (!allowedInXml(c))
            continue;
        // Tab, CR and LF are allowed but fall below this range, so they are written as references
        // and survive a reader's line-end handling.
        if (c >= 0x20 && c < 0x80) {
            plain.append(QChar(char16_t(c)));
            continue;
        }
        // The text gathered so far must go out before the reference, or the order would change:
        // "a", U+00E9, "b" is written as "a", #233, "b".
        flush();
        w.writeEntityReference(QStringLiteral("#%1").arg(quint32(c)));
    }
    flush();
}

void writeElement(QXmlStreamWriter &w, const QString &name, const QString &text)
{
    w.writeStartElement(name);
    writeAsciiCharacters(w, text);
    w.writeEndElement();
}

QString receiptTime(double days)
{
    return oledate::format(days, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString MessageReceiptXml(const XMLAckRec &ack)
{
    const bool delivered = ack.DeliveredSuccess != 0;
    // StatusText is filled in last, so that a "%2" inside it is not taken for a placeholder by a
    // later arg.
    const QString status = delivered
                               ? QStringLiteral("%1 %2").arg(ack.MessID).arg(ack.StatusText)
                               : QStringLiteral("%1 Error %2: %3").arg(ack.MessID).arg(ack.ErrorNo).arg(ack.StatusText);
    QString xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(false);
    w.writeStartElement(QStringLiteral("MessageReceipt"));
    w.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("PagerMessageSchema.xsd"));
    writeElement(w, QStringLiteral("PagerPin"), ack.PagerPin);
    writeElement(w, QStringLiteral("MachineName"), ack.MachineName);
    writeElement(w, QStringLiteral("TimeRequested"), receiptTime(ack.TimeRequested));
    writeElement(w, QStringLiteral("MessageHash"), ack.MessageHash);
    writeElement(w, QStringLiteral("DeliveredSuccess"), delivered ? QStringLiteral("True") : QStringLiteral("False"));
    writeElement(w, QStringLiteral("DeliveredDateTime"), receiptTime(ack.DeliveredDateTime));
    writeElement(w, QStringLiteral("DeliveredStatus"), status);
    w.writeEndElement();
    return xml;
}

AckReceiver SplitAckAddress(const QString &ackAddress)
{
    // The last colon splits, so an address with colons of its own keeps them: "::1:8080" gives
    // "::1" and "8080".
    const qsizetype colon = ackAddress.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    return {ackAddress.left(colon), ackAddress.mid(colon + 1)};
}

int AckPortNumber(const QString &port)
{
    // Five digits at most cannot overflow toInt; "70000" passes here and fails the range check at
    // the end.
    if (port.isEmpty() || port.size() > 5)
        return 0;
    // toInt alone would also accept a sign or surrounding blanks, as in "+80".
    for (const QChar c : port) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    const int n = port.toInt();
    return n <= 65535 ? n : 0;
}

} // namespace zax
