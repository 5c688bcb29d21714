// A test card for the recordings: a VGA frame of single-pixel detail; and
// a 320 x 200 picture of random colours for the window's scalers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "displays/frame_pixels.h"
#include "platform/vga_device.h"

// A test card: every pixel differs from its right and lower neighbours in
// all three colours, with colours from all over the DAC's range. Pixel
// (x, y) is entry (7x + 13y + 31 seed) mod 256 of the DAC.
struct TestCard {
    explicit TestCard(int seed)
    {
        for (uint32_t i = 0; i < 256; ++i) {
            dac[i * 3] = static_cast<uint8_t>((i * 37) % 64);
            dac[i * 3 + 1] = static_cast<uint8_t>((i * 11 + 20) % 64);
            dac[i * 3 + 2] = static_cast<uint8_t>((255 - i) % 64);
        }
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                vram[y * 320 + x] = static_cast<uint8_t>((x * 7 + y * 13 + seed * 31) % 256);
    }
    VgaFrame frame() const { return VgaFrame{0, vram, dac}; }
    // The colour of pixel i as 0xFFRRGGBB.
    uint32_t argb(size_t i) const
    {
        const uint8_t* rgb = &dac[vram[i] * 3];
        return 0xFF000000u | dac_widen(rgb[0]) << 16 | dac_widen(rgb[1]) << 8 | dac_widen(rgb[2]);
    }

    std::array<uint8_t, VGA_VRAM_BYTES> vram{};
    std::array<uint8_t, VGA_DAC_BYTES> dac{};
};

// A 320 x 200 picture of random opaque colours, 0xFFRRGGBB (the worst case
// for blending), the same for the same seed.
inline std::vector<uint32_t> random_picture(uint32_t seed)
{
    std::vector<uint32_t> picture(320 * 200);
    for (uint32_t& p : picture) {
        seed = seed * 1103515245u + 12345u;
        p = 0xFF000000u | (seed >> 8);
    }
    return picture;
}
