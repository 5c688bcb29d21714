// A small pixel font for what the window draws over the picture (the
// on-screen display, the help; the text screen has its own): 5 x 8 glyphs
// (7 rows above the baseline, 1 below) of printable ASCII, drawn at whole
// multiples so they stay crisp at any window size.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

constexpr int FONT_GLYPH_W = 5;
constexpr int FONT_GLYPH_H = 8;
// A character cell: one column and two rows of space around the glyph.
constexpr int FONT_CELL_W = 6;
constexpr int FONT_CELL_H = 10;

// The rows of a glyph, top first, bit 4 the leftmost pixel. Characters
// without a glyph show as '?'.
const std::array<uint8_t, FONT_GLYPH_H>& font_glyph(char c);

// The width in pixels of text at a scale (cells of FONT_CELL_W x scale).
constexpr int font_text_width(std::string_view text, int scale)
{
    return static_cast<int>(text.size()) * FONT_CELL_W * scale;
}
