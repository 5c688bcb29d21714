// The page's own picture quantiser (median cut with Floyd-Steinberg
// dithering, where libimagequant is absent): a valid picture file, the
// colours a picture has kept exactly when it has few, and a picture of many
// colours kept close on average.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "datamaker/lens_bmp.h"
#include "datamaker/picture_median_cut.h"

namespace {

constexpr int W = lens_bmp::WIDTH, H = lens_bmp::HEIGHT;

std::vector<uint8_t> picture(auto colour)
{
    std::vector<uint8_t> rgba(size_t{W} * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const lens_bmp::Colour c = colour(x, y);
            uint8_t* p = &rgba[(size_t(y) * W + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        }
    return rgba;
}

// The colour the file shows at (x, y), checking the file's layout.
struct Shown {
    const std::vector<uint8_t>& file;
    uint8_t index(int x, int y) const { return file[lens_bmp::PIXEL_OFFSET + size_t(H - 1 - y) * W + x]; }
    lens_bmp::Colour colour(int x, int y) const
    {
        const uint8_t* e = &file[54 + index(x, y) * 4];
        return {e[2], e[1], e[0]};
    }
};

void expect_valid_file(const std::vector<uint8_t>& file)
{
    ASSERT_EQ(file.size(), lens_bmp::FILE_BYTES);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(file[54 + c], 0) << "entry 0 is not black";
    // Every entry is a 6-bit DAC level as the loader reads it back.
    for (int entry = 0; entry < 256; ++entry)
        for (int c = 0; c < 3; ++c) {
            const uint8_t v = file[54 + entry * 4 + c];
            EXPECT_EQ(v, lens_bmp::from_level(v / 4)) << "entry " << entry;
        }
    for (size_t i = lens_bmp::PIXEL_OFFSET; i < file.size(); ++i)
        ASSERT_NE(file[i], 0) << "a pixel uses entry 0";
}

}  // namespace

TEST(MedianCut, APictureOfFewColoursKeepsThemExactly)
{
    // 40 bars of colours at 6-bit levels, and a black border.
    auto colour = [](int x, int y) -> lens_bmp::Colour {
        if (x < 4 || y < 4)
            return {0, 0, 0};
        const int bar = x / 8;
        return {lens_bmp::from_level(bar), lens_bmp::from_level(63 - bar), lens_bmp::from_level((bar * 7) % 64)};
    };
    const std::vector<uint8_t> file = picture_median_cut(picture(colour));
    expect_valid_file(file);
    const Shown shown{file};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const lens_bmp::Colour want = colour(x, y), got = shown.colour(x, y);
            ASSERT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b) << "at " << x << ", " << y;
        }
    EXPECT_EQ(picture_median_cut(picture(colour)), file) << "the same picture gave another file";
}

TEST(MedianCut, APictureOfManyColoursIsKeptCloseOnAverage)
{
    // Smooth gradients over the whole cube: far more than 255 colours.
    auto colour = [](int x, int y) -> lens_bmp::Colour {
        return {uint8_t(x * 255 / (W - 1)), uint8_t(y * 255 / (H - 1)), uint8_t((x + y) * 255 / (W + H - 2))};
    };
    const std::vector<uint8_t> rgba = picture(colour);
    const std::vector<uint8_t> file = picture_median_cut(rgba);
    expect_valid_file(file);
    const Shown shown{file};
    std::set<uint8_t> used;
    // Dithering trades each pixel's error for the right average: over 8 x 8
    // blocks the colour is within a few 8-bit steps of the picture's, and
    // within one or two on average.
    double worst = 0, total = 0;
    int blocks = 0;
    for (int by = 0; by < H; by += 8)
        for (int bx = 0; bx < W; bx += 8) {
            double error[3] = {0, 0, 0};
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    used.insert(shown.index(x, y));
                    const lens_bmp::Colour want = colour(x, y), got = shown.colour(x, y);
                    error[0] += got.r - want.r, error[1] += got.g - want.g, error[2] += got.b - want.b;
                }
            for (double e : error) {
                worst = std::max(worst, std::abs(e / 64));
                total += std::abs(e / 64);
            }
            ++blocks;
        }
    // A 6-bit level is about 4 steps of 8 bits.
    EXPECT_LT(worst, 8.0) << "a block's mean colour is off by " << worst;
    EXPECT_LT(total / (blocks * 3), 1.5) << "the blocks' colours are off by " << total / (blocks * 3) << " on average";
    EXPECT_GT(used.size(), 200u) << "only " << used.size() << " colours used";
}
