// The page's clock for the emulated VGA. Retraces begin on the mode 13h
// refresh grid of 25.175 MHz / (800 x 449) = 70.086 Hz, measured from the
// first real-time frame; the wait for a retrace sleeps through
// emscripten_sleep, so the blocking scene loops hand the browser its turn
// (events, refreshes) on every frame and the page never freezes.
#pragma once

#include <cstdint>

#include "platform/vga_device.h"

// One refresh of mode 13h: 800 x 449 pixel clocks at 25.175 MHz, in ms.
constexpr double BROWSER_VGA_FRAME_MS = 800.0 * 449.0 / 25175.0;

class BrowserClock final : public VgaClock {
public:
    // Frames before fast_forward_to are captured at once, as the virtual
    // clock does (the run is deterministic), then real time takes over.
    explicit BrowserClock(uint64_t fast_forward_to = 0) : fast_forward_to_(fast_forward_to) {}

    uint8_t read_input_status(VgaDevice& device) override;
    void delay_ms(uint32_t milliseconds) override;

    // Frames whose retrace came more than one refresh after its deadline.
    uint64_t late_frames() const { return late_frames_; }

private:
    void wait_for_retrace();

    uint64_t fast_forward_to_;
    double next_retrace_ms_ = -1.0;  // deadline of the next retrace; < 0 before the first
    uint64_t fast_frames_ = 0;
    uint64_t late_frames_ = 0;
};
