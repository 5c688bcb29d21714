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

void lens_render(const int32_t* displacement, uint8_t* span_buffer, const int32_t* box_x,
                 const int32_t* box_y, const uint8_t* span_start, const uint8_t* span_end,
                 const uint8_t* kind, const uint8_t* bank, int32_t count)
{
    uint8_t* canvas = lens_canvas->pixels;
    const int64_t canvas_bytes = lens_canvas->pixel_count;
    // The picture rows end where the canvas ends; writes never go past it.
    const int64_t picture_end = std::min<int64_t>(canvas_bytes - LENS_PICTURE_OFFSET,
                                                  LENS_PICTURE_BYTES);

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
            for (int32_t x = s; x < e; ++x) {
                const int32_t j = y * W + x;
                int64_t source = LENS_PICTURE_OFFSET + origin + block[j];
                // Inside the motion limits every sample lies in the canvas;
                // keep it there for any other box position as well.
                source = std::clamp<int64_t>(source, 0, canvas_bytes - 1);
                span_buffer[j] = static_cast<uint8_t>(canvas[source] + colour_offset);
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
                std::memcpy(canvas + LENS_PICTURE_OFFSET + first, span_buffer + y * W + s,
                            static_cast<size_t>(length));
        }
    }
}
