/*
 * Reduces a frame of RGBA pixels to a palette and one index per pixel. The colours are counted in
 * a cube of 64 levels a side, whose occupied cells start as one box; boxes are split until there
 * are 255 or none can be split. The mean of each box becomes a palette entry, and a last pass
 * dithers the frame onto those entries.
 */
#include "datamaker/picture_median_cut.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "datamaker/lens_bmp.h"

namespace {

constexpr int LEVELS = 64;  // 6 bits per component
constexpr int COLOURS = 255;

// Rounds 0..255 to the nearest of 0..63: 128 gives (8064 + 127) / 255 = 32.
int level_of(int v)
{
    return (v * 63 + 127) / 255;
}

// A box of the colour cube's cells, by their pixel counts.
struct Box {
    std::vector<uint32_t> cells;  // r << 12 | g << 6 | b
    uint64_t pixels = 0;
    int widest = 0;               // component with the widest range
    int range = 0;
};

int component(uint32_t cell, int c)
{
    return static_cast<int>(cell >> (12 - 6 * c)) & 63;
}

// Must be called again whenever box.cells changes, since pixels, widest and range are derived from
// it. On equal ranges the earlier component wins, red before green before blue.
void measure(Box& box, const std::vector<uint32_t>& counts)
{
    int lo[3] = {63, 63, 63}, hi[3] = {0, 0, 0};
    box.pixels = 0;
    for (uint32_t cell : box.cells) {
        box.pixels += counts[cell];
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], component(cell, c));
            hi[c] = std::max(hi[c], component(cell, c));
        }
    }
    box.widest = 0;
    for (int c = 1; c < 3; ++c)
        if (hi[c] - lo[c] > hi[box.widest] - lo[box.widest])
            box.widest = c;
    box.range = hi[box.widest] - lo[box.widest];
}

}  // namespace

std::vector<uint8_t> picture_median_cut(const std::vector<uint8_t>& rgba)
{
    constexpr size_t N = size_t{lens_bmp::WIDTH} * lens_bmp::HEIGHT;
    std::vector<uint32_t> counts(LEVELS * LEVELS * LEVELS, 0);
    for (size_t i = 0; i < N; ++i)
        ++counts[level_of(rgba[i * 4]) << 12 | level_of(rgba[i * 4 + 1]) << 6 | level_of(rgba[i * 4 + 2])];

    std::vector<Box> boxes(1);
    for (uint32_t cell = 0; cell < counts.size(); ++cell)
        if (counts[cell] != 0)
            boxes[0].cells.push_back(cell);
    measure(boxes[0], counts);
    // Split the box with the most pixels (that can be split) at its median
    // along its widest component, until there are enough colours.
    while (boxes.size() < COLOURS) {
        Box* best = nullptr;
        // The weight is pixels times range: 300 pixels over a range of 10 go before 1000 over a
        // range of 2. A box with a single cell cannot be split.
        for (Box& box : boxes)
            if (box.cells.size() > 1 && (best == nullptr || box.pixels * box.range > best->pixels * best->range))
                best = &box;
        if (best == nullptr)
            break;
        const int c = best->widest;
        // Comparing the whole cell on a tie gives a strict total order, so the result does not
        // depend on how std::sort treats equal elements.
        std::sort(best->cells.begin(), best->cells.end(), [c](uint32_t a, uint32_t b) {
            return component(a, c) != component(b, c) ? component(a, c) < component(b, c) : a < b;
        });
        uint64_t seen = 0;
        size_t cut = 1;
        // cut stays between 1 and size - 1, so neither half is empty. Cells with 5, 1, 1, 1 pixels
        // are cut after the first, as 5 * 2 >= 8; with 1, 1, 1, 5 the cut ends at 3.
        for (; cut < best->cells.size() - 1; ++cut) {
            seen += counts[best->cells[cut - 1]];
            if (seen * 2 >= best->pixels)
                break;
        }
        Box upper;
        upper.cells.assign(best->cells.begin() + static_cast<std::ptrdiff_t>(cut), best->cells.end());
        best->cells.resize(cut);
        measure(*best, counts);
        measure(upper, counts);
        // May move the boxes in memory, so best must not be used after this.
        boxes.push_back(std::move(upper));
    }

    // Each box's colour: its pixels' mean level.
    std::array<lens_bmp::Colour, 256> colours{};
    std::vector<std::array<int, 3>> levels;
    for (const Box& box : boxes) {
        uint64_t sum[3] = {0, 0, 0};
        for (uint32_t cell : box.cells)
            for (int c = 0; c < 3; ++c)
                sum[c] += uint64_t{counts[cell]} * static_cast<uint64_t>(component(cell, c));
        std::array<int, 3> mean{};
        for (int c = 0; c < 3; ++c)
            mean[c] = static_cast<int>((sum[c] + box.pixels / 2) / std::max<uint64_t>(box.pixels, 1));
        // Entry k of levels is palette index k + 1, which leaves index 0 black; the size is read
        // before the push below.
        colours[levels.size() + 1] = {lens_bmp::from_level(mean[0]), lens_bmp::from_level(mean[1]),
                                      lens_bmp::from_level(mean[2])};
        levels.push_back(mean);
    }

    // Floyd-Steinberg in levels (fixed point, x16) from each pixel's own
    // level, so that a colour the palette has is kept exactly; the nearest
    // colour is cached per cube cell.
    std::vector<int16_t> nearest(counts.size(), -1);
    auto closest = [&](int r, int g, int b) {
        const uint32_t cell = static_cast<uint32_t>(r << 12 | g << 6 | b);
        if (nearest[cell] < 0) {
            int best = 0, best_distance = 1 << 30;
            for (size_t k = 0; k < levels.size(); ++k) {
                const int dr = levels[k][0] - r, dg = levels[k][1] - g, db = levels[k][2] - b;
                const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
                if (d < best_distance) {
                    best_distance = d;
                    best = static_cast<int>(k);
                }
            }
            nearest[cell] = static_cast<int16_t>(best);
        }
        return nearest[cell];
    };
    constexpr int W = lens_bmp::WIDTH, H = lens_bmp::HEIGHT;
    std::vector<std::array<int, 3>> error_now(W + 2), error_next(W + 2);
    std::vector<uint8_t> pixels(N);
    for (int y = 0; y < H; ++y) {
        std::fill(error_next.begin(), error_next.end(), std::array<int, 3>{});
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            int want[3];
            int clamped[3];
            for (int c = 0; c < 3; ++c) {
                // The errors are sixteenths of a level times weights that sum to 16, hence the
                // division. A pixel 2 levels above its colour has e = 32 and passes 32 * 7 = 224
                // to the right, which adds 14 there. The error rows are shifted by one, so the
                // neighbours at both edges need no test.
                want[c] = level_of(rgba[i * 4 + c]) * 16 + error_now[x + 1][c] / 16;
                clamped[c] = std::clamp((want[c] + 8) / 16, 0, 63);
            }
            const int k = closest(clamped[0], clamped[1], clamped[2]);
            pixels[i] = static_cast<uint8_t>(k + 1);
            for (int c = 0; c < 3; ++c) {
                // The limit of 16 levels keeps an error that the palette cannot cancel from
                // building up along the row.
                const int e = std::clamp(want[c] - levels[k][c] * 16, -16 * 16, 16 * 16);
                error_now[x + 2][c] += e * 7;
                error_next[x][c] += e * 3;
                error_next[x + 1][c] += e * 5;
                error_next[x + 2][c] += e;
            }
        }
        std::swap(error_now, error_next);
    }
    return lens_bmp::encode(colours, pixels);
}
