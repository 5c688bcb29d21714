// The glow and merge passes give byte for byte what their tables say, for
// the standard tables over any layer and screen contents and for tables of
// the caller's own. The reference here is the plain table lookup.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "core/video.h"
#include "scenes/swarm/swarm_ops.h"

namespace {

// Each call moves the caller's generator on, so the order of calls decides the contents. The
// distribution is over int because the standard does not allow it over uint8_t.
std::vector<uint8_t> random_bytes(std::minstd_rand& rng, size_t n, int max)
{
    std::uniform_int_distribution<int> byte(0, max);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(byte(rng));
    return out;
}

// Each row's linear offset is tested alone, as the scene's pass does.
void reference_glows(uint8_t* layer, const uint8_t* sprite, const std::vector<int32_t>& xs,
                     const std::vector<int32_t>& ys, const uint8_t* clamp)
{
    for (size_t p = 0; p < xs.size(); ++p)
        for (uint32_t r = 0; r < 16; ++r) {
            // Unsigned arithmetic wraps without overflow, and the cast brings back a signed
            // offset. Position (9, 8) starts row 0 at offset 1, (8, 8) at 0, and one above the
            // picture gives a negative start.
            const uint32_t start = (static_cast<uint32_t>(ys[p]) - 8u + r) * 320u +
                                   (static_cast<uint32_t>(xs[p]) - 8u);
            const int32_t s = static_cast<int32_t>(start);
            // Offset 0 is refused although it lies inside the layer. The upper limit is the last
            // start whose 16 bytes still fit, 63984 for 64000 bytes.
            if (s < 1 || s > SCREEN_BYTES - 16)
                continue;
            // Later glows add to bytes already clamped, so particles must be drawn in order when
            // the table is not the standard one.
            for (int c = 0; c < 16; ++c)
                layer[s + c] = clamp[sprite[r * 16 + c] + layer[s + c]];
        }
}

void reference_merge(uint8_t* screen, const uint8_t* layer, const uint8_t* fade)
{
    // Layer value 16 replaces the screen byte, while 15 leaves the old screen byte to go through
    // the fade table.
    for (int32_t i = 0; i < SCREEN_BYTES; ++i)
        screen[i] = layer[i] >= 16 ? layer[i] : fade[screen[i]];
}

class SwarmBlend : public testing::Test {
protected:
    void SetUp() override
    {
        // The passes under test work on these two globals, so the previous bitmaps are set aside
        // here and put back in TearDown.
        saved_layer_ = glow_layer;
        saved_screen_ = screen_buffer;
        glow_layer = bitmap_create(SCREEN_WIDTH, SCREEN_HEIGHT);
        screen_buffer = bitmap_create(SCREEN_WIDTH, SCREEN_HEIGHT);
        ASSERT_NE(glow_layer, nullptr);
        ASSERT_NE(screen_buffer, nullptr);
        clamp.resize(SWARM_CLAMP_BYTES);
        swarm_build_tables(clamp.data(), fade.data());
        // Positions across the edges and past them, and a pile at one spot.
        std::uniform_int_distribution<int32_t> x(-24, 344), y(-24, 224);
        for (int i = 0; i < 600; ++i) {
            xs.push_back(x(rng));
            ys.push_back(y(rng));
        }
        // At (8, 8) row 0 starts at offset 0 and is skipped; rows 1 to 15 pile up twenty times,
        // sending sums through the clamp again and again.
        for (int i = 0; i < 20; ++i) {
            xs.push_back(8);
            ys.push_back(8);
        }
    }
    void TearDown() override
    {
        bitmap_destroy(glow_layer);
        bitmap_destroy(screen_buffer);
        glow_layer = saved_layer_;
        screen_buffer = saved_screen_;
    }

