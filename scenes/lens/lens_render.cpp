// Drawing the lenses: for each lens, sample the magnified view through the
// displacement table into the span buffer, then copy each box row's span
// into the canvas. All sampling of a lens is done before any of its rows is
// written, so a lens never samples its own output, but it does sample the
// lenses drawn before it in the same frame.
#include <algorithm>
#include <cstring>

#include "scenes/lens/lens_ops.h"

Bitmap* lens_canvas = nullptr;
Bitmap* lens_backdrop = nullptr;

namespace {

// The lowest and highest displacement of each box row's span, for the
// types met so far in one lens_render call: a lens row whose samples all
// lie in the canvas then samples without clamping each pixel.
struct SpanBounds {
    bool scanned[LENS_TYPE_COUNT] = {};
    int32_t low[LENS_TYPE_COUNT][LENS_SPAN_ROWS];
    int32_t high[LENS_TYPE_COUNT][LENS_SPAN_ROWS];
};

void lens_scan_bounds(SpanBounds& bounds, int32_t t, const int32_t* block,
                      const uint8_t* starts, const uint8_t* ends, int32_t rows, int32_t W)
{
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t s = starts[y];
        const int32_t e = std::min<int32_t>(ends[y], W);
        const int32_t* row_block = block + y * W;
        int32_t lowest = 0;
        int32_t highest = 0;
        if (s < e) {
            lowest = row_block[s];
            highest = row_block[s];
            for (int32_t x = s + 1; x < e; ++x) {
                lowest = std::min(lowest, row_block[x]);
                highest = std::max(highest, row_block[x]);
            }
        }
        bounds.low[t][y] = lowest;
        bounds.high[t][y] = highest;
    }
    bounds.scanned[t] = true;
}

// to[0..n-1] = from[0..n-1] for two buffers that do not overlap, in 16-byte
// blocks, the last one ending at the run's end: spans are short, and a
// library call per span costs more than its copy.
void lens_copy_run(uint8_t* to, const uint8_t* from, int32_t n)
{
    if (n >= 16) {
        for (int32_t k = 0; k + 16 < n; k += 16)
            std::memcpy(to + k, from + k, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (int32_t k = 0; k < n; ++k)
            to[k] = from[k];
    }
}

}  // namespace

void lens_render(const int32_t* displacement, uint8_t* span_buffer, const int32_t* box_x,
                 const int32_t* box_y, const uint8_t* span_start, const uint8_t* span_end,
                 const uint8_t* kind, const uint8_t* bank, int32_t count)
{
    uint8_t* canvas = lens_canvas->pixels;
    const int64_t canvas_bytes = lens_canvas->pixel_count;
    // The picture rows end where the canvas ends; writes never go past it.
    const int64_t picture_end = std::min<int64_t>(canvas_bytes - LENS_PICTURE_OFFSET,
                                                  LENS_PICTURE_BYTES);

    SpanBounds bounds;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t t = kind[i];
        if (t >= LENS_TYPE_COUNT)
            continue;
        const int32_t R = lens_types[t].half_height;
        const int32_t W = 2 * R * lens_types[t].stretch;
        const int32_t* block = displacement + lens_types[t].block_start;
        const uint8_t* starts = span_start + t * LENS_SPAN_ROWS;
        const uint8_t* ends = span_end + t * LENS_SPAN_ROWS;
        const int64_t origin = int64_t{320} * box_y[i] + box_x[i];
        const uint8_t colour_offset = static_cast<uint8_t>(64 * bank[i]);
        if (!bounds.scanned[t])
            lens_scan_bounds(bounds, t, block, starts, ends, 2 * R, W);

        // The row's left end relative to the top-left pixel of the picture;
        // a row is drawn only when it lies at 1..63999.
        auto row_left_end = [&](int32_t y) { return int64_t{320} * (int64_t{box_y[i]} + y) + box_x[i]; };
        auto row_drawn = [](int64_t p) { return p >= 1 && p <= LENS_PICTURE_BYTES - 1; };

        // Sampling pass, only over the rows that the copy pass writes: the
        // others are never shown, and for a lens high above the picture
        // they would sample above the canvas.
        for (int32_t y = 0; y < 2 * R; ++y) {
            const int32_t s = starts[y];
            const int32_t e = std::min<int32_t>(ends[y], W);
            if (s >= e || !row_drawn(row_left_end(y)))
                continue;
            const int64_t base = LENS_PICTURE_OFFSET + origin;
            const int32_t* row_block = block + y * W;
            uint8_t* row_span = span_buffer + y * W;
            if (base + bounds.low[t][y] >= 0 && base + bounds.high[t][y] < canvas_bytes) {
                // Four independent samples per step: the loads overlap.
                int32_t x = s;
                for (; x + 4 <= e; x += 4) {
                    const uint8_t a = canvas[base + row_block[x]];
                    const uint8_t b = canvas[base + row_block[x + 1]];
                    const uint8_t c = canvas[base + row_block[x + 2]];
                    const uint8_t d = canvas[base + row_block[x + 3]];
                    row_span[x] = static_cast<uint8_t>(a + colour_offset);
                    row_span[x + 1] = static_cast<uint8_t>(b + colour_offset);
                    row_span[x + 2] = static_cast<uint8_t>(c + colour_offset);
                    row_span[x + 3] = static_cast<uint8_t>(d + colour_offset);
                }
                for (; x < e; ++x)
                    row_span[x] = static_cast<uint8_t>(canvas[base + row_block[x]] + colour_offset);
                continue;
            }
            for (int32_t x = s; x < e; ++x) {
                // Inside the motion limits every sample lies in the canvas;
                // keep it there for any other box position as well.
                const int64_t source = std::clamp<int64_t>(base + row_block[x], 0, canvas_bytes - 1);
                row_span[x] = static_cast<uint8_t>(canvas[source] + colour_offset);
            }
        }

        // Copy pass: each row's span as one run, wrapping across screen rows
        // where the box sticks out at a side, cut at the end of the picture.
        for (int32_t y = 0; y < 2 * R; ++y) {
            const int32_t s = starts[y];
            const int32_t e = std::min<int32_t>(ends[y], W);
            const int64_t p = row_left_end(y);
            if (s >= e || !row_drawn(p))
                continue;
            const int64_t first = p + s;
            const int64_t length = std::min<int64_t>(e - s, picture_end - first);
            if (length > 0)
                lens_copy_run(canvas + LENS_PICTURE_OFFSET + first, span_buffer + y * W + s,
                              static_cast<int32_t>(length));
        }
    }
}
