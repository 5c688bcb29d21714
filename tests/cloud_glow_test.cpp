// The cloud's glow and saturation tables, the perspective projection and the
// depth-sized sprites it adds into screen_buffer: sizes, sampling, clipping
// at every edge and saturation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/video.h"
#include "scenes/cloud/cloud_ops.h"

namespace {

// A fresh screen_buffer and both tables on the heap at their exact sizes, so
// the address sanitizer sees any access past them.
class CloudGlow : public ::testing::Test {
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

    // One point, already projected, at the given depth.
    void draw_at(int32_t sx, int32_t sy, float z)
    {
        const int32_t x[] = {sx};
        const int32_t y[] = {sy};
        const float depth[] = {z};
        cloud_draw_glows(glow.data(), saturation.data(), x, y, depth, 1);
    }
    uint8_t pixel(int x, int y) const { return screen_buffer->pixels[y * SCREEN_WIDTH + x]; }
    uint8_t table(int r, int c) const { return glow[r * CLOUD_GLOW_SIDE + c]; }

    // With every pixel at 200, any sum exceeds the table and saturates to 31,
    // so the pixels at 31 afterwards are exactly the ones the sprite touched.
    struct Touched {
        int count = 0;
        int left = SCREEN_WIDTH, right = -1, top = SCREEN_HEIGHT, bottom = -1;
        int others = 0;  // pixels neither untouched nor saturated
    };
    Touched touched_by(int32_t sx, int32_t sy, float z)
    {
        bitmap_clear(screen_buffer, 200);
        draw_at(sx, sy, z);
        Touched t;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const uint8_t p = pixel(x, y);
                if (p == 31) {
                    ++t.count;
                    t.left = std::min(t.left, x);
                    t.right = std::max(t.right, x);
                    t.top = std::min(t.top, y);
                    t.bottom = std::max(t.bottom, y);
                } else if (p != 200) {
                    ++t.others;
                }
            }
        return t;
    }

    std::vector<uint8_t> glow = std::vector<uint8_t>(CLOUD_GLOW_TABLE_BYTES);
    std::vector<uint8_t> saturation = std::vector<uint8_t>(CLOUD_SATURATION_ENTRIES);

private:
    Bitmap* saved_ = nullptr;
};

}  // namespace

TEST_F(CloudGlow, GlowTableHasItsCheckValuesAndCounts)
{
    int peak = 0;
    int zero = 0;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            ASSERT_EQ(table(r, c), table(c, r)) << r << "," << c;
            // The same table through the float square root of the distance.
            const int d2 = std::max(1, (31 - r) * (31 - r) + (31 - c) * (31 - c));
            const float d = std::sqrt(static_cast<float>(d2));
            const int via_root = std::min(31, static_cast<int>(1024.0f / (d * d)));
            ASSERT_EQ(table(r, c), via_root) << r << "," << c;
            peak += table(r, c) == 31;
            zero += table(r, c) == 0;
        }
    EXPECT_EQ(peak, 101);
    EXPECT_EQ(zero, 889);
    const int row31[][2] = {{26, 31}, {25, 28}, {24, 20}, {23, 16}, {22, 12}, {21, 10},
                            {15, 4},  {0, 1},   {63, 1},  {31, 31}};
    for (const auto& [column, value] : row31)
        EXPECT_EQ(table(31, column), value) << "column " << column;
    EXPECT_EQ(table(0, 0), 0);
    EXPECT_EQ(table(63, 63), 0);
}

TEST_F(CloudGlow, SaturationTableIsMinOf31)
{
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(saturation[i], std::min(i, 31)) << i;
}

