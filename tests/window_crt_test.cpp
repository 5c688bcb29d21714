// The CRT look's arithmetic and its place in the CPU scale: the fused pass
// equals the mask over the plain scaled picture, pixel for pixel, however
// little of the picture changed; the weights keep the brightness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "displays/window/crt_mask.h"
#include "displays/window/picture_layout.h"
#include "displays/window/sharp_scaler.h"
#include "support/test_card.h"

namespace {

// The plain scale of picture, then the mask over all of it.
std::vector<uint32_t> scaled_then_masked(const std::vector<uint32_t>& picture, const PictureLayout& layout)
{
    const int w = layout.dest.w, h = layout.dest.h;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    SharpScaler scaler;
    scaler.configure(layout);
    scaler.scale(picture, out.data(), w);
    CrtMask mask;
    mask.configure(w, h);
    mask.apply(out.data(), w);
    return out;
}

double mean_channel(const std::vector<uint32_t>& pixels)
{
    double sum = 0;
    for (const uint32_t p : pixels)
        sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum / (3.0 * 255 * static_cast<double>(pixels.size()));
}

}  // namespace

TEST(CrtLook, TheScalersOnePassEqualsTheMaskOverThePlainPictureAsFramesChange)
{
    PictureMode whole;
    whole.integer_scale = true;
    PictureMode square;
    square.square_pixels = true;
    const PictureLayout layouts[] = {
        picture_layout(960, 720, PictureMode{}),    // 3x: the smallest with the look
        picture_layout(1152, 864, PictureMode{}),   // between whole factors, rows blended
        picture_layout(1920, 1080, PictureMode{}),  // fullscreen
        picture_layout(1600, 1200, whole),          // whole factors, no blends
        picture_layout(1600, 1000, square),
    };
    for (const PictureLayout& layout : layouts) {
        const int w = layout.dest.w, h = layout.dest.h;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ASSERT_TRUE(CrtMask::applies(layout.dest));
        CrtMask mask;
        mask.configure(w, h);
        SharpScaler scaler;
        scaler.configure(layout);
        scaler.set_mask(&mask);
        // A pitch wider than the picture, its margin left alone.
        const int pitch = w + 7;
        std::vector<uint32_t> out(static_cast<size_t>(pitch) * h, 0xFF00FF00u);
        std::vector<uint32_t> picture = random_picture(3);
        scaler.scale(picture, out.data(), pitch);
        // Then a few pixels change and a box is painted over: only those
        // are written again, each with the mask once.
        picture[50 * 320 + 10] ^= 0x00FFFFFFu;
        picture[199 * 320 + 319] ^= 0x00808080u;
        const PictureRect box{w / 3, h / 2, w / 4, h / 5};
        for (int y = box.y; y < box.y + box.h; ++y)
            for (int x = box.x; x < box.x + box.w; ++x)
                out[static_cast<size_t>(y) * pitch + x] = 0xFF123456u;
        scaler.scale(picture, out.data(), pitch, std::span<const PictureRect>(&box, 1));
        const std::vector<uint32_t> expected = scaled_then_masked(picture, layout);
        int bad = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                bad += out[static_cast<size_t>(y) * pitch + x] != expected[static_cast<size_t>(y) * w + x];
            for (int x = w; x < pitch; ++x)
                bad += out[static_cast<size_t>(y) * pitch + x] != 0xFF00FF00u;
        }
        EXPECT_EQ(bad, 0);
        // Without the mask again: the whole plain picture comes back.
        scaler.set_mask(nullptr);
        scaler.scale(picture, out.data(), pitch);
        SharpScaler plain;
        plain.configure(layout);
        std::vector<uint32_t> plain_out(static_cast<size_t>(w) * h);
        plain.scale(picture, plain_out.data(), w);
        for (int y = 0; y < h; ++y)
            ASSERT_TRUE(std::equal(plain_out.begin() + y * w, plain_out.begin() + (y + 1) * w,
                                   out.begin() + static_cast<ptrdiff_t>(y) * pitch))
                << "row " << y;
    }
}

