// The headless clock: no wall-clock time passes. A read of the status port
// in the display phase ends the frame (it is captured) and reports the
// retrace; the next read ends the retrace. So each wait for the retrace
// captures exactly one frame, at its entry.
#pragma once

#include "platform/vga_device.h"

class VirtualClock final : public VgaClock {
public:
    uint8_t read_input_status(VgaDevice& device) override;
    void delay_ms(uint32_t milliseconds) override { elapsed_ms_ += milliseconds; }
    uint64_t elapsed_ms() const { return elapsed_ms_; }

private:
    uint64_t elapsed_ms_ = 0;
};