TEST(CloudProject, PerspectiveAboutTheCentreTruncatesTowardZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y, z;
        int32_t sx, sy;
    };
    const Case cases[] = {
        {0, 0, 50, 160, 100},
        {0, 0, 4.0001f, 160, 100},
        {0, 0, 1e30f, 160, 100},
        {10, -5, 256, 170, 95},
        {1, 2, 8, 192, 164},           // s = 32
        {-160.7f, -100.7f, 256, 0, 0},  // -0.7 truncates up to 0
        {-161.2f, -101.2f, 256, -1, -1},
        {10.9f, 20.9f, 256, 170, 120},
        {0.5f, -0.5f, 128, 161, 99},
        // Depth 4 or less: never drawn, parked on the centre.
        {7, 7, 4.0f, 160, 100},
        {7, 7, 0.0f, 160, 100},
        {7, 7, -0.0f, 160, 100},
        {7, 7, -5.0f, 160, 100},
        {7, 7, -inf, 160, 100},
        {7, 7, std::nanf(""), 160, 100},
    };
    for (const Case& c : cases) {
        int32_t sx = 12345, sy = 12345;
        cloud_project(&c.x, &c.y, &c.z, &sx, &sy, 1);
        EXPECT_EQ(sx, c.sx) << c.x << "," << c.y << " at " << c.z;
        EXPECT_EQ(sy, c.sy) << c.x << "," << c.y << " at " << c.z;
    }
}

TEST(CloudProject, PositionsBeyondAnyIntegerDoNotFault)
{
    const float x[] = {1e30f, -1e30f, std::numeric_limits<float>::infinity()};
    const float y[] = {0, 1e30f, 0};
    const float z[] = {5, 5, 5};
    int32_t sx[3], sy[3];
    cloud_project(x, y, z, sx, sy, 3);
    EXPECT_EQ(sx[0], INT32_MIN);  // no integer value
    EXPECT_EQ(sy[0], 100);
    EXPECT_EQ(sy[1], INT32_MIN);
}

