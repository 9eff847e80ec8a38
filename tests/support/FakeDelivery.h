#pragma once

#include "engine/Engine.h"
#include "engine/Gateway.h"
#include "engine/InputQueue.h"
#include "engine/ReceiptStore.h"
#include "platform/ZaxError.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace zax {

// The client availability, the message archive and the receipt store in memory.
class FakeDelivery final : public ClientAvailabilityGateway, public MessageArchiveGateway, public ReceiptStore {
public:
    // A call whose line ("CheckClientAvailability(p01)", "InsertMessageDatabase(42)") is in
    // `failCalls` throws ZaxError("Connection lost") instead of answering.
    QStringList failCalls;

    // CheckClientAvailability answers this per device (the three-character port as asked);
    // a device not listed is Available. Every question is recorded in `availabilityAsked`.
    QMap<QString, Availability> availability;
    QStringList availabilityAsked;
    // The client table sweeps, as "ClearCurrentNetwork()", "UpdateClientAvailability(1)".
    QStringList sweeps;

    // InsertMessageDatabase writes a row (keeps the entry as it was) while `archiveWrites`.
    bool archiveWrites = true;
    QList<QEntryType> archived;
    int archiveAttempts = 0;

    // Each stored receipt as "MessId|Number|Hash|Machine|Address|ErrorNo|Text|Sent|Success|Created".
    QStringList receipts;

    Availability CheckClientAvailability(const QString &device) override
    {
        availabilityAsked.append(device);
        failWhenAsked(QStringLiteral("CheckClientAvailability(%1)").arg(device));
        return availability.value(device, Availability::Available);
    }
    void ClearCurrentNetwork() override { sweeps.append(QStringLiteral("ClearCurrentNetwork()")); }
    void UpdateClientAvailability(bool report) override
    {
        sweeps.append(QStringLiteral("UpdateClientAvailability(%1)").arg(report ? 1 : 0));
    }

    bool InsertMessageDatabase(QEntryType &entry) override
    {
        ++archiveAttempts;
        failWhenAsked(QStringLiteral("InsertMessageDatabase(%1)").arg(entry.QUe.MessId));
        if (!archiveWrites)
            return false;
        archived.append(entry);
        return true;
    }

    void StoreXMLPacket(std::int32_t messId, const QString &pagerPin, const QString &messageHash,
                        const QString &machineName, const QString &ackAddress, std::int16_t errorNo,
                        const QString &statusText, double deliveredDateTime, bool deliveredSuccess,
                        double timeRequested) override
    {
        receipts.append(QStringList{QString::number(messId), pagerPin, messageHash, machineName, ackAddress,
                                    QString::number(errorNo), statusText, QString::number(deliveredDateTime, 'f', 8),
                                    QString::number(deliveredSuccess ? 1 : 0), QString::number(timeRequested, 'f', 8)}
                            .join(QLatin1Char('|')));
    }

private:
    void failWhenAsked(const QString &call) const
    {
        if (failCalls.contains(call))
            throw ZaxError(QStringLiteral("Connection lost"));
    }
};

// Makes entry `i` live in `state`, holding message `messId` from source s07 for network NETA
// on port p01, created at the engine's now.
inline QEntryType &placeLiveEntry(EngineContext &engine, int i, const QString &state, std::int32_t messId,
                                  const QString &port = QStringLiteral("p01"),
                                  const QString &network = QStringLiteral("NETA"))
{
    QEntryType &e = engine.InputQ.entry(i);
    e.Empty = false;
    e.QControl = state;
    e.Port = port;
    e.PortClass = QStringLiteral("PAGERS");
    e.QUe.MessId = messId;
    e.QUe.Created = engine.now();
    e.QUe.source = QStringLiteral("s07");
    e.QUe.destination = network;
    e.QUe.Number = QStringLiteral("555");
    e.QUe.Message = QStringLiteral("Call base");
    return e;
}

} // namespace zax
