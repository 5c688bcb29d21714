// Real time that passes at once, for running a real-time session as fast as
// the machine goes: every sleep ends at its deadline, while the clock's
// holds (pause) still hold. on_hold is told each time the clock starts to
// hold a frame, so a test can wait for that event.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/realtime_clock.h"

class InstantTime final : public ClockTime {
public:
    explicit InstantTime(std::function<void()> on_hold = nullptr) : on_hold_(std::move(on_hold)) {}

    int64_t now_ns() override { return now_.load(); }
    void sleep_until_ns(int64_t deadline) override
    {
        int64_t now = now_.load();
        while (deadline > now && !now_.compare_exchange_weak(now, deadline)) {
        }
    }
    void wait_for_release(std::unique_lock<std::mutex>& lock, std::condition_variable& cv) override
    {
        if (on_hold_)
            on_hold_();
        cv.wait(lock);
    }

private:
    std::function<void()> on_hold_;
    std::atomic<int64_t> now_{1};
};