TEST_F(CloudGlow, SpriteSizeFollowsDepth)
{
    struct Case {
        float z;
        int size;  // 0 = nothing touched
    };
    const Case cases[] = {{4.0f, 0},  {3.0f, 0},    {0.0f, 0},    {-7.0f, 0},   {4.0001f, 255},
                          {4.1f, 249}, {8.0f, 128}, {50.0f, 20},  {98.0f, 10},  {512.0f, 2},
                          {1000.0f, 1}, {1024.0f, 1}, {1025.0f, 0}, {2000.0f, 0},
                          {std::numeric_limits<float>::infinity(), 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        const Touched t = touched_by(160, 100, c.z);
        EXPECT_EQ(t.others, 0) << "depth " << c.z;
        if (c.size == 0) {
            EXPECT_EQ(t.count, 0) << "depth " << c.z;
            continue;
        }
        const int left = 160 - c.size / 2;
        const int top = 100 - c.size / 2;
        EXPECT_EQ(t.left, left) << "depth " << c.z;
        EXPECT_EQ(t.right, left + c.size - 1) << "depth " << c.z;
        EXPECT_EQ(t.top, std::max(0, top)) << "depth " << c.z;
        EXPECT_EQ(t.bottom, std::min(199, top + c.size - 1)) << "depth " << c.z;
        EXPECT_EQ(t.count, (t.right - t.left + 1) * (t.bottom - t.top + 1)) << "depth " << c.z;
    }
}

TEST_F(CloudGlow, SpriteSamplesTheTableNearestLower)
{
    // Depth 16: 64 pixels, one table entry each.
    bitmap_clear(screen_buffer, 0);
    draw_at(100, 80, 16.0f);
    for (int m = 0; m < 64; ++m)
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(pixel(100 - 32 + k, 80 - 32 + m), table(m, k)) << m << "," << k;

    // Depth 8: 128 pixels, each entry doubled in both directions.
    bitmap_clear(screen_buffer, 0);
    draw_at(160, 100, 8.0f);
    for (int m = 0; m < 128; ++m)
        for (int k = 0; k < 128; ++k)
            ASSERT_EQ(pixel(96 + k, 36 + m), table(m / 2, k / 2)) << m << "," << k;

    // Depth 1000: one pixel, glow entry (0, 0), which adds nothing.
    bitmap_clear(screen_buffer, 5);
    draw_at(160, 100, 1000.0f);
    EXPECT_EQ(pixel(160, 100), 5);
}

TEST_F(CloudGlow, SpritesClipAtEveryEdgeWithoutWrapping)
{
    struct Case {
        int32_t sx, sy;
        float z;
        int left, right, top, bottom;  // touched rectangle; left > right = none
    };
    const Case cases[] = {
        {0, 100, 50, 0, 9, 90, 109},         // over the left edge
        {319, 100, 50, 309, 319, 90, 109},   // over the right edge
        {160, 0, 50, 150, 169, 0, 9},        // over the top
        {160, 199, 50, 150, 169, 189, 199},  // over the bottom
        {0, 0, 50, 0, 9, 0, 9},
        {319, 199, 50, 309, 319, 189, 199},
        {-9, -9, 50, 0, 0, 0, 0},            // a single corner pixel still on screen
        {329, 209, 50, 319, 319, 199, 199},
        {-10, 100, 50, 1, 0, 0, 0},          // just outside: left + size = 0
        {330, 100, 50, 1, 0, 0, 0},          // left = 320
        {160, -10, 50, 1, 0, 0, 0},
        {160, 210, 50, 1, 0, 0, 0},
        {0, 0, 4.0001f, 0, 127, 0, 127},     // the widest sprite in a corner
        {319, 199, 4.0001f, 192, 319, 72, 199},
        {INT32_MIN, 100, 4.0001f, 1, 0, 0, 0},
        {INT32_MAX, INT32_MAX, 4.0001f, 1, 0, 0, 0},
        {100, INT32_MIN, 50, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Touched t = touched_by(c.sx, c.sy, c.z);
        const std::string where = std::to_string(c.sx) + "," + std::to_string(c.sy);
        EXPECT_EQ(t.others, 0) << where;
        if (c.left > c.right) {
            EXPECT_EQ(t.count, 0) << where;
            continue;
        }
        EXPECT_EQ(t.left, c.left) << where;
        EXPECT_EQ(t.right, c.right) << where;
        EXPECT_EQ(t.top, c.top) << where;
        EXPECT_EQ(t.bottom, c.bottom) << where;
        EXPECT_EQ(t.count, (c.right - c.left + 1) * (c.bottom - c.top + 1)) << where;
    }
}

TEST_F(CloudGlow, OverlappingGlowsAddAndSaturate)
{
    bitmap_clear(screen_buffer, 0);
    draw_at(150, 100, 20.0f);
    const std::vector<uint8_t> one(screen_buffer->pixels, screen_buffer->pixels + SCREEN_BYTES);

    // The same glow twice: every pixel doubles, up to 31.
    draw_at(150, 100, 20.0f);
    for (int i = 0; i < SCREEN_BYTES; ++i)
        ASSERT_EQ(screen_buffer->pixels[i], std::min(31, 2 * one[i])) << i;

    // Two different glows give the same picture in either order.
    const int32_t x[] = {150, 170};
    const int32_t y[] = {100, 95};
    const float z[] = {20.0f, 12.0f};
    const int32_t rx[] = {170, 150};
    const int32_t ry[] = {95, 100};
    const float rz[] = {12.0f, 20.0f};
    bitmap_clear(screen_buffer, 0);
    cloud_draw_glows(glow.data(), saturation.data(), x, y, z, 2);
    const std::vector<uint8_t> forward(screen_buffer->pixels, screen_buffer->pixels + SCREEN_BYTES);
    bitmap_clear(screen_buffer, 0);
    cloud_draw_glows(glow.data(), saturation.data(), rx, ry, rz, 2);
    EXPECT_EQ(std::memcmp(forward.data(), screen_buffer->pixels, SCREEN_BYTES), 0);
    EXPECT_EQ(forward[100 * SCREEN_WIDTH + 150], 31);

    // A full-white picture stays full white.
    bitmap_clear(screen_buffer, 31);
    for (int n = 0; n < 5; ++n)
        cloud_draw_glows(glow.data(), saturation.data(), x, y, z, 2);
    for (int i = 0; i < SCREEN_BYTES; ++i)
        ASSERT_EQ(screen_buffer->pixels[i], 31) << i;
}

TEST_F(CloudGlow, SumsPastTheTableSaturateLikeTheRest)
{
    // Values a previous scene may leave: 32..255 under a glow all become 31,
    // including where the glow adds 0.
    for (int base : {32, 33, 63, 64, 200, 255}) {
        bitmap_clear(screen_buffer, static_cast<uint8_t>(base));
        draw_at(160, 100, 50.0f);
        EXPECT_EQ(pixel(160, 100), 31) << base;  // glow 31 at the centre
        EXPECT_EQ(pixel(150, 90), 31) << base;   // entry (0, 0): glow 0
        EXPECT_EQ(pixel(149, 100), base) << base;
    }
}
