// The swarm's rendering: one 16 x 16 glow per particle added with
// saturation into glow_layer, and a pass that merges the layer into the
// picture while every older pixel steps one band down the trail ladder.
//
// Both passes work on runs of 16 bytes. With the tables swarm_build_tables
// makes, a lookup is a minimum and a sum, done 16 bytes at a time with the
// compiler's vector types; any other table is looked up byte by byte.
#include <cmath>
#include <cstring>

#include "core/real.h"
#include "core/video.h"
#include "gfx/bytes16.h"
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
// From the start of a glow's first row to the start of its last.
constexpr int32_t LAST_ROW_OFFSET = (SWARM_GLOW_SIZE - 1) * SCREEN_WIDTH;
static_assert(SWARM_GLOW_SIZE == RUN && SCREEN_BYTES % RUN == 0);

// A glow byte plus a layer byte is at most 255 + 255: the clamp entries
// above this are never read.
constexpr int32_t CLAMP_USED = 255 + 255 + 1;
static_assert(CLAMP_USED <= SWARM_CLAMP_BYTES);

constexpr uint8_t standard_clamp(int32_t v)
{
    return static_cast<uint8_t>(v <= GLOW_MAX ? v : GLOW_MAX);
}

constexpr uint8_t standard_fade(int32_t v)
{
    return static_cast<uint8_t>(v + BAND <= TRAIL_END - 1 ? v + BAND : TRAIL_END);
}

template <int32_t N, uint8_t (*Entry)(int32_t)>
struct Table {
    uint8_t bytes[N];
    constexpr Table() : bytes()
    {
        for (int32_t v = 0; v < N; ++v)
            bytes[v] = Entry(v);
    }
};

constexpr Table<CLAMP_USED, standard_clamp> STANDARD_CLAMP;
constexpr Table<SWARM_FADE_BYTES, standard_fade> STANDARD_FADE;

// Offsets as the 32-bit machine computes them: wrapping, never undefined.
int32_t wrap_offset(int32_t x, int32_t y, int32_t row)
{
    const uint32_t ux = static_cast<uint32_t>(x) - 8u;
    const uint32_t uy = static_cast<uint32_t>(y) - 8u + static_cast<uint32_t>(row);
    return static_cast<int32_t>(uy * static_cast<uint32_t>(SCREEN_WIDTH) + ux);
}

bool row_inside(int32_t start)
{
    return start >= ROW_START_MIN && start <= ROW_START_MAX;
}

// clamp[s + l] is min(s + l, 31) = min(min(s, 31) + min(l, 31), 31), and
// the inner sum never exceeds 62, so no byte overflows.
void draw_glows_standard(const uint8_t* sprite, const int32_t* screen_x,
                         const int32_t* screen_y, int32_t count)
{
    const Bytes16 top = splat16(GLOW_MAX);
    Bytes16 rows[SWARM_GLOW_SIZE];
    for (int32_t r = 0; r < SWARM_GLOW_SIZE; ++r)
        rows[r] = min16(load16(sprite + r * SWARM_GLOW_SIZE), top);
    uint8_t* layer = glow_layer->pixels;
    for (int32_t p = 0; p < count; ++p) {
        const int32_t first = wrap_offset(screen_x[p], screen_y[p], 0);
        if (row_inside(first) && row_inside(first + LAST_ROW_OFFSET)) {
            // Every row inside: rows start SCREEN_WIDTH apart without a wrap.
            uint8_t* row = layer + first;
            for (int32_t r = 0; r < SWARM_GLOW_SIZE; ++r, row += SCREEN_WIDTH)
                store16(row, min16(rows[r] + min16(load16(row), top), top));
            continue;
        }
        for (int32_t r = 0; r < SWARM_GLOW_SIZE; ++r) {
            const int32_t start = wrap_offset(screen_x[p], screen_y[p], r);
            if (!row_inside(start))
                continue;
            uint8_t* row = layer + start;
            store16(row, min16(rows[r] + min16(load16(row), top), top));
        }
    }
}

void draw_glows_table(const uint8_t* sprite, const int32_t* screen_x, const int32_t* screen_y,
                      const uint8_t* clamp, int32_t count)
{
    uint8_t* layer = glow_layer->pixels;
    for (int32_t p = 0; p < count; ++p) {
        for (int32_t r = 0; r < SWARM_GLOW_SIZE; ++r) {
            const int32_t start = wrap_offset(screen_x[p], screen_y[p], r);
            if (!row_inside(start))
                continue;
            uint8_t* row = layer + start;
            const uint8_t* source = sprite + r * SWARM_GLOW_SIZE;
            for (int32_t c = 0; c < SWARM_GLOW_SIZE; ++c)
                row[c] = clamp[source[c] + row[c]];
        }
    }
}

// fade[v] is min(v, 192) + 32; a layer byte of 16 or more replaces it.
void decay_and_merge_standard(uint8_t* screen, const uint8_t* layer)
{
    const Bytes16 last_faded = splat16(TRAIL_END - BAND);
    const Bytes16 band = splat16(BAND);
    const Bytes16 hidden = splat16(VISIBLE_MIN - 1);
    for (int32_t run = 0; run < SCREEN_BYTES; run += RUN) {
        const Bytes16 faded = min16(load16(screen + run), last_faded) + band;
        const Bytes16 glow = load16(layer + run);
        store16(screen + run, glow > hidden ? glow : faded);
    }
}

void decay_and_merge_table(uint8_t* screen, const uint8_t* layer, const uint8_t* fade)
{
    for (int32_t run = 0; run < SCREEN_BYTES; run += RUN) {
        for (int32_t i = run; i < run + RUN; ++i)
            screen[i] = fade[screen[i]];
        for (int32_t i = run; i < run + RUN; ++i)
            if (layer[i] >= VISIBLE_MIN)
                screen[i] = layer[i];
    }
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
        clamp[v] = standard_clamp(v);
    for (int32_t v = 0; v < SWARM_FADE_BYTES; ++v)
        fade[v] = standard_fade(v);
}

void swarm_draw_glows(const uint8_t* sprite, const int32_t* screen_x, const int32_t* screen_y,
                      const uint8_t* clamp, int32_t count)
{
    // Only the linear offset of a row is tested: a glow crossing the left or
    // right edge continues on the neighbouring row.
    if (std::memcmp(clamp, STANDARD_CLAMP.bytes, CLAMP_USED) == 0)
        draw_glows_standard(sprite, screen_x, screen_y, count);
    else
        draw_glows_table(sprite, screen_x, screen_y, clamp, count);
}

void swarm_decay_and_merge(const uint8_t* fade)
{
    if (std::memcmp(fade, STANDARD_FADE.bytes, SWARM_FADE_BYTES) == 0)
        decay_and_merge_standard(screen_buffer->pixels, glow_layer->pixels);
    else
        decay_and_merge_table(screen_buffer->pixels, glow_layer->pixels, fade);
}
