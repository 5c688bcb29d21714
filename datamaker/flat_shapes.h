// The swarm's three flat shapes as sets of grid cells: from words in our
// stroke font, from the built-in star and heart, or from a silhouette.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datamaker/strokes.h"

struct GridCell {
    int x;
    int y;
};

// The built-in shapes: "HELLO", a star and a heart, each as two nested
// outlines where it has an inside.
StrokeShape flat_star();
StrokeShape flat_heart();

// How much text the swarm's 384 particles on the 80 x 50 grid show so that
// it can be read (docs/DATA.md has the contact sheets the figures come
// from): letters at least `min_letter_w` cells wide (narrower, the glow of
// neighbouring strokes runs together), at most `max_letters_a_line` on a
// line and `max_letters` in all, in up to `max_lines` lines (three lines
// leave letters of 3.9 cells at most).
struct WordsLimits {
    double min_letter_w;
    int max_letters_a_line;
    int max_letters;
    int max_lines;
};
constexpr WordsLimits WORDS_LEGIBLE = {4.5, 10, 20, 2};
// A text longer than this many bytes is refused before it is looked at.
constexpr size_t WORDS_MAX_BYTES = 256;

// Words laid out to fill the grid: at most two lines, broken at spaces
// (or where the text has a newline) so that the letters come out as large
// as they can. False with `error` saying why (a character the font lacks,
// empty text, or too long: how much fits). The contact sheets of
// docs/DATA.md pass looser `limits` to show what is refused.
bool flat_words(std::string_view utf8, StrokeShape& shape, std::string& error,
                const WordsLimits& limits = WORDS_LEGIBLE);

// The grid cells the strokes pass, each once, in drawing order.
std::vector<GridCell> flat_stroke_cells(const StrokeShape& shape);

// A silhouette: `inside` (width x height, row by row) marks the pixels of
// the shape. It is fitted into the grid with its aspect kept (on a 4:3
// screen) and traced to the cells it covers: its outline, in walking order.
// False with `error` when no cell is covered.
bool flat_silhouette(const std::vector<uint8_t>& inside, int width, int height,
                     std::vector<GridCell>& cells, std::string& error);

// 384 targets spread evenly over the cells: every cell gets the same number
// of particles, give or take one, and the extra ones are spaced evenly.
std::vector<GridCell> flat_spread(const std::vector<GridCell>& cells);
