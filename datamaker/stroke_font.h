// Our stroke font for the swarm's flat shapes: capital letters (with the
// accented letters of Latin-1), digits, the punctuation a greeting needs
// and two symbols (heart, star). A glyph is drawn into a box of width
// w * advance / 100 and height h with its top-left corner at (x, y); accents
// rise above the box by up to FONT_ACCENT_RISE * h and tails (comma,
// cedilla) hang below it by up to FONT_TAIL_DROP * h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datamaker/strokes.h"

constexpr double FONT_ACCENT_RISE = 0.32;
constexpr double FONT_TAIL_DROP = 0.22;

// The text as characters of the font: lower case is drawn as upper case.
// False, with the character it cannot draw (or the bad byte) in `error`,
// when the text is not valid UTF-8 or holds a character the font lacks.
bool font_decode(std::string_view utf8, std::u32string& text, std::string& error);

// The width of a character's box in hundredths of the letter width w.
int font_advance(char32_t c);
// Whether a character has an accent above, or a tail below its box.
bool font_has_accent(char32_t c);
bool font_has_tail(char32_t c);

StrokeShape font_glyph(char32_t c, double x, double y, double w, double h);

// The characters the font draws, for messages and --help.
constexpr const char* FONT_REPERTOIRE =
    "A-Z, 0-9, ! ? . , - ' & + : \u2665 \u2605 and the accented letters of Latin-1";
