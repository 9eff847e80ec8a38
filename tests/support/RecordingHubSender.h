#pragma once

#include "engine/HubSender.h"
#include "platform/ZaxError.h"

#include <QList>

namespace zax {

// A hub link that keeps every packet handed to it; `accept` false makes it refuse them
// (they are still recorded); `fail` makes Send throw ZaxError("Connection lost").
class RecordingHubSender final : public HubSender {
public:
    QList<CommType> sent;
    bool accept = true;
    bool fail = false;

    bool Send(const CommType &packet) override
    {
        if (fail)
            throw ZaxError(QStringLiteral("Connection lost"));
        sent.append(packet);
        return accept;
    }
};

} // namespace zax
