// The headless clock: no wall-clock time passes. A read of the status port
// in the display phase ends the frame (it is captured) and reports the
// retrace; the next read ends the retrace. So each wait for the retrace
// captures exactly one frame, at its entry.
//
// The other clocks compose it: VirtualLeadIn plays the frames up to a given
// one on it and leaves the rest to a clock of real time (the real-time
// clock's first frames, the session's frames before the one to show).
#pragma once

#include <cstdint>
#include <limits>

#include "platform/vga_device.h"

// The virtual clock's answer to a read of the status port.
uint8_t virtual_input_status(VgaDevice& device);

class VirtualClock final : public VgaClock {
public:
    uint8_t read_input_status(VgaDevice& device) override { return virtual_input_status(device); }
    // Time is the frames: a delay takes none.
    void delay_ms(uint32_t /*milliseconds*/) override {}
};

// Virtual up to frame N: the frames before first_real are played on the
// virtual clock (virtual_input_status), the others by the clock that owns
// this. Real time starts with the first of the others.
class VirtualLeadIn {
public:
    static constexpr uint64_t EVERY_FRAME = std::numeric_limits<uint64_t>::max();

    explicit VirtualLeadIn(uint64_t first_real, bool retrace_virtual) { restart(first_real, retrace_virtual); }

    // A new run: the frames before first_real are virtual (EVERY_FRAME: all
    // of them). retrace_virtual tells whether a retrace already on (begun
    // before the run) ends on the virtual clock.
    void restart(uint64_t first_real, bool retrace_virtual)
    {
        first_real_ = first_real;
        retrace_virtual_ = retrace_virtual;
        real_started_ = false;
    }

    // At the start of a retrace (a read in the display phase): whether the
    // frame captured there is a virtual one.
    bool begin_frame(const VgaDevice& device)
    {
        retrace_virtual_ = device.frames_captured() < first_real_;
        if (!retrace_virtual_)
            real_started_ = true;
        return retrace_virtual_;
    }
    // Whether the retrace on now (the latest one begun) is a virtual one.
    bool retrace_virtual() const { return retrace_virtual_; }
    // Whether real time runs: there is no virtual frame, or the first real
    // one has begun. Delays before that pass at once, as the frames do.
    bool real_time_started() const { return first_real_ == 0 || real_started_; }

private:
    uint64_t first_real_ = 0;
    bool retrace_virtual_ = false;
    bool real_started_ = false;
};
