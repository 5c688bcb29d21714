// The page's clock for the emulated VGA: the window player's real-time clock
// (platform/realtime_clock.h: retraces on the 70.086 Hz grid of
// 25.175 MHz / (800 x 449), late frames skip a refresh, holds for pause, step
// and pause-at) on the browser's time. Its waits sleep through
// emscripten_sleep, so the blocking scene loops hand the browser its turn
// (events, refreshes) in every frame and the page never freezes.
#pragma once

#include <cstdint>

#include "platform/realtime_clock.h"
#include "platform/vga_device.h"

// performance.now() and Asyncify sleeps.
class BrowserClockTime final : public ClockTime {
public:
    int64_t now_ns() override;
    void sleep_until_ns(int64_t deadline) override;
    void wait_for_release(std::unique_lock<std::mutex>& lock, std::condition_variable& cv) override;
};

class BrowserClock final : public VgaClock {
public:
    // Frames before realtime_from_frame are captured at once, as headless
    // (the run is deterministic); the page still gets its turn now and then.
    explicit BrowserClock(uint64_t realtime_from_frame = 0)
        : realtime_from_(realtime_from_frame), clock_(time_, realtime_from_frame) {}

    uint8_t read_input_status(VgaDevice& device) override;
    void delay_ms(uint32_t milliseconds) override { clock_.delay_ms(milliseconds); }

    RealtimeClock& controls() { return clock_; }

private:
    uint64_t realtime_from_;
    uint64_t fast_frames_ = 0;
    BrowserClockTime time_;
    RealtimeClock clock_;
};
