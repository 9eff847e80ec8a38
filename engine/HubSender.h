#pragma once

#include "hublink/codec/CommType.h"

namespace zax {

// The engine's way out to the hub: the hub link object's Send. True when the link
// accepted the packet.
class HubSender {
public:
    virtual ~HubSender() = default;
    virtual bool Send(const CommType &packet) = 0;
};

} // namespace zax
