// The window's PC text font, for the text screen at the end: 8 x 16 glyphs
// of printable ASCII drawn for this program, in the style of a VGA text
// mode's characters, shown at whole multiples.
#pragma once

#include <array>
#include <cstdint>
#include <span>

constexpr int TEXT_FONT_W = 8;
constexpr int TEXT_FONT_H = 16;
constexpr char TEXT_FONT_FIRST = ' ';
constexpr int TEXT_FONT_GLYPHS = 95;  // ' ' .. '~'

// A glyph's rows, top first, bit 7 the leftmost pixel.
using TextGlyph = std::array<uint8_t, TEXT_FONT_H>;

// Every glyph, from ' ' on.
std::span<const TextGlyph, TEXT_FONT_GLYPHS> text_font();
// The glyph of a character; characters outside the font show as '?'.
const TextGlyph& text_font_glyph(char c);
