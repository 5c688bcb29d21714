// Sprite blits: draw one bitmap (the source) onto another (the destination)
// with the source's top-left pixel at (x, y) of the destination.
//
// The colour key is the DESTINATION's `transparent_colour`; the source's own
// key plays no part. Keys are compared with pixel bytes as integers, so the
// default key -1 matches nothing.
#pragma once

#include <cstdint>

#include "core/bitmap.h"

// Clipped per pixel against the destination's width and height (not its
// clip_right / clip_bottom), skipping source pixels equal to the key. Never
// writes outside the destination, whatever x and y are.
void bitmap_blit(Bitmap* destination, const Bitmap* source, int32_t x, int32_t y);

// Copies every source pixel, no clipping and no key. The caller places the
// source wholly inside the destination: 0 <= x, x + source width <= destination
// width, 0 <= y, y + source height <= destination height. Unchecked in
// release builds; debug builds (no NDEBUG) assert it.
void bitmap_blit_raw(Bitmap* destination, const Bitmap* source, int32_t x, int32_t y);

// If the source has a blit_hook: calls it once with the source (it may change
// the source's pixels), then draws as bitmap_blit / bitmap_blit_raw. Without
// a hook nothing is drawn.
void bitmap_blit_hooked(Bitmap* destination, Bitmap* source, int32_t x, int32_t y);
void bitmap_blit_raw_hooked(Bitmap* destination, Bitmap* source, int32_t x, int32_t y);
