// The swarm's rendering: the glow sprite, the blend tables, drawing glows
// into the layer (row bounds, wrap, saturation) and the decay-and-merge pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "core/video.h"
#include "scenes/swarm/swarm_ops.h"

namespace {

// A glow layer and a screen buffer of exactly 64000 bytes each (so the
// sanitizer build sees any stray write), with the sprite and tables built.
class SwarmGlow : public testing::Test {
protected:
    void SetUp() override
    {
        saved_layer_ = glow_layer;
        saved_screen_ = screen_buffer;
        glow_layer = bitmap_create(SCREEN_WIDTH, SCREEN_HEIGHT);
        screen_buffer = bitmap_create(SCREEN_WIDTH, SCREEN_HEIGHT);
        ASSERT_NE(glow_layer, nullptr);
        ASSERT_NE(screen_buffer, nullptr);
        swarm_build_glow_sprite(sprite.data());
        clamp.resize(SWARM_CLAMP_BYTES);
        swarm_build_tables(clamp.data(), fade.data());
    }
    void TearDown() override
    {
        bitmap_destroy(glow_layer);
        bitmap_destroy(screen_buffer);
        glow_layer = saved_layer_;
        screen_buffer = saved_screen_;
    }

    void draw(std::vector<int32_t> xs, std::vector<int32_t> ys)
    {
        swarm_draw_glows(sprite.data(), xs.data(), ys.data(), clamp.data(),
                         static_cast<int32_t>(xs.size()));
    }
    uint8_t layer_at(int x, int y) const { return glow_layer->pixels[y * SCREEN_WIDTH + x]; }
    uint8_t screen_at(int x, int y) const { return screen_buffer->pixels[y * SCREEN_WIDTH + x]; }
    int layer_sum() const
    {
        return std::accumulate(glow_layer->pixels, glow_layer->pixels + SCREEN_BYTES, 0);
    }
    // Offsets of the layer bytes that are not 0.
    std::vector<int32_t> touched() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < SCREEN_BYTES; ++i)
            if (glow_layer->pixels[i] != 0)
                out.push_back(i);
        return out;
    }

    std::array<uint8_t, SWARM_GLOW_BYTES> sprite{};
    std::vector<uint8_t> clamp;
    std::array<uint8_t, SWARM_FADE_BYTES> fade{};

private:
    Bitmap* saved_layer_ = nullptr;
    Bitmap* saved_screen_ = nullptr;
};

int row_sum(const std::array<uint8_t, SWARM_GLOW_BYTES>& sprite, int row)
{
    return std::accumulate(sprite.begin() + row * 16, sprite.begin() + row * 16 + 16, 0);
}

}  // namespace

TEST_F(SwarmGlow, SpriteRowsAndCounts)
{
    const std::pair<int, std::array<uint8_t, 16>> rows[] = {
        {0, {3, 3, 3, 4, 5, 5, 5, 6, 5, 5, 5, 4, 3, 3, 3, 2}},
        {3, {4, 5, 7, 9, 11, 14, 17, 18, 17, 14, 11, 9, 7, 5, 4, 3}},
        {4, {5, 6, 8, 11, 16, 22, 29, 31, 29, 22, 16, 11, 8, 6, 5, 4}},
        {7, {6, 8, 11, 18, 31, 31, 31, 31, 31, 31, 31, 18, 11, 8, 6, 4}},
        {15, {2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4, 3, 3, 2, 2, 2}},
    };
    for (const auto& [row, values] : rows)
        for (int c = 0; c < 16; ++c)
            EXPECT_EQ(sprite[row * 16 + c], values[c]) << "row " << row << " column " << c;

    EXPECT_EQ(std::count(sprite.begin(), sprite.end(), 31), 29);
    EXPECT_EQ(std::count_if(sprite.begin(), sprite.end(), [](uint8_t v) { return v >= 16; }), 61);
    EXPECT_EQ(std::accumulate(sprite.begin(), sprite.end(), 0), 2781);
    EXPECT_EQ(*std::min_element(sprite.begin(), sprite.end()), 2);
    for (int row = 8; row <= 14; ++row)
        for (int c = 0; c < 16; ++c)
            EXPECT_EQ(sprite[row * 16 + c], sprite[(14 - row) * 16 + c]) << "row " << row;
}

