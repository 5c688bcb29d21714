// What changed from one captured frame to another: the pixels whose palette
// index or shown colour differs, and the palette entries whose value does.
// The --diff picture and the players' diff view both come from here.
#pragma once

#include <cstdint>
#include <span>

#include "platform/vga_device.h"

struct FrameDiffCounts {
    uint32_t pixels = 0;           // index or shown colour differs
    uint32_t index_pixels = 0;     // of those, the index differs
    uint32_t palette_entries = 0;  // DAC entries whose 6-bit value differs
};

// True when pixel p shows differently in b than in a (index or 6-bit colour).
inline bool frame_diff_pixel(const VgaFrame& a, const VgaFrame& b, uint32_t p)
{
    const uint8_t ia = a.vram[p], ib = b.vram[p];
    if (ia != ib)
        return true;
    return a.dac[ia * 3] != b.dac[ib * 3] || a.dac[ia * 3 + 1] != b.dac[ib * 3 + 1] ||
           a.dac[ia * 3 + 2] != b.dac[ib * 3 + 2];
}

FrameDiffCounts frame_diff_count(const VgaFrame& a, const VgaFrame& b);

// The highlight of the diff picture: a pixel whose index changed is drawn
// magenta, one that kept its index but shows another colour (its palette
// entry changed) yellow; every other pixel is frame b's colour at a quarter
// of its brightness, so that no dimmed pixel can be mistaken for a mark.
inline constexpr uint32_t FRAME_DIFF_INDEX_MARK = 0xFFFF00FF;
inline constexpr uint32_t FRAME_DIFF_COLOUR_MARK = 0xFFFFFF00;

// Frame b with its changes from a marked, as 0xFFRRGGBB pixels.
void frame_diff_picture(const VgaFrame& a, const VgaFrame& b,
                        std::span<uint32_t, VGA_VRAM_BYTES> out);
