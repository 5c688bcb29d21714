// The host's time source for the real-time VGA clock: Linux's monotonic
// clock and its absolute-time sleep.
#pragma once

#include <cstdint>

#include "platform/realtime_clock.h"

// The host's monotonic clock. Sleeps with the kernel's absolute timer to the
// deadline itself, with a timer slack of 1 us: the kernel wakes the thread a
// few tens of microseconds late, far below a frame (14.3 ms) and below
// anything a monitor shows, and no CPU is spent spinning to be closer.
class SteadyClockTime final : public ClockTime {
public:
    int64_t now_ns() override;
    void sleep_until_ns(int64_t deadline) override;

private:
    bool slack_set_ = false;
};
