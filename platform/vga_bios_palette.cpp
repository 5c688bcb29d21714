// The palette that the video BIOS loads into the DAC on a mode 13h switch:
// the 16 EGA colours, a 16-step grey scale, then nine 24-hue colour wheels
// (three brightnesses, each at high, medium and low saturation) and 8 black
// entries.
#include <array>

#include "platform/vga_device.h"

namespace {

using DacTable = std::array<uint8_t, VGA_DAC_BYTES>;

// One wheel of 24 hues around the colour circle, starting at blue, built
// from five component levels (lowest to highest).
constexpr void put_wheel(DacTable& dac, int first, const std::array<uint8_t, 5>& level)
{
    // Each hue is given as indices into `level` for red, green and blue.
    constexpr int hues[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    };
    for (int h = 0; h < 24; ++h)
        for (int c = 0; c < 3; ++c)
            dac[(first + h) * 3 + c] = level[hues[h][c]];
}

constexpr DacTable make_bios_palette()
{
    DacTable dac{};
    constexpr uint8_t ega[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    };
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            dac[i * 3 + c] = ega[i][c];
    constexpr uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            dac[(16 + i) * 3 + c] = grey[i];
    constexpr std::array<uint8_t, 5> wheels[9] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    for (int w = 0; w < 9; ++w)
        put_wheel(dac, 32 + 24 * w, wheels[w]);
    return dac;  // entries 248..255 stay black
}

constexpr DacTable kBiosPalette = make_bios_palette();

}  // namespace

const std::array<uint8_t, VGA_DAC_BYTES>& vga_bios_palette()
{
    return kBiosPalette;
}
