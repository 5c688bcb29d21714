// The 8-bit indexed image record and its basic operations.
//
// Every byte of `pixels` is a palette index; rows are stored top to bottom
// with no gap. None of these operations clips or checks coordinates or the
// cursor: callers keep their accesses inside the picture.
#pragma once

#include <cstdint>

struct Bitmap;
using BitmapHook = void (*)(Bitmap*);

struct Bitmap {
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
    int32_t pixel_count;
    uint8_t* pixels;
    int32_t cursor;
    int32_t transparent_colour;  // destination colour key of bitmap_blit; -1 = none
    int32_t clip_right;
    int32_t clip_bottom;
    BitmapHook blit_hook;
};

// Returns null when the record or pixel block cannot be allocated, or when a
// size is 0 or negative, or when width * height does not fit in 32 bits.
Bitmap* bitmap_create(int32_t width, int32_t height);
Bitmap* bitmap_create_screen();
void bitmap_destroy(Bitmap* bitmap);
void bitmap_clear(Bitmap* bitmap, uint8_t colour);

void bitmap_put_pixel(Bitmap* bitmap, int32_t x, int32_t y, uint8_t colour);
uint8_t bitmap_get_pixel(const Bitmap* bitmap, int32_t x, int32_t y);

void bitmap_write_byte(Bitmap* bitmap, uint8_t value);  // store, then advance
uint8_t bitmap_read_byte(Bitmap* bitmap);               // read, then advance
void bitmap_write_next(Bitmap* bitmap, uint8_t value);  // advance, then store
uint8_t bitmap_read_next(Bitmap* bitmap);               // advance, then read
void bitmap_seek(Bitmap* bitmap, int32_t offset);
void bitmap_seek_xy(Bitmap* bitmap, int32_t x, int32_t y);
int32_t bitmap_tell(const Bitmap* bitmap);
