#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace zax {

// The hub window's receive ring: data texts addressed to this switch waiting to be handed
// on, 100 slots of which 99 can wait (the ring is empty when the two indexes are equal).
class RxRing {
public:
    static constexpr int kSlots = 101;
    static constexpr int kWrap = 100;

    bool empty() const { return RxRingIn == RxRingOut; }
    bool full() const { return next(RxRingIn) == RxRingOut; }
    int waiting() const { return (RxRingIn - RxRingOut + kWrap) % kWrap; }
    // Stores a text; the caller makes room first (see full()).
    void put(const QString &text);
    // The oldest waiting text, taken off the ring; empty() must be false.
    QString take();

    std::array<QString, kSlots> texts;
    std::int16_t RxRingIn = 0;
    std::int16_t RxRingOut = 0;

private:
    static std::int16_t next(std::int16_t i) { return static_cast<std::int16_t>((i + 1) % kWrap); }
};

} // namespace zax
