// The page's time for the real-time VGA clock of the session
// (platform/realtime_clock.h: retraces on the 70.086 Hz grid of
// 25.175 MHz / (800 x 449), late frames skip a refresh, holds for pause, step
// and pause-at). Its waits sleep through emscripten_sleep, so the blocking
// scene loops hand the browser its turn (events, refreshes) in every frame,
// and frames played unseen (a seek) now and then: the page never freezes.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/realtime_clock.h"
#include "platform/vga_device.h"

// performance.now() and Asyncify sleeps.
class BrowserClockTime final : public ClockTime {
public:
    int64_t now_ns() override;
    void sleep_until_ns(int64_t deadline) override;
    void wait_for_release(std::unique_lock<std::mutex>& lock, std::condition_variable& cv) override;
    void pass_turn() override;

    // Called at each look while the clock is held (pause, step, the end),
    // with no lock taken: the page learns which frame is on hold.
    std::function<void()> on_hold;
};
