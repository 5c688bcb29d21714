// The glow drawer against a pixel-by-pixel model of it, for every sprite
// size, at every kind of clipping, over pixels of any value: with the
// standard tables (cached rows, 16-byte sums), with tables that need the
// general path, and after a table changes in place between calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/real.h"
#include "core/video.h"
#include "scenes/cloud/cloud_ops.h"

namespace {

// One glow as a plain loop over the screen: pixel = saturation[min(pixel +
// glow, 63)], the sprite sampled at 64 k / size, centred on (sx, sy).
void model_glow(std::vector<uint8_t>& screen, const std::vector<uint8_t>& glow,
                const std::vector<uint8_t>& saturation, int32_t sx, int32_t sy, float z)
{
    if (!(z > CLOUD_NEAR_LIMIT))
        return;
    const auto size = static_cast<int32_t>(real_ext(256.0L) / (real_ext(z) * 0.25L));
    const real_ext step = real_ext(64.0L) / size;
    for (int32_t m = 0; m < size; ++m) {
        for (int32_t k = 0; k < size; ++k) {
            const int64_t x = int64_t{sx} - size / 2 + k;
            const int64_t y = int64_t{sy} - size / 2 + m;
            if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT)
                continue;
            const auto r = static_cast<int32_t>(step * m);
            const auto c = static_cast<int32_t>(step * k);
            uint8_t& p = screen[static_cast<size_t>(y * SCREEN_WIDTH + x)];
            p = saturation[static_cast<size_t>(std::min(p + glow[static_cast<size_t>(r * 64 + c)], 63))];
        }
    }
}

class CloudGlowPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = screen_buffer;
        screen_buffer = bitmap_create_screen();
        cloud_build_glow_table(glow.data());
        cloud_build_saturation_table(saturation.data());
    }
    void TearDown() override
    {
        bitmap_destroy(screen_buffer);
        screen_buffer = saved_;
    }

    // A screen of arbitrary bytes (a previous scene's picture may hold any).
    void fill_noise(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (int i = 0; i < SCREEN_BYTES; ++i)
            screen_buffer->pixels[i] = static_cast<uint8_t>(rng());
    }

    // Draws the points with cloud_draw_glows and with the model from the
    // same starting screen; true when both screens agree.
    ::testing::AssertionResult draws_like_model(const std::vector<int32_t>& x,
                                                const std::vector<int32_t>& y,
                                                const std::vector<float>& z)
    {
        std::vector<uint8_t> expected(screen_buffer->pixels, screen_buffer->pixels + SCREEN_BYTES);
        for (size_t i = 0; i < x.size(); ++i)
            model_glow(expected, glow, saturation, x[i], y[i], z[i]);
        cloud_draw_glows(glow.data(), saturation.data(), x.data(), y.data(), z.data(),
                         static_cast<uint32_t>(x.size()));
        for (int i = 0; i < SCREEN_BYTES; ++i)
            if (screen_buffer->pixels[i] != expected[static_cast<size_t>(i)])
                return ::testing::AssertionFailure()
                       << "pixel (" << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH << ") is "
                       << int{screen_buffer->pixels[i]} << ", expected "
                       << int{expected[static_cast<size_t>(i)]};
        return ::testing::AssertionSuccess();
    }

    // Every sprite size 1..255 (depth 1024 / (size + 0.5)), each at a spot
    // chosen to be whole, cut at an edge or corner, or barely on screen.
    void every_size_everywhere(std::vector<int32_t>& x, std::vector<int32_t>& y,
                               std::vector<float>& z)
    {
        const int32_t spots[][2] = {{160, 100}, {0, 100}, {319, 100}, {160, 0}, {160, 199},
                                    {-60, -40}, {350, 220}, {3, 197},  {317, 2},  {161, 99}};
        int n = 0;
        for (int32_t size = 1; size <= 255; ++size) {
            for (const auto& spot : spots) {
                x.push_back(spot[0] + (n * 7) % 13 - 6);
                y.push_back(spot[1] + (n * 5) % 11 - 5);
                z.push_back(1024.0f / (static_cast<float>(size) + 0.5f));
                ++n;
            }
        }
    }

    std::vector<uint8_t> glow = std::vector<uint8_t>(CLOUD_GLOW_TABLE_BYTES);
    std::vector<uint8_t> saturation = std::vector<uint8_t>(CLOUD_SATURATION_ENTRIES);

private:
    Bitmap* saved_ = nullptr;
};

TEST_F(CloudGlowPaths, EverySizeAndClippingMatchesTheModel)
{
    std::vector<int32_t> x, y;
    std::vector<float> z;
    every_size_everywhere(x, y, z);
    // One sprite at a time over fresh noise, then all of them piled up.
    for (size_t i = 0; i < x.size(); ++i) {
        fill_noise(static_cast<uint32_t>(i));
        ASSERT_TRUE(draws_like_model({x[i]}, {y[i]}, {z[i]})) << "size " << 1 + i / 10;
    }
    fill_noise(7);
    EXPECT_TRUE(draws_like_model(x, y, z));
}

TEST_F(CloudGlowPaths, OtherTablesTakeTheExactGeneralPath)
{
    std::vector<int32_t> x, y;
    std::vector<float> z;
    every_size_everywhere(x, y, z);

    // A saturation table that is not min(i, 31).
    for (int i = 0; i < CLOUD_SATURATION_ENTRIES; ++i)
        saturation[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 37 + 5) % 64);
    fill_noise(1);
    EXPECT_TRUE(draws_like_model(x, y, z));

    // The standard saturation with glows large enough to wrap a byte sum.
    cloud_build_saturation_table(saturation.data());
    for (int i = 0; i < CLOUD_GLOW_TABLE_BYTES; ++i)
        glow[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 7 == 0 ? 250 : i % 32);
    fill_noise(2);
    EXPECT_TRUE(draws_like_model(x, y, z));
}

TEST_F(CloudGlowPaths, ATableChangedInPlaceIsFollowed)
{
    const std::vector<int32_t> x = {160, 40, 300};
    const std::vector<int32_t> y = {100, 30, 180};
    const std::vector<float> z = {12.0f, 30.0f, 5.0f};
    fill_noise(3);
    ASSERT_TRUE(draws_like_model(x, y, z));

    // Same buffer, new contents: the next call uses the new glows.
    for (int i = 0; i < CLOUD_GLOW_TABLE_BYTES; ++i)
        glow[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 13) % 20);
    fill_noise(4);
    ASSERT_TRUE(draws_like_model(x, y, z));

    cloud_build_glow_table(glow.data());
    fill_noise(5);
    EXPECT_TRUE(draws_like_model(x, y, z));
}

}  // namespace
