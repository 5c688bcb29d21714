// The host's time source for the real-time VGA clock: Linux's monotonic
// clock and its absolute-time sleep.
#pragma once

#include <cstdint>

#include "platform/realtime_clock.h"

// The host's monotonic clock. Sleeps with the kernel's absolute timer to a
// margin before the deadline, then finishes with a short spin; the margin
// follows how late the kernel usually wakes this thread.
class SteadyClockTime final : public ClockTime {
public:
    int64_t now_ns() override;
    void sleep_until_ns(int64_t deadline) override;

private:
    int64_t typical_oversleep_ns_ = 50000;  // moving average of the kernel's lateness
    bool slack_set_ = false;
};
