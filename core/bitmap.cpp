/*
 * Allocates 8-bit pictures as a record plus a separate zeroed pixel block, and reaches the same
 * bytes by x and y or as a stream through a cursor kept in the record. The seek functions place
 * that cursor and each byte read or write moves it by one, while coordinate access leaves it
 * alone.
 */
#include "core/bitmap.h"

#include <cstdlib>
#include <cstring>

Bitmap* bitmap_create(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Multiplied in 64 bits: 65536 x 65536 does not fit in 32 bits and could wrap to 0, passing
    // the check below.
    const int64_t count = int64_t{width} * height;
    if (count > INT32_MAX)
        return nullptr;

    auto* bitmap = static_cast<Bitmap*>(std::malloc(sizeof(Bitmap)));
    if (bitmap == nullptr)
        return nullptr;
    std::memset(bitmap, 0, sizeof(Bitmap));
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bits_per_pixel = 8;
    bitmap->pixel_count = static_cast<int32_t>(count);
    bitmap->pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count)));
    if (bitmap->pixels == nullptr) {
        std::free(bitmap);
        return nullptr;
    }
    // Left at the zero from memset, palette index 0 would be the key; -1 equals no pixel byte.
    bitmap->transparent_colour = -1;
    // The clip edges are inclusive: 319 and 199 for a 320 x 200 picture.
    bitmap->clip_right = width - 1;
    bitmap->clip_bottom = height - 1;
    std::memset(bitmap->pixels, 0, static_cast<size_t>(count));
    return bitmap;
}

Bitmap* bitmap_create_screen()
{
    return bitmap_create(320, 200);
}

void bitmap_destroy(Bitmap* bitmap)
{
    // The pixel pointer is read from the record, so the record goes last.
    std::free(bitmap->pixels);
    std::free(bitmap);
}

void bitmap_clear(Bitmap* bitmap, uint8_t colour)
{
    std::memset(bitmap->pixels, colour, static_cast<size_t>(bitmap->pixel_count));
}

void bitmap_put_pixel(Bitmap* bitmap, int32_t x, int32_t y, uint8_t colour)
{
    bitmap->pixels[y * bitmap->width + x] = colour;
}

uint8_t bitmap_get_pixel(const Bitmap* bitmap, int32_t x, int32_t y)
{
    return bitmap->pixels[y * bitmap->width + x];
}

void bitmap_write_byte(Bitmap* bitmap, uint8_t value)
{
    bitmap->pixels[bitmap->cursor++] = value;
}

uint8_t bitmap_read_byte(Bitmap* bitmap)
{
    return bitmap->pixels[bitmap->cursor++];
}

void bitmap_write_next(Bitmap* bitmap, uint8_t value)
{
    // After a seek to 0, the first byte lands at offset 1.
    bitmap->pixels[++bitmap->cursor] = value;
}

uint8_t bitmap_read_next(Bitmap* bitmap)
{
    return bitmap->pixels[++bitmap->cursor];
}

void bitmap_seek(Bitmap* bitmap, int32_t offset)
{
    bitmap->cursor = offset;
}

void bitmap_seek_xy(Bitmap* bitmap, int32_t x, int32_t y)
{
    bitmap->cursor = y * bitmap->width + x;
}

int32_t bitmap_tell(const Bitmap* bitmap)
{
    return bitmap->cursor;
}
