#pragma once

#include <QString>

#include <cstdint>

namespace zax {

// Where the completion step leaves a delivery receipt for a message that carries a receipt
// hash; the receipt sender delivers it to the receiver named in the message.
class ReceiptStore {
public:
    virtual ~ReceiptStore() = default;
    // Dates are day counts. deliveredSuccess: the status table's success flag of the
    // message's result word.
    virtual void StoreXMLPacket(std::int32_t messId, const QString &pagerPin, const QString &messageHash,
                                const QString &machineName, const QString &ackAddress, std::int16_t errorNo,
                                const QString &statusText, double deliveredDateTime, bool deliveredSuccess,
                                double timeRequested) = 0;
};

} // namespace zax
