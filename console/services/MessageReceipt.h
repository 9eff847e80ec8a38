#pragma once

#include <QString>

#include <cstdint>

namespace zax {

// One delivery receipt waiting in the receipt store. Dates are day counts.
struct XMLAckRec {
    bool InUse = false;
    std::int32_t MessID = 0;
    QString PagerPin;
    QString MessageHash;
    QString MachineName;
    QString AckAddress; // the receiver: address, ":" and port
    std::int16_t ErrorNo = 0;
    QString StatusText;
    double DeliveredDateTime = 0.0;
    std::int16_t DeliveredSuccess = 0; // not 0: delivered
    double TimeRequested = 0.0;
    double Expiry = 0.0; // store time + 1 minute

    void ClearXMLAck() { *this = XMLAckRec(); }
};

// The receipt as the receiver reads it: one line of XML, a MessageReceipt with no
// declaration, no blanks between elements and nothing after it:
//     <MessageReceipt xmlns="PagerMessageSchema.xsd"><PagerPin>1234</PagerPin>...</MessageReceipt>
// The line is pure ASCII whatever the texts hold: other characters are written as numeric
// character references, tabs and line ends too (so the line stays one line), and characters
// that XML 1.0 forbids are left out, so a receiver reads it in any encoding it assumes.
QString MessageReceiptXml(const XMLAckRec &ack);

// The receiver of an AckAddress: the text before its last ":" and the text after it; both
// empty when there is no ":" ("fe80::1:9000" is fe80::1, port 9000).
struct AckReceiver {
    QString address;
    QString port;
};
AckReceiver SplitAckAddress(const QString &ackAddress);

// The port of a receiver as a number: digits only, 1 to 65535; 0 for anything else.
int AckPortNumber(const QString &port);

} // namespace zax
