#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace zax {

// One slot of the queue view's activity list: which message a row of the view shows.
struct ActivityRec {
    QString MessId;       // the listed message's MessId as decimal text; empty for a free slot
    std::int16_t Row = 0; // the slot's own index while it is used, else 0; nothing reads it
};

// The messages the queue view shows, by id only, so it never keeps a message alive. Slots 0
// to 24 are used (the view has 25 message rows); slot 25 is never filled.
struct ActivityListType {
    static constexpr int kSlots = 26;
    static constexpr int kUsedSlots = 25;

    std::array<ActivityRec, kSlots> recs;
};

} // namespace zax
