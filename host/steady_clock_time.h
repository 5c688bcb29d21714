// The host's time source for the real-time VGA clock: the system's monotonic
// clock and a sleep to an absolute deadline (host/posix/, host/windows/).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/realtime_clock.h"

// The host's monotonic clock. Sleeps with the system's own timer to the
// deadline itself (Linux: an absolute clock_nanosleep with 1 us of timer
// slack; Windows: a high-resolution waitable timer): the thread wakes a few
// tens of microseconds late, far below a frame (14.3 ms) and below anything
// a monitor shows, and no CPU is spent spinning to be closer.
class SteadyClockTime final : public ClockTime {
public:
    SteadyClockTime();
    ~SteadyClockTime() override;
    SteadyClockTime(const SteadyClockTime&) = delete;
    SteadyClockTime& operator=(const SteadyClockTime&) = delete;

    int64_t now_ns() override;
    void sleep_until_ns(int64_t deadline) override;

private:
    struct Timer;  // what the system's sleep needs, made on the first sleep
    std::unique_ptr<Timer> timer_;
};
