#include "browser_clock.h"

#include "browser_bridge.h"

namespace {
// How often a fast-forward lets the page run (frames).
constexpr uint64_t FAST_FORWARD_YIELD_FRAMES = 256;
// Further behind than this (a hidden tab whose timers the browser throttles,
// a debugger stop), the clock starts a new grid at the present instead of
// rushing through the backlog.
constexpr double RESYNC_AFTER_MS = 4 * BROWSER_VGA_FRAME_MS;
// While held, how often the clock looks again.
constexpr double HOLD_POLL_MS = 16.0;
}  // namespace

uint8_t BrowserClock::read_input_status(VgaDevice& device)
{
    if (device.phase() == VgaPhase::retrace) {
        device.end_retrace();
        return 0;
    }
    if (device.frames_captured() < fast_forward_to_) {
        if (++fast_frames_ % FAST_FORWARD_YIELD_FRAMES == 0)
            bridge_sleep_ms(0);
    } else {
        wait_for_retrace();
    }
    device.begin_retrace();
    return VGA_STATUS_RETRACE;
}

void BrowserClock::wait_for_retrace()
{
    bool held = false;
    while (bridge_clock_held()) {
        held = true;
        bridge_sleep_ms(HOLD_POLL_MS);
    }
    double now = bridge_now_ms();
    // The first frame, a resume or a step starts the grid afresh: the time
    // spent paused is not made up for.
    if (held || next_retrace_ms_ < 0 || now - next_retrace_ms_ > RESYNC_AFTER_MS)
        next_retrace_ms_ = now;
    else if (now - next_retrace_ms_ > BROWSER_VGA_FRAME_MS)
        ++late_frames_;
    while (now < next_retrace_ms_) {
        bridge_sleep_ms(next_retrace_ms_ - now);
        now = bridge_now_ms();
    }
    // Deadlines advance on the grid, so timer jitter never adds up to drift.
    next_retrace_ms_ += BROWSER_VGA_FRAME_MS;
}

void BrowserClock::delay_ms(uint32_t milliseconds)
{
    const double until = bridge_now_ms() + milliseconds;
    for (double now = bridge_now_ms(); now < until; now = bridge_now_ms())
        bridge_sleep_ms(until - now);
}
