#pragma once

#include "log/SystemLog.h"
#include "hublink/CommDisplay.h"
#include "hublink/codec/CommShared.h"
#include "platform/Clock.h"

namespace zax::test {

// A link object with no hub and no connection: enough to drive its setters and its
// client log as the engine would.
struct BareLink {
    TestClock clock;
    SystemLog log;
    CommShared codec{clock, QLatin1Char('.')};
    ClientLogRing ring;
    CommDisplay link{codec, log, ring, RegionalFormats()};
};

} // namespace zax::test
