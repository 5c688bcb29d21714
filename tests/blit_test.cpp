/*
 * Checks the blits by comparing the whole destination with a picture worked out separately.
 * expected_blit goes through the destination and looks up the sprite pixel over each spot, so it
 * needs no clipped rectangle that could share a mistake with the blit. The hooked variants are
 * watched through namespace variables, because a hook receives only the source bitmap. Bitmaps are
 * held by OwnedBitmap, so they are destroyed even when an ASSERT leaves a test early.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/bitmap.h"
#include "gfx/blit.h"

namespace {

struct BitmapDestroyer {
    void operator()(Bitmap* bitmap) const { bitmap_destroy(bitmap); }
};
using OwnedBitmap = std::unique_ptr<Bitmap, BitmapDestroyer>;

OwnedBitmap make_bitmap(int width, int height, uint8_t fill = 0)
{
    OwnedBitmap bitmap(bitmap_create(width, height));
    bitmap_clear(bitmap.get(), fill);
    return bitmap;
}

// A sprite whose every pixel is distinct and non-zero (for sizes up to 255 pixels).
OwnedBitmap make_sprite(int width, int height)
{
    OwnedBitmap sprite = make_bitmap(width, height);
    // The values run from 1 to 255 and then repeat: in a 16 x 16 sprite the last pixel, index 255,
    // is 1 again like the first.
    for (int i = 0; i < sprite->pixel_count; ++i)
        sprite->pixels[i] = static_cast<uint8_t>(i % 255 + 1);
    return sprite;
}

// The picture a correct clipped blit leaves: the sprite where it overlaps the
// destination, the destination's old pixels elsewhere.
std::vector<uint8_t> expected_blit(const Bitmap& dest, const Bitmap& sprite, int64_t x, int64_t y)
{
    // Starts from the destination's present pixels, so the call has to come before the blit being
    // tested.
    std::vector<uint8_t> out(dest.pixels, dest.pixels + dest.pixel_count);
    for (int64_t dy = 0; dy < dest.height; ++dy)
        for (int64_t dx = 0; dx < dest.width; ++dx) {
            // 64-bit differences cannot overflow for any 32-bit position. For a 16-wide sprite at
            // x = -4, dx = 0 gives sx = 4, and dx = 12 gives 16, which is past the sprite and
            // skipped.
            const int64_t sx = dx - x;
            const int64_t sy = dy - y;
            if (sx < 0 || sy < 0 || sx >= sprite.width || sy >= sprite.height)
                continue;
            // The byte is compared as an int from 0 to 255, so a key of -1 matches no pixel and
            // everything is copied.
            const uint8_t v = sprite.pixels[sy * sprite.width + sx];
            if (v != dest.transparent_colour)
                out[dy * dest.width + dx] = v;
        }
    return out;
}

std::vector<uint8_t> pixels_of(const Bitmap& bitmap)
{
    return {bitmap.pixels, bitmap.pixels + bitmap.pixel_count};
}

}  // namespace

TEST(Blit, ClipsPerPixelAgainstTheDestination)
{
    // (-4, -4) takes sprite rows and columns 4..15 into destination 0..11;
    // the other corners and edges clip against width and height.
    const struct { int x, y; } places[] = {
        {-4, -4}, {310, 190}, {-4, 190}, {310, -4}, {100, 50}, {0, 0}, {304, 184}, {-15, -15}};
    for (const auto& place : places) {
        // A fresh destination for each place keeps one blit's pixels from hiding what the next one
        // misses. The fill of 3 also shows up any pixel wrongly cleared to 0.
        OwnedBitmap dest = make_bitmap(320, 200, 3);
        OwnedBitmap sprite = make_sprite(16, 16);
        const std::vector<uint8_t> want = expected_blit(*dest, *sprite, place.x, place.y);
        bitmap_blit(dest.get(), sprite.get(), place.x, place.y);
        EXPECT_EQ(pixels_of(*dest), want) << "at (" << place.x << ", " << place.y << ")";
    }

    OwnedBitmap dest = make_bitmap(320, 200);
    OwnedBitmap sprite = make_sprite(16, 16);
    bitmap_blit(dest.get(), sprite.get(), -4, -4);
    EXPECT_EQ(bitmap_get_pixel(dest.get(), 0, 0), bitmap_get_pixel(sprite.get(), 4, 4));
    EXPECT_EQ(bitmap_get_pixel(dest.get(), 11, 11), bitmap_get_pixel(sprite.get(), 15, 15));
    // Of 16 columns, 4 are cut off and 12 remain, in 0..11, so column 12 and row 12 are the first
    // that must stay untouched.
    EXPECT_EQ(bitmap_get_pixel(dest.get(), 12, 0), 0);
    EXPECT_EQ(bitmap_get_pixel(dest.get(), 0, 12), 0);
}

TEST(Blit, SpriteWhollyOutsideDrawsNothing)
{
    // The first five places only just miss: at x = -16 the last sprite column falls on -1, and x =
    // 320 is one past the last column. At INT_MAX - 8 the right edge, x + 16, no longer fits in a
    // 32-bit int, so clipping that computed it there would overflow.
    const struct { int x, y; } places[] = {
        {320, 0}, {0, 200}, {-16, 0}, {0, -16}, {320, 200},
        {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX - 8, 0}, {0, INT_MIN + 3}};
    for (const auto& place : places) {
        OwnedBitmap dest = make_bitmap(320, 200, 3);
        OwnedBitmap sprite = make_sprite(16, 16);
        bitmap_blit(dest.get(), sprite.get(), place.x, place.y);
        EXPECT_EQ(pixels_of(*dest), std::vector<uint8_t>(64000, 3))
            << "at (" << place.x << ", " << place.y << ")";
    }
}

TEST(Blit, DestinationKeyDecidesTransparencyNotTheSourceKey)
{
    OwnedBitmap sprite = make_bitmap(4, 2);
    const uint8_t values[] = {0, 5, 0, 255, 7, 0, 0, 9};
    std::copy(std::begin(values), std::end(values), sprite->pixels);

    OwnedBitmap keyed = make_bitmap(6, 4, 2);
    // With 0 as the destination's key, the sprite's four zeros leave the background 2 in place,
    // and only 5, 255, 7 and 9 are drawn.
    keyed->transparent_colour = 0;
    bitmap_blit(keyed.get(), sprite.get(), 1, 1);
    EXPECT_EQ(pixels_of(*keyed), (std::vector<uint8_t>{2, 2, 2, 2, 2, 2,
                                                        2, 2, 5, 2, 255, 2,
                                                        2, 7, 2, 2, 9, 2,
                                                        2, 2, 2, 2, 2, 2}));

    // The source's own key changes nothing, and the default destination key
    // -1 does not match the byte 255.
    sprite->transparent_colour = 0;
    OwnedBitmap plain = make_bitmap(6, 4, 2);
    bitmap_blit(plain.get(), sprite.get(), 1, 1);
    EXPECT_EQ(pixels_of(*plain), (std::vector<uint8_t>{2, 2, 2, 2, 2, 2,
                                                        2, 0, 5, 0, 255, 2,
                                                        2, 7, 0, 0, 9, 2,
                                                        2, 2, 2, 2, 2, 2}));
}

TEST(Blit, RawCopiesEveryPixelOfASpriteInside)
{
    OwnedBitmap dest = make_bitmap(32, 20, 1);
    OwnedBitmap same = make_sprite(32, 20);
    // make_sprite produces no 0, so one is planted here; otherwise the key set below would have
    // nothing to match.
    same->pixels[5] = 0;
    dest->transparent_colour = 0;  // the raw blit ignores the key
    bitmap_blit_raw(dest.get(), same.get(), 0, 0);
    EXPECT_EQ(pixels_of(*dest), pixels_of(*same));

    // Placed inside at an offset, with rows narrower than the destination's.
    OwnedBitmap small = make_sprite(5, 3);
    OwnedBitmap by_raw = make_bitmap(32, 20, 1);
    // 27 + 5 = 32 and 17 + 3 = 20, so the sprite ends exactly at the bottom right corner. The
    // destination keeps its default key, so the model copies every sprite pixel, as the raw blit
    // does.
    const std::vector<uint8_t> want = expected_blit(*by_raw, *small, 27, 17);
    bitmap_blit_raw(by_raw.get(), small.get(), 27, 17);
    EXPECT_EQ(pixels_of(*by_raw), want);
}

TEST(Blit, RawAssertsItsPlacementInDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out in this build";
#else
    // This style runs the test program afresh for each death check, so the child does not inherit
    // a process forked in the middle of other threads' work.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OwnedBitmap dest = make_bitmap(32, 20);
    OwnedBitmap sprite = make_sprite(8, 8);
    // Each placement is out by a single pixel: -1 on the left, 25 + 8 = 33 against width 32, and
    // 13 + 8 = 21 against height 20.
    EXPECT_DEATH(bitmap_blit_raw(dest.get(), sprite.get(), -1, 0), "partly outside");
    EXPECT_DEATH(bitmap_blit_raw(dest.get(), sprite.get(), 25, 0), "partly outside");
    EXPECT_DEATH(bitmap_blit_raw(dest.get(), sprite.get(), 0, 13), "partly outside");
    bitmap_blit_raw(dest.get(), sprite.get(), 24, 12);  // touching the corner is inside
    EXPECT_EQ(bitmap_get_pixel(dest.get(), 31, 19), bitmap_get_pixel(sprite.get(), 7, 7));
#endif
}

namespace {

int hook_calls = 0;
// Must point to a live bitmap before a blit runs the hook, which reads its first pixel.
const Bitmap* hook_destination = nullptr;
uint8_t destination_at_hook = 0;

// Records the destination's first pixel before recolouring the source, so the test can tell both
// that nothing was copied earlier and that the copy used the new colour.
void recolour_hook(Bitmap* source)
{
    ++hook_calls;
    destination_at_hook = hook_destination->pixels[0];
    bitmap_clear(source, 42);
}

}  // namespace

TEST(Blit, HookedVariantsCallTheHookOnceBeforeCopying)
{
    using Blit = void (*)(Bitmap*, Bitmap*, int32_t, int32_t);
    const struct { const char* name; Blit blit; } variants[] = {
        {"bitmap_blit_hooked", bitmap_blit_hooked},
        {"bitmap_blit_raw_hooked", bitmap_blit_raw_hooked}};
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        OwnedBitmap dest = make_bitmap(8, 8, 1);
        OwnedBitmap sprite = make_sprite(4, 4);

        // The count carries over from the previous variant, so it is reset for each one.
        hook_calls = 0;
        variant.blit(dest.get(), sprite.get(), 0, 0);  // no hook: nothing drawn
        EXPECT_EQ(pixels_of(*dest), std::vector<uint8_t>(64, 1));

        // The sprite held 1..16 until now, so finding 42 in the destination proves that the copy
        // read the source after the hook changed it.
        sprite->blit_hook = recolour_hook;
        hook_destination = dest.get();
        variant.blit(dest.get(), sprite.get(), 0, 0);
        EXPECT_EQ(hook_calls, 1);
        EXPECT_EQ(destination_at_hook, 1);  // the destination was untouched when the hook ran
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(bitmap_get_pixel(dest.get(), x, y), x < 4 && y < 4 ? 42 : 1)
                    << x << ", " << y;
    }
}
