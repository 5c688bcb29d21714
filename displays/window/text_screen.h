// The text screen of mode 03h as the window shows it at the end: 80 x 25
// character cells of 8 x 16 pixels (640 x 400) in the window's PC text
// font, light grey on black, text from the top left as the BIOS prints it
// after the mode set. Shown at a whole scale, centred, so that every glyph
// pixel is a square block of the same size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "displays/window/picture_layout.h"

constexpr int TEXT_SCREEN_W = 640;
constexpr int TEXT_SCREEN_H = 400;

// 640 x 400 pixels of 0xFFRRGGBB; lines break at '\n' and at column 80.
std::vector<uint32_t> text_screen_pixels(std::string_view text);

// Where the text screen goes in a window of w x h: the largest whole scale
// that fits, centred; in a window smaller than 640 x 400, the largest
// 16:10 rectangle that fits (the one case that is not whole).
PictureRect text_screen_rect(int w, int h);
