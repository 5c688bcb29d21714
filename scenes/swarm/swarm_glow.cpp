// The swarm's rendering: one 16 x 16 glow per particle added with
// saturation into glow_layer, and a pass that merges the layer into the
// picture while every older pixel steps one band down the trail ladder.
#include <cmath>

#include "demo/real.h"
#include "demo/video.h"
#include "scenes/swarm/swarm_ops.h"

Bitmap* glow_layer = nullptr;

namespace {

constexpr uint8_t GLOW_MAX = 31;
constexpr uint8_t VISIBLE_MIN = 16;   // layer values below this never reach the screen
constexpr int32_t BAND = 32;          // one band of the palette per merge
constexpr int32_t TRAIL_END = 224;    // black, where every trail ends
// A sprite row of 16 bytes lies inside the 64000-byte layer from offset 1
// to 63984; a row starting at 0 is left out as well.
constexpr int32_t ROW_START_MIN = 1;
constexpr int32_t ROW_START_MAX = SCREEN_BYTES - SWARM_GLOW_SIZE;
constexpr int32_t RUN = 16;

// Offsets as the 32-bit machine computes them: wrapping, never undefined.
int32_t wrap_offset(int32_t x, int32_t y, int32_t row)
{
    const uint32_t ux = static_cast<uint32_t>(x) - 8u;
    const uint32_t uy = static_cast<uint32_t>(y) - 8u + static_cast<uint32_t>(row);
    return static_cast<int32_t>(uy * static_cast<uint32_t>(SCREEN_WIDTH) + ux);
}

}  // namespace

void swarm_build_glow_sprite(uint8_t* sprite)
{
    const float a = real_store(std::exp2(8.2));
    for (int32_t j = 0; j < SWARM_GLOW_SIZE; ++j) {
        for (int32_t k = 0; k < SWARM_GLOW_SIZE; ++k) {
            const int32_t n = (7 - k) * (7 - k) + (7 - j) * (7 - j);
            float d = real_store(std::sqrt(static_cast<double>(n)));
            if (d == 0)
                d = 1;
            const int32_t q = real_to_int(real_ext(a) / (real_ext(d) * d));
            sprite[j * SWARM_GLOW_SIZE + k] = static_cast<uint8_t>(q > GLOW_MAX ? GLOW_MAX : q);
        }
    }
}

void swarm_build_tables(uint8_t* clamp, uint8_t* fade)
{
    for (int32_t v = 0; v < SWARM_CLAMP_BYTES; ++v)
        clamp[v] = static_cast<uint8_t>(v <= GLOW_MAX ? v : GLOW_MAX);
    for (int32_t v = 0; v < SWARM_FADE_BYTES; ++v)
        fade[v] = static_cast<uint8_t>(v + BAND <= TRAIL_END - 1 ? v + BAND : TRAIL_END);
}

void swarm_draw_glows(const uint8_t* sprite, const int32_t* screen_x, const int32_t* screen_y,
                      const uint8_t* clamp, int32_t count)
{
    uint8_t* layer = glow_layer->pixels;
    for (int32_t p = 0; p < count; ++p) {
        for (int32_t r = 0; r < SWARM_GLOW_SIZE; ++r) {
            // Only the linear offset is tested: a glow crossing the left or
            // right edge continues on the neighbouring row.
            const int32_t start = wrap_offset(screen_x[p], screen_y[p], r);
            if (start < ROW_START_MIN || start > ROW_START_MAX)
                continue;
            uint8_t* row = layer + start;
            const uint8_t* source = sprite + r * SWARM_GLOW_SIZE;
            for (int32_t c = 0; c < SWARM_GLOW_SIZE; ++c)
                row[c] = clamp[source[c] + row[c]];
        }
    }
}

void swarm_decay_and_merge(const uint8_t* fade)
{
    uint8_t* screen = screen_buffer->pixels;
    const uint8_t* layer = glow_layer->pixels;
    for (int32_t run = 0; run < SCREEN_BYTES; run += RUN) {
        for (int32_t i = run; i < run + RUN; ++i)
            screen[i] = fade[screen[i]];
        for (int32_t i = run; i < run + RUN; ++i)
            if (layer[i] >= VISIBLE_MIN)
                screen[i] = layer[i];
    }
}
