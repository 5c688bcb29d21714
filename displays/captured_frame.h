// A frame copied out of the adapter, for a display that keeps it past the
// capture (the window's hand-over, the study view's recent frames).
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga_device.h"

struct CapturedFrame {
    uint64_t number = 0;
    uint64_t sequence = 0;  // the how-manieth frame published (1, 2, ...)
    std::array<uint8_t, VGA_VRAM_BYTES> vram{};
    std::array<uint8_t, VGA_DAC_BYTES> dac{};

    VgaFrame view() const { return VgaFrame{number, vram, dac}; }
};
