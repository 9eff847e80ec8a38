#pragma once

#include "engine/HubSender.h"

#include <QList>

namespace zax {

// A hub link that keeps every packet handed to it; `accept` false makes it refuse them
// (they are still recorded).
class RecordingHubSender final : public HubSender {
public:
    QList<CommType> sent;
    bool accept = true;

    bool Send(const CommType &packet) override
    {
        sent.append(packet);
        return accept;
    }
};

} // namespace zax
