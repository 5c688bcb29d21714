/*
 * Checks which sizes bitmap creation refuses, the fields a new bitmap starts with, and the one
 * cursor that the byte reads and writes share.
 */
#include <gtest/gtest.h>

#include "core/bitmap.h"

TEST(Bitmap, CreateRejectsEmptyNegativeAndOverflowingSizes)
{
    // 65536 x 65536 is 2^32 pixels, which no 32-bit count holds: cut to 32 bits the product would
    // be 0.
    const int sizes[][2] = {{0, 200}, {320, 0}, {-1, 10}, {10, -1}, {65536, 65536}};
    for (const auto& size : sizes)
        EXPECT_EQ(bitmap_create(size[0], size[1]), nullptr) << size[0] << " x " << size[1];
}

TEST(Bitmap, NewBitmapHasTheDefaultFields)
{
    Bitmap* b = bitmap_create_screen();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 320);
    EXPECT_EQ(b->height, 200);
    EXPECT_EQ(b->pixel_count, 64000);
    EXPECT_EQ(b->bits_per_pixel, 8);
    EXPECT_EQ(b->cursor, 0);
    EXPECT_EQ(b->transparent_colour, -1);
    EXPECT_EQ(b->clip_right, 319);
    EXPECT_EQ(b->clip_bottom, 199);
    EXPECT_EQ(b->blit_hook, nullptr);
    for (int i = 0; i < b->pixel_count; ++i)
        ASSERT_EQ(b->pixels[i], 0);
    bitmap_destroy(b);
}

TEST(Bitmap, CursorOperationsMoveBeforeOrAfterTheAccess)
{
    Bitmap* b = bitmap_create(4, 3);
    bitmap_write_byte(b, 7);
    EXPECT_EQ(b->pixels[0], 7);
    EXPECT_EQ(bitmap_tell(b), 1);

    // From cursor 0, bitmap_write_next steps to 1 and then stores, so the 9 lands on pixel 1 and
    // the cursor stays there.
    bitmap_seek(b, 0);
    bitmap_write_next(b, 9);
    EXPECT_EQ(bitmap_get_pixel(b, 1, 0), 9);
    EXPECT_EQ(bitmap_tell(b), 1);

    bitmap_put_pixel(b, 2, 1, 42);
    EXPECT_EQ(bitmap_get_pixel(b, 2, 1), 42);
    bitmap_seek_xy(b, 2, 1);
    EXPECT_EQ(bitmap_tell(b), 6);
    EXPECT_EQ(bitmap_read_byte(b), 42);
    EXPECT_EQ(bitmap_tell(b), 7);
    // Pixel 6 holds the 42, so a read that steps first has to start from 5.
    bitmap_seek(b, 5);
    EXPECT_EQ(bitmap_read_next(b), 42);
    EXPECT_EQ(bitmap_tell(b), 6);

    bitmap_clear(b, 5);
    for (int i = 0; i < b->pixel_count; ++i)
        ASSERT_EQ(b->pixels[i], 5);
    bitmap_destroy(b);
}
