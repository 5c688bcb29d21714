#include "datamaker/flat_shapes.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "scenes/swarm/swarm_ops.h"
#include "datamaker/stroke_font.h"

namespace {

// Letters are three times as tall as wide, with 0.55 letter widths between
// them, inside a margin of 4 cells: "HELLO" on one line fills the width at
// the largest letters allowed, 10 x 30 cells from (4, 10).
constexpr double MARGIN = 4;
constexpr double MAX_LETTER_W = 10;
constexpr int GAP_HUNDREDTHS = 55;
constexpr int LINE_GAP_HUNDREDTHS = 30;  // of the letter height

using Line = std::u32string;

// A line's width in hundredths of the letter width.
int line_width(const Line& line)
{
    int width = 0;
    for (size_t i = 0; i < line.size(); ++i)
        width += font_advance(line[i]) + (i + 1 < line.size() ? GAP_HUNDREDTHS : 0);
    return width;
}

bool any_of(const Line& line, bool (*test)(char32_t))
{
    return std::any_of(line.begin(), line.end(), test);
}

// A layout's height in hundredths of the letter height: each line, what
// its accents and tails need, and the gaps between lines.
int layout_height(const std::vector<Line>& lines)
{
    int height = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        height += 100;
        if (any_of(lines[i], font_has_accent))
            height += static_cast<int>(FONT_ACCENT_RISE * 100);
        if (any_of(lines[i], font_has_tail))
            height += static_cast<int>(FONT_TAIL_DROP * 100);
        if (i + 1 < lines.size())
            height += LINE_GAP_HUNDREDTHS;
    }
    return height;
}

// The letters of a line (what the particles draw: not its spaces).
int letters_of(const Line& line)
{
    return static_cast<int>(std::count_if(line.begin(), line.end(), [](char32_t c) { return c != U' ' && c != U'\n'; }));
}

// The letter width that fits the lines into the grid (before the cap).
double fitting_letter_w(const std::vector<Line>& lines)
{
    int widest = 0;
    for (const Line& line : lines)
        widest = std::max(widest, line_width(line));
    const double by_width = widest > 0 ? (SHAPE_GRID_W - 2 * MARGIN) * 100 / widest : MAX_LETTER_W;
    // Heights are three letter widths.
    const double by_height = (SHAPE_GRID_H - 2 * MARGIN) * 100 / (3.0 * layout_height(lines));
    return std::min({MAX_LETTER_W, by_width, by_height});
}

Line trimmed(const Line& line)
{
    size_t a = 0, b = line.size();
    while (a < b && line[a] == U' ')
        ++a;
    while (b > a && line[b - 1] == U' ')
        --b;
    return line.substr(a, b - a);
}