TEST_F(SwarmGlow, ClampAndFadeTables)
{
    for (int v = 0; v < SWARM_CLAMP_BYTES; ++v)
        ASSERT_EQ(clamp[v], v < 32 ? v : 31) << v;
    const std::pair<int, int> fades[] = {{0, 32}, {16, 48}, {191, 223}, {192, 224},
                                         {223, 224}, {224, 224}, {255, 224}};
    for (const auto& [in, out] : fades)
        EXPECT_EQ(fade[in], out) << in;
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(fade[v], v + 32 <= 223 ? v + 32 : 224) << v;
}

TEST_F(SwarmGlow, LoneAndDoubleGlowSaturate)
{
    draw({160}, {100});
    EXPECT_EQ(layer_at(159, 99), 31);   // sprite entry (7, 7)
    EXPECT_EQ(layer_at(152, 92), 3);    // entry (0, 0)
    EXPECT_EQ(layer_at(167, 107), 2);   // entry (15, 15)
    EXPECT_EQ(layer_at(151, 92), 0);
    EXPECT_EQ(layer_at(168, 107), 0);
    EXPECT_EQ(layer_sum(), 2781);

    swarm_decay_and_merge(fade.data());
    EXPECT_EQ(screen_at(159, 99), 31);
    EXPECT_EQ(screen_at(152, 92), 32) << "a faint rim value is left to the fade";

    draw({160}, {100});  // the layer now holds two glows at one place
    EXPECT_EQ(layer_at(152, 92), 6);
    EXPECT_EQ(layer_at(159, 99), 31);
    EXPECT_EQ(layer_at(156, 99), 31) << "18 + 18 saturates";
}

TEST_F(SwarmGlow, RowsAreDrawnOnlyWhollyInsideTheLayer)
{
    struct Case {
        int32_t x, y;
        std::vector<int32_t> rows;  // the sprite rows drawn
        int32_t first_start;        // layer offset of the first drawn row
    };
    const auto range = [](int from, int to) {
        std::vector<int32_t> r;
        for (int i = from; i <= to; ++i)
            r.push_back(i);
        return r;
    };
    const Case cases[] = {
        {9, 8, range(0, 15), 1},         // row 0 starts at offset 1: drawn
        {8, 8, range(1, 15), 320},       // row 0 would start at offset 0: skipped
        {312, 207, {0}, 63984},          // the last start that fits; rows 1.. fall outside
        {313, 207, {}, 0},               // starts at 63985: nothing
        {100, 3, range(5, 15), 92},      // rows 0..4 start at negative offsets
        {8, 3, range(6, 15), 320},       // row 5 would start at 0
        {160, -10, {}, 0},
        {160, 215, {}, 0},
    };
    for (const Case& c : cases) {
        bitmap_clear(glow_layer, 0);
        draw({c.x}, {c.y});
        int expected = 0;
        for (int32_t r : c.rows)
            expected += row_sum(sprite, r);
        EXPECT_EQ(layer_sum(), expected) << "particle at " << c.x << ", " << c.y;
        const std::vector<int32_t> t = touched();
        if (!c.rows.empty() && !t.empty()) {
            EXPECT_EQ(t.front(), c.first_start) << "particle at " << c.x << ", " << c.y;
            EXPECT_EQ(glow_layer->pixels[c.first_start], sprite[c.rows.front() * 16]);
        }
    }
}

