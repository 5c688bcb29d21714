// Writing a picture in the layout that the lens scene reads: a Windows BMP
// of 320 x 200 pixels, 8 bits per pixel, the 40-byte information header, a
// full table of 256 colours at byte 54 and the pixel rows at byte 1078,
// bottom row first, with no filler between rows.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "datamaker/write_output.h"

namespace lens_bmp {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 200;
constexpr uint32_t PIXEL_OFFSET = 14 + 40 + 256 * 4;  // 1078
constexpr uint32_t FILE_BYTES = PIXEL_OFFSET + WIDTH * HEIGHT;

struct Colour {
    uint8_t r, g, b;  // 0..255
};

// The 8-bit component that shows a 6-bit DAC level: the loader divides by
// 4, which gives the level back; the low bits repeat the top ones so that
// ordinary viewers show the same brightness.
constexpr uint8_t from_level(int level)
{
    return static_cast<uint8_t>(level * 4 + level / 16);
}

// pixels: 320 x 200 palette indices, top row first.
inline std::vector<uint8_t> encode(const std::array<Colour, 256>& colours,
                                   const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> out;
    out.reserve(FILE_BYTES);
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(FILE_BYTES);
    u32(0);              // reserved
    u32(PIXEL_OFFSET);
    u32(40);             // information header size
    u32(WIDTH);
    u32(HEIGHT);         // positive: bottom row first
    u16(1);              // planes
    u16(8);              // bits per pixel
    u32(0);              // no compression
    u32(WIDTH * HEIGHT);
    u32(2835);           // 72 dpi
    u32(2835);
    u32(256);            // colours used
    u32(0);              // all important
    for (const Colour& c : colours) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int row = HEIGHT - 1; row >= 0; --row)
        out.insert(out.end(), pixels.begin() + row * WIDTH, pixels.begin() + (row + 1) * WIDTH);
    return out;
}

// Writes the bytes whole or not at all; returns "" or one line naming the
// file and the reason.
inline std::string write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return tools::write_output(path, bytes);
}

}  // namespace lens_bmp
