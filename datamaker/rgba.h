// A decoded picture: 4 bytes (red, green, blue, alpha) a pixel, top row first.
#pragma once

#include <cstdint>
#include <vector>

struct Rgba {
    std::vector<uint8_t> pixels;  // 4 bytes per pixel, top row first
    int width = 0;
    int height = 0;
};
