/*
 * Draws one bitmap onto another with two loops: a keyed one that tests each pixel against the
 * destination's edges, and a plain one that leaves placement to the caller. The hooked entry
 * points run the source's callback first, then go through the matching loop. No state is kept
 * between calls.
 */
#include "gfx/blit.h"

#include <cassert>

// Both blits walk the source once in storage order and keep the destination
// column, row and byte offset in step with it, so the loop has no multiply.
// The position arithmetic is 64-bit: a sprite placed near the ends of the
// 32-bit range must clip, not overflow.

void bitmap_blit(Bitmap* destination, const Bitmap* source, int32_t x, int32_t y)
{
    const int64_t dest_width = destination->width;
    const int64_t dest_height = destination->height;
    const int64_t source_width = source->width;
    const int64_t count = source_width * source->height;
    const int64_t last_column = int64_t{x} + source_width - 1;
    const int32_t key = destination->transparent_colour;
    const uint8_t* from = source->pixels;
    uint8_t* to = destination->pixels;

    int64_t cx = x;
    int64_t cy = y;
    int64_t offset = int64_t{y} * dest_width + x;
    for (int64_t index = 0; index < count; ++index) {
        const uint8_t value = from[index];
        // The column test cannot give way to a range check on offset: on a 320-wide destination, x
        // = -1 and y = 1 start at offset 319, a real byte of row 0. A clipped pixel's offset may
        // also be negative, so the tests come before the store.
        if (cx < dest_width && cy < dest_height && cx >= 0 && cy >= 0 && int32_t{value} != key)
            to[offset] = value;
        if (cx == last_column) {
            cx = x;
            ++cy;
            // From the end of one source row to the start of the next: a 16-wide source on a
            // 320-wide destination steps 320 - 16 + 1 = 305, so offset 15 goes to 320.
            offset += dest_width - source_width + 1;
        } else {
            ++cx;
            ++offset;
        }
    }
}

void bitmap_blit_raw(Bitmap* destination, const Bitmap* source, int32_t x, int32_t y)
{
    assert(x >= 0 && y >= 0 && int64_t{x} + source->width <= destination->width &&
           int64_t{y} + source->height <= destination->height &&
           "bitmap_blit_raw: source placed partly outside the destination");

    const int64_t dest_width = destination->width;
    const int64_t source_width = source->width;
    const int64_t count = source_width * source->height;
    const int64_t last_column = int64_t{x} + source_width - 1;
    const uint8_t* from = source->pixels;
    uint8_t* to = destination->pixels;

    int64_t cx = x;
    int64_t offset = int64_t{y} * dest_width + x;
    for (int64_t index = 0; index < count; ++index) {
        to[offset] = from[index];
        if (cx == last_column) {
            cx = x;
            offset += dest_width - source_width + 1;
        } else {
            ++cx;
            ++offset;
        }
    }
}

void bitmap_blit_hooked(Bitmap* destination, Bitmap* source, int32_t x, int32_t y)
{
    if (source->blit_hook == nullptr)
        return;
    // Runs before the blit reads the source, so pixels it changes show in this same draw.
    source->blit_hook(source);
    bitmap_blit(destination, source, x, y);
}

void bitmap_blit_raw_hooked(Bitmap* destination, Bitmap* source, int32_t x, int32_t y)
{
    if (source->blit_hook == nullptr)
        return;
    source->blit_hook(source);
    bitmap_blit_raw(destination, source, x, y);
}