    // Draws and merges from random contents, and compares with the reference.
    void check(const std::vector<uint8_t>& sprite, int layer_max, const char* what)
    {
        const std::vector<uint8_t> layer = random_bytes(rng, SCREEN_BYTES, layer_max);
        const std::vector<uint8_t> screen = random_bytes(rng, SCREEN_BYTES, 255);
        std::copy(layer.begin(), layer.end(), glow_layer->pixels);
        std::copy(screen.begin(), screen.end(), screen_buffer->pixels);

        std::vector<uint8_t> want_layer = layer;
        std::vector<uint8_t> want_screen = screen;
        reference_glows(want_layer.data(), sprite.data(), xs, ys, clamp.data());
        // The merge reads the finished reference layer, so the glows must come first, as in the
        // calls below.
        reference_merge(want_screen.data(), want_layer.data(), fade.data());

        swarm_draw_glows(sprite.data(), xs.data(), ys.data(), clamp.data(),
                         static_cast<int32_t>(xs.size()));
        swarm_decay_and_merge(fade.data());
        for (int32_t i = 0; i < SCREEN_BYTES; ++i) {
            ASSERT_EQ(glow_layer->pixels[i], want_layer[i]) << what << ": layer byte " << i;
            ASSERT_EQ(screen_buffer->pixels[i], want_screen[i]) << what << ": screen byte " << i;
        }
    }

    // The fixed seed repeats the same positions and contents on every run. SetUp draws the
    // positions first, and check() goes on from there.
    std::minstd_rand rng{12345};
    std::vector<uint8_t> clamp;
    std::array<uint8_t, SWARM_FADE_BYTES> fade{};
    std::vector<int32_t> xs, ys;

private:
    Bitmap* saved_layer_ = nullptr;
    Bitmap* saved_screen_ = nullptr;
};

}  // namespace

TEST_F(SwarmBlend, StandardTablesOverAnyContents)
{
    std::vector<uint8_t> sprite(SWARM_GLOW_BYTES);
    swarm_build_glow_sprite(sprite.data());
    // 31 is the ceiling of the standard clamp table, so this is the range a layer drawn with it
    // can hold; the next call goes beyond that.
    check(sprite, 31, "scene sprite, layer up to 31");
    check(sprite, 255, "scene sprite, any layer");
    check(random_bytes(rng, SWARM_GLOW_BYTES, 255), 255, "any sprite, any layer");
    // Entries no sum of two bytes reaches do not matter.
    clamp[511] = 7;
    // Two bytes add up to at most 255 + 255 = 510, so neither changed entry can be looked up.
    clamp[SWARM_CLAMP_BYTES - 1] = 200;
    check(sprite, 255, "clamp table differing only past 510");
}

TEST_F(SwarmBlend, TablesOfTheCallersOwn)
{
    std::vector<uint8_t> sprite(SWARM_GLOW_BYTES);
    swarm_build_glow_sprite(sprite.data());
    const std::vector<uint8_t> standard_clamp = clamp;
    const std::array<uint8_t, SWARM_FADE_BYTES> standard_fade = fade;

    // A lower ceiling of 20 and a falling fade (0 gives 255, 255 gives 0) differ from the standard
    // tables nearly everywhere, so built-in saturation at 31 or a fixed fade step would show.
    for (int v = 0; v < SWARM_CLAMP_BYTES; ++v)
        clamp[v] = static_cast<uint8_t>(v < 20 ? v : 20);
    for (int v = 0; v < SWARM_FADE_BYTES; ++v)
        fade[v] = static_cast<uint8_t>(255 - v);
    check(sprite, 255, "own clamp and fade");

    clamp = standard_clamp;  // one entry changed in each
    // The standard entry is 31. Sprite and layer bytes up to 31 add up to at most 62, so a sum of
    // 40 is within reach and the single change can show.
    clamp[40] = 40;
    fade[0] = 0;
    // Entries from 1 on go back to the standard values, because the first half of the test
    // replaced the whole table.
    std::copy(standard_fade.begin() + 1, standard_fade.end(), fade.begin() + 1);
    check(sprite, 31, "one entry changed");
}
