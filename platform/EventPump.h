#pragma once

namespace zax {

// Lets pending events run (timers, socket events) in the middle of a long step.
void pumpEvents();

// Guards a timer handler against running nested inside itself, which pumpEvents() would
// otherwise allow:
//     ReentryGuard guard(busy_);
//     if (!guard.entered()) return;
class ReentryGuard {
public:
    explicit ReentryGuard(bool &busy) : busy_(busy), entered_(!busy) { busy_ = true; }
    ~ReentryGuard()
    {
        if (entered_)
            busy_ = false;
    }
    ReentryGuard(const ReentryGuard &) = delete;
    ReentryGuard &operator=(const ReentryGuard &) = delete;

    bool entered() const { return entered_; }

private:
    bool &busy_;
    bool entered_;
};

} // namespace zax