TEST_F(SwarmGlow, GlowsCrossingTheSideEdgesWrapOntoTheNeighbouringRow)
{
    draw({3}, {100});
    // Columns 0..4 of each row land at x 315..319 of the row above.
    for (int r = 0; r < 16; ++r) {
        const int y = 92 + r;
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(layer_at(315 + c, y - 1), sprite[r * 16 + c]) << "row " << r;
        for (int c = 5; c < 16; ++c)
            EXPECT_EQ(layer_at(c - 5, y), sprite[r * 16 + c]) << "row " << r;
    }
    EXPECT_EQ(layer_sum(), 2781);

    bitmap_clear(glow_layer, 0);
    draw({316}, {100});  // columns 12..15 continue at x 0..3 of the row below
    EXPECT_EQ(layer_at(0, 93), sprite[0 * 16 + 12]);
    EXPECT_EQ(layer_at(3, 93), sprite[0 * 16 + 15]);
    EXPECT_EQ(layer_at(319, 92), sprite[0 * 16 + 11]);
}

TEST_F(SwarmGlow, FarAwayPositionsStayInsideTheLayer)
{
    // Positions such as a burst or a glide with an infinite speed leave
    // behind: nothing may be written outside the 64000 bytes. The layer's
    // pixels are moved between two guard blocks of a whole layer each, which
    // every build checks (the sanitizer build checks any address too).
    constexpr size_t GUARD = SCREEN_BYTES;
    constexpr uint8_t GUARD_BYTE = 0xa5;
    std::vector<uint8_t> guarded(GUARD + SCREEN_BYTES + GUARD, GUARD_BYTE);
    std::fill_n(guarded.begin() + GUARD, SCREEN_BYTES, 0);
    uint8_t* const own_pixels = glow_layer->pixels;
    glow_layer->pixels = guarded.data() + GUARD;

    const int32_t far[] = {INT32_MIN, INT32_MIN + 7, -2000000000, -70000, 70000, 2000000000,
                           INT32_MAX - 7, INT32_MAX};
    for (int32_t x : far)
        for (int32_t y : far)
            draw({x, 160, x}, {y, y, 100});
    const bool drew_inside = layer_sum() > 0;
    glow_layer->pixels = own_pixels;

    EXPECT_TRUE(drew_inside) << "the on-screen glow at (160, 100) was drawn";
    for (size_t i = 0; i < GUARD; ++i) {
        ASSERT_EQ(guarded[i], GUARD_BYTE) << "written " << GUARD - i << " bytes before the layer";
        ASSERT_EQ(guarded[GUARD + SCREEN_BYTES + i], GUARD_BYTE)
            << "written " << i << " bytes after the layer";
    }
}

TEST_F(SwarmGlow, MergeShowsVisibleGlowsAndFadesTheRest)
{
    bitmap_clear(screen_buffer, 0);
    glow_layer->pixels[0] = 15;
    glow_layer->pixels[1] = 16;
    glow_layer->pixels[63999] = 31;
    screen_buffer->pixels[2] = 200;
    screen_buffer->pixels[3] = 224;
    swarm_decay_and_merge(fade.data());
    EXPECT_EQ(screen_buffer->pixels[0], 32);
    EXPECT_EQ(screen_buffer->pixels[1], 16);
    EXPECT_EQ(screen_buffer->pixels[2], 224);
    EXPECT_EQ(screen_buffer->pixels[3], 224);
    EXPECT_EQ(screen_buffer->pixels[4], 32);
    EXPECT_EQ(screen_buffer->pixels[63999], 31);
    EXPECT_EQ(glow_layer->pixels[0], 15) << "the layer is left as it was";

    // A drawn pixel walks down the seven bands and then stays black.
    bitmap_clear(glow_layer, 0);
    const uint8_t ladder[] = {63, 95, 127, 159, 191, 223, 224, 224};
    screen_buffer->pixels[1] = 31;
    for (uint8_t expected : ladder) {
        swarm_decay_and_merge(fade.data());
        EXPECT_EQ(screen_buffer->pixels[1], expected);
    }
}