TEST(CrtLook, WeightsAverageOneWithDarkGapsAndSaturateAtWhite)
{
    for (const int scale : {3, 4, 5}) {
        SCOPED_TRACE(scale);
        const int w = 320 * scale, h = 240 * scale;
        CrtMask mask;
        mask.configure(w, h);
        // Rows average 1 and each VGA row has a dark gap and a bright
        // middle (at 3x only 3.6 rows to a VGA row: a milder gap).
        double sum = 0;
        for (int y = 0; y < h; ++y)
            sum += mask.row_factor(y);
        EXPECT_NEAR(sum / h, 128, 1);
        unsigned darkest = 1000, brightest = 0;
        for (int y = 0; y < h * 5 / 200; ++y) {  // the first 5 VGA rows
            darkest = std::min(darkest, mask.row_factor(y));
            brightest = std::max(brightest, mask.row_factor(y));
        }
        EXPECT_LT(darkest * 10, brightest * (scale >= 4 ? 5 : 7));
        // The grille: each column favours its own channel, the three
        // averaging 1.
        for (int x = 0; x < 3; ++x) {
            EXPECT_GT(mask.column_factor(x, x), mask.column_factor(x, (x + 1) % 3));
            EXPECT_NEAR((mask.column_factor(x, 0) + mask.column_factor(x, 1) + mask.column_factor(x, 2)) / 3.0,
                        128, 1);
        }
        // Mid grey keeps its mean, darker in the gaps than in the middles;
        // black, white and an opaque alpha stay as they are (nothing
        // wraps in 16 bits, nothing clips).
        std::vector<uint32_t> grey(static_cast<size_t>(w) * h, 0xFF808080u);
        mask.apply(grey.data(), w);
        EXPECT_NEAR(mean_channel(grey), 0x80 / 255.0, 0.005);
        unsigned dark = 255, light = 0;
        for (int y = 0; y < h * 5 / 200; ++y) {
            const unsigned red = (grey[static_cast<size_t>(y) * w] >> 16) & 0xFF;
            dark = std::min(dark, red);
            light = std::max(light, red);
        }
        EXPECT_LT(dark * 10, light * (scale >= 4 ? 7 : 9));
        for (const uint32_t colour : {0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u}) {
            std::vector<uint32_t> flat(static_cast<size_t>(w) * h, colour);
            mask.apply(flat.data(), w);
            EXPECT_EQ(std::count(flat.begin(), flat.end(), colour), static_cast<ptrdiff_t>(flat.size()));
        }
    }
}

TEST(CrtLook, TheCurveFollowsItsFormulaForEveryChannelAndFactor)
{
    // v + (f - 1) * v * (255 - v) / 255 to within rounding: nothing wraps
    // past 0 or 255 for any factor the mask uses.
    int bad = 0;
    for (int d = CrtMask::DELTA_LEAST; d <= CrtMask::DELTA_MOST; ++d)
        for (int v = 0; v < 256; ++v) {
            const double want = v + d / 128.0 * v * (255 - v) / 255.0;
            bad += std::abs(CrtMask::curve(static_cast<uint8_t>(v), d) - want) > 1.0;
        }
    EXPECT_EQ(bad, 0);
    for (const int size : {600, 864, 1080, 2160}) {
        CrtMask mask;
        mask.configure(size * 4 / 3, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int d = static_cast<int>((mask.column_factor(x, c) * mask.row_factor(y)) >> 7) - 128;
                    ASSERT_GE(d, CrtMask::DELTA_LEAST) << size << " row " << y;
                    ASSERT_LE(d, CrtMask::DELTA_MOST) << size << " row " << y;
                }
    }
}

TEST(CrtLook, TheRenderersMultiplyTextureGivesTheSameFactors)
{
    CrtMask mask;
    mask.configure(1280, 960);
    const std::vector<uint32_t> texture = mask.multiply_texture();
    ASSERT_EQ(texture.size(), size_t{1280} * 960);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 6; ++x) {
            // A multiply blend: destination times colour + 1 - alpha.
            const uint32_t t = texture[static_cast<size_t>(y) * 1280 + x];
            const double alpha = (t >> 24) / 255.0;
            for (int c = 0; c < 3; ++c) {
                const double colour = ((t >> (16 - 8 * c)) & 0xFF) / 255.0;
                const double want = mask.column_factor(x, c) * mask.row_factor(y) / (128.0 * 128.0);
                EXPECT_NEAR(colour + 1 - alpha, want, 0.01) << x << "," << y << " channel " << c;
            }
        }
}
