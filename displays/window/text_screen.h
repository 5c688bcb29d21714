// The text screen of mode 03h as the window shows it at the end: 80 x 25
// character cells of 8 x 16 pixels (640 x 400, shown 4:3 like the demo's
// picture), light grey on black, text from the top left as the BIOS prints
// it after the mode set.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

constexpr int TEXT_SCREEN_W = 640;
constexpr int TEXT_SCREEN_H = 400;

// 640 x 400 pixels of 0xFFRRGGBB; lines break at '\n' and at column 80.
std::vector<uint32_t> text_screen_pixels(std::string_view text);