std::vector<Line> split(const Line& text, char32_t at)
{
    std::vector<Line> parts;
    Line part;
    for (char32_t c : text) {
        if (c == at) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// Every way to break the text into at most max_lines lines: at its newlines,
// and at spaces within them; the one with the largest letters (the fewest
// lines when equal).
std::vector<Line> best_layout(const Line& text, size_t max_lines)
{
    std::vector<Line> forced;
    for (const Line& line : split(text, U'\n'))
        forced.push_back(trimmed(line));
    std::vector<Line> best;
    double best_w = -1;
    // Words of each forced line; a break after word k of a line is a choice.
    std::vector<std::vector<Line>> words;
    size_t breaks = 0;
    for (const Line& line : forced) {
        std::vector<Line> w;
        for (const Line& word : split(line, U' '))
            if (!word.empty())
                w.push_back(word);
        if (w.empty())
            w.push_back(Line());
        breaks += w.size() - 1;
        words.push_back(w);
    }
    if (forced.size() > max_lines || breaks > 20)
        return forced;  // too many lines or words to try: refused later
    for (uint32_t mask = 0; mask < (1u << breaks); ++mask) {
        std::vector<Line> lines;
        size_t bit = 0;
        for (const auto& w : words) {
            Line line = w[0];
            for (size_t k = 1; k < w.size(); ++k, ++bit) {
                if (mask & (1u << bit)) {
                    lines.push_back(line);
                    line = w[k];
                } else {
                    line += U' ';
                    line += w[k];
                }
            }
            lines.push_back(line);
        }
        if (lines.size() > max_lines)
            continue;
        const double letter_w = fitting_letter_w(lines);
        if (letter_w > best_w + 1e-9 || (std::abs(letter_w - best_w) <= 1e-9 && lines.size() < best.size())) {
            best_w = letter_w;
            best = lines;
        }
    }
    return best;
}

// Cells inside the silhouette's scaled picture, with the picture fitted
// into the grid inside the margin, each cell covered by at least half.
std::vector<uint8_t> cover(const std::vector<uint8_t>& inside, int width, int height)
{
    // A cell shows 1.2 times taller than wide, so a picture of aspect a
    // takes a * 1.2 times as many cells across as down.
    const double box_w = SHAPE_GRID_W - 2 * MARGIN, box_h = SHAPE_GRID_H - 2 * MARGIN;
    const double aspect = double(width) / height * SHAPE_PIXEL_ASPECT;
    double cells_w = box_w, cells_h = box_w / aspect;
    if (cells_h > box_h) {
        cells_h = box_h;
        cells_w = box_h * aspect;
    }
    const double left = (SHAPE_GRID_W - cells_w) / 2, top = (SHAPE_GRID_H - cells_h) / 2;
    std::vector<uint8_t> grid(SHAPE_GRID_W * SHAPE_GRID_H, 0);
    constexpr int S = 4;  // samples per cell and axis
    for (int gy = 0; gy < SHAPE_GRID_H; ++gy) {
        for (int gx = 0; gx < SHAPE_GRID_W; ++gx) {
            int hits = 0;
            for (int j = 0; j < S; ++j) {
                for (int i = 0; i < S; ++i) {
                    const double u = (gx + (i + 0.5) / S - left) / cells_w;
                    const double v = (gy + (j + 0.5) / S - top) / cells_h;
                    if (u < 0 || v < 0 || u >= 1 || v >= 1)
                        continue;
                    const int px = std::min(width - 1, static_cast<int>(u * width));
                    const int py = std::min(height - 1, static_cast<int>(v * height));
                    hits += inside[static_cast<size_t>(py) * width + px] != 0;
                }
            }
            grid[gy * SHAPE_GRID_W + gx] = hits * 2 >= S * S;
        }
    }
    return grid;
}

}  // namespace

StrokeShape flat_star()
{
    return {stroke_star(40, 27, 24), stroke_star(40, 27, 10.5)};
}

StrokeShape flat_heart()
{
    return {stroke_heart(40, 23, 1.35), stroke_heart(40, 22, 0.75)};
}

bool flat_words(std::string_view utf8, StrokeShape& shape, std::string& error, const WordsLimits& limits)
{
    const std::string fits = "at most " + std::to_string(limits.max_letters_a_line) + " letters a line and " +
                             std::to_string(limits.max_letters) + " in all, in up to " + std::to_string(limits.max_lines) +
                             " lines";
    // A long text is refused at once, before its layouts are tried.
    if (utf8.size() > WORDS_MAX_BYTES) {
        error = "is too long to be read in the swarm (" + std::to_string(utf8.size()) + " bytes): " + fits;
        return false;
    }
    std::u32string text;
    if (!font_decode(utf8, text, error))
        return false;
    if (trimmed(text).find_first_not_of(U" \n") == Line::npos) {
        error = "is empty";
        return false;
    }
    const int letters = letters_of(text);
    if (letters > limits.max_letters) {
        error = "is too long to be read in the swarm (" + std::to_string(letters) + " letters): " + fits;
        return false;
    }
    const size_t max_lines = static_cast<size_t>(limits.max_lines);
    const std::vector<Line> lines = best_layout(text, max_lines);
    const double w = lines.size() <= max_lines ? fitting_letter_w(lines) : 0;
    int longest = 0;
    for (const Line& line : lines)
        longest = std::max(longest, letters_of(line));
    if (lines.size() > max_lines || w < limits.min_letter_w || longest > limits.max_letters_a_line) {
        error = "does not fit the swarm's 80 x 50 grid in letters that can be read: " + fits;
        return false;
    }
    const double h = 3 * w;
    const double gap = w * GAP_HUNDREDTHS / 100;
    double y = (SHAPE_GRID_H - h * layout_height(lines) / 100) / 2;
    shape.clear();
    for (const Line& line : lines) {
        if (any_of(line, font_has_accent))
            y += h * FONT_ACCENT_RISE;
        double x = (SHAPE_GRID_W - w * line_width(line) / 100) / 2;
        for (char32_t c : line) {
            const StrokeShape glyph = font_glyph(c, x, y, w, h);
            shape.insert(shape.end(), glyph.begin(), glyph.end());
            const int advance = font_advance(c);
            x += (advance == 100 ? w : w * advance / 100) + gap;
        }
        y += h;
        if (any_of(line, font_has_tail))
            y += h * FONT_TAIL_DROP;
        y += h * LINE_GAP_HUNDREDTHS / 100;
    }
    return true;
}

std::vector<GridCell> flat_stroke_cells(const StrokeShape& shape)
{
    std::vector<GridCell> cells;
    std::set<std::pair<int, int>> seen;
    for (const Stroke& stroke : shape) {
        for (size_t i = 0; i + 1 < stroke.size(); ++i) {
            const StrokePoint a = stroke[i];
            const StrokePoint b = stroke[i + 1];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            const int steps = std::max(1, static_cast<int>(std::ceil(length / 0.05)));
            for (int k = 0; k <= steps; ++k) {
                const double t = static_cast<double>(k) / steps;
                const int x = static_cast<int>(std::lround(a.x + (b.x - a.x) * t));
                const int y = static_cast<int>(std::lround(a.y + (b.y - a.y) * t));
                if (x < 0 || x >= SHAPE_GRID_W || y < 0 || y >= SHAPE_GRID_H)
                    continue;
                if (seen.insert({x, y}).second)
                    cells.push_back({x, y});
            }
        }
    }
    return cells;
}

bool flat_silhouette(const std::vector<uint8_t>& inside, int width, int height,
                     std::vector<GridCell>& cells, std::string& error)
{
    const std::vector<uint8_t> grid = cover(inside, width, height);
    auto in = [&grid](int x, int y) {
        return x >= 0 && y >= 0 && x < SHAPE_GRID_W && y < SHAPE_GRID_H && grid[y * SHAPE_GRID_W + x] != 0;
    };
    // The outline: covered cells with an uncovered neighbour (a figure as
    // the built-in shapes are drawn); a shape too thin for an inside is all
    // outline.
    std::vector<GridCell> outline;
    for (int y = 0; y < SHAPE_GRID_H; ++y)
        for (int x = 0; x < SHAPE_GRID_W; ++x)
            if (in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1)))
                outline.push_back({x, y});
    if (outline.empty()) {
        error = "has no shape in it (no dark or opaque part covers a cell of the 80 x 50 grid)";
        return false;
    }
    // In walking order: always on to the nearest cell not yet walked, so
    // that the particles spread evenly along the outline.
    cells.clear();
    std::vector<bool> walked(outline.size(), false);
    size_t at = 0;
    for (size_t n = 0; n < outline.size(); ++n) {
        walked[at] = true;
        cells.push_back(outline[at]);
        size_t next = at;
        int best = 1 << 30;
        for (size_t j = 0; j < outline.size(); ++j) {
            if (walked[j])
                continue;
            const int dx = outline[j].x - outline[at].x, dy = outline[j].y - outline[at].y;
            const int d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                next = j;
            }
        }
        at = next;
    }
    return true;
}

std::vector<GridCell> flat_spread(const std::vector<GridCell>& cells)
{
    std::vector<GridCell> targets;
    const size_t n = cells.size();
    for (size_t k = 0; k < SWARM_PARTICLES; ++k)
        targets.push_back(cells[k * n / SWARM_PARTICLES]);
    return targets;
}
