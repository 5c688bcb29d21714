#include "scenes/cloud/cloud_ops.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/real.h"
#include "core/video.h"
#include "gfx/bytes16.h"

namespace {

constexpr int GLOW_CENTRE = 31;
constexpr int GLOW_PEAK = 31;
constexpr int GLOW_ENERGY = 1024;  // 2^10
constexpr int SATURATION_LAST = CLOUD_SATURATION_ENTRIES - 1;
constexpr int GLOW_INDEX_ENTRIES = 1024;

}  // namespace

void cloud_build_glow_table(uint8_t* table)
{
    for (int r = 0; r < CLOUD_GLOW_SIDE; ++r) {
        for (int c = 0; c < CLOUD_GLOW_SIDE; ++c) {
            const int dr = GLOW_CENTRE - r;
            const int dc = GLOW_CENTRE - c;
            const int d2 = std::max(1, dr * dr + dc * dc);
            table[r * CLOUD_GLOW_SIDE + c] = static_cast<uint8_t>(std::min(GLOW_PEAK, GLOW_ENERGY / d2));
        }
    }
}

void cloud_build_saturation_table(uint8_t* table)
{
    for (int i = 0; i < CLOUD_SATURATION_ENTRIES; ++i)
        table[i] = static_cast<uint8_t>(std::min(i, GLOW_PEAK));
}

void cloud_project(const float* cam_x, const float* cam_y, const float* cam_z, int32_t* screen_x,
                   int32_t* screen_y, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (!(cam_z[i] > CLOUD_NEAR_LIMIT)) {
            // Never drawn; the division would give an infinity or a value
            // far outside any integer.
            screen_x[i] = CLOUD_CENTRE_X;
            screen_y[i] = CLOUD_CENTRE_Y;
            continue;
        }
        const real_ext s = real_div(real_ext(CLOUD_FOCAL_LENGTH), real_ext(cam_z[i]));
        screen_x[i] = real_to_int(s * cam_x[i] + CLOUD_CENTRE_X);
        screen_y[i] = real_to_int(s * cam_y[i] + CLOUD_CENTRE_Y);
    }
}

namespace {

// The sprite of size s samples table row glow_index[m] and column
// glow_index[k] at its row m and column k. Its scaled rows depend only on the
// glow table and the size, so the drawer keeps them: for each size, the
// index of every sprite row and column and the 64 table rows resampled to
// the sprite's width, built the first time a glow of that size is drawn.
// Only the sizes in use are built (all 255 take 2 MB); a different glow table
// empties the cache.
constexpr int32_t GLOW_MAX_SIZE = 255;
constexpr size_t glow_rows_offset(int32_t size)
{
    return size_t{CLOUD_GLOW_SIDE} * static_cast<size_t>((size - 1) * size / 2);
}
constexpr size_t GLOW_ROWS_BYTES = glow_rows_offset(GLOW_MAX_SIZE + 1);

struct GlowRowCache {
    uint8_t table[CLOUD_GLOW_TABLE_BYTES];  // the glow table the rows come from
    bool table_set;
    bool table_bytes_fit;                   // no entry above 224
    bool built[GLOW_MAX_SIZE + 1];
    uint8_t index[GLOW_MAX_SIZE + 1][GLOW_MAX_SIZE];
    uint8_t rows[GLOW_ROWS_BYTES];
};
GlowRowCache glow_cache;

// Row and column indices of a sprite `size` pixels across: the table
// position of sprite pixel k is 64 k / size, truncated.
void glow_fill_index(int32_t* glow_index, int32_t size)
{
    const real_ext step = real_div(real_ext(CLOUD_GLOW_SIDE), real_ext(size));
    for (int32_t k = 0; k < size; ++k)
        glow_index[k] = real_to_int(step * k);
}

// Makes the cache hold glow_table's rows, emptying it when the table
// differs from the one it was built from.
void glow_cache_take(const uint8_t* glow_table)
{
    if (glow_cache.table_set &&
        std::memcmp(glow_cache.table, glow_table, CLOUD_GLOW_TABLE_BYTES) == 0)
        return;
    std::memcpy(glow_cache.table, glow_table, CLOUD_GLOW_TABLE_BYTES);
    glow_cache.table_set = true;
    glow_cache.table_bytes_fit = *std::max_element(glow_table, glow_table + CLOUD_GLOW_TABLE_BYTES) <=
                                 255 - GLOW_PEAK;
    std::memset(glow_cache.built, 0, sizeof glow_cache.built);
}

// Builds the cached rows of `size` (1..255) if needed; returns the first.
const uint8_t* glow_cached_rows(int32_t size)
{
    uint8_t* rows = glow_cache.rows + glow_rows_offset(size);
    if (!glow_cache.built[size]) {
        int32_t glow_index[GLOW_MAX_SIZE];
        glow_fill_index(glow_index, size);
        for (int32_t k = 0; k < size; ++k)
            glow_cache.index[size][k] = static_cast<uint8_t>(glow_index[k]);
        for (int32_t r = 0; r < CLOUD_GLOW_SIDE; ++r)
            for (int32_t k = 0; k < size; ++k)
                rows[r * size + k] = glow_cache.table[r * CLOUD_GLOW_SIDE + glow_index[k]];
        glow_cache.built[size] = true;
    }
    return rows;
}

// With the saturation table min(i, 31) and no glow above 224, each
// pixel's table entry saturation_table[min(p + g, 63)] equals
// min(min(p, 31) + g, 31), which bytes hold without wrapping: the cached
// rows are added 16 bytes at a time. Any other tables take the general path.
bool glow_fast_path(const uint8_t* glow_table, const uint8_t* saturation_table)
{
    for (int i = 0; i < CLOUD_SATURATION_ENTRIES; ++i)
        if (saturation_table[i] != std::min(i, GLOW_PEAK))
            return false;
    glow_cache_take(glow_table);
    return glow_cache.table_bytes_fit;
}

Bytes16 glow_add(Bytes16 pixel, Bytes16 glow)
{
    const Bytes16 peak = splat16(GLOW_PEAK);
    return min16(min16(pixel, peak) + glow, peak);
}

// row[k] = min(31, min(row[k], 31) + glow[k]) for k in 0..n-1, 16 bytes at a
// time. The last 16 bytes of a row longer than 16 are summed before any
// store and stored last, over the end of the loop's last block: each byte's
// result depends only on its own old value, so the overlap is written twice
// with the same value.
void glow_add_row(uint8_t* row, const uint8_t* glow, int32_t n)
{
    if (n < 16) {
        for (int32_t k = 0; k < n; ++k) {
            const int low = std::min<int>(row[k], GLOW_PEAK);
            row[k] = static_cast<uint8_t>(std::min(low + glow[k], GLOW_PEAK));
        }
        return;
    }
    const Bytes16 last = glow_add(load16(row + n - 16), load16(glow + n - 16));
    for (int32_t k = 0; k + 16 <= n; k += 16)
        store16(row + k, glow_add(load16(row + k), load16(glow + k)));
    store16(row + n - 16, last);
}

}  // namespace

void cloud_draw_glows(const uint8_t* glow_table, const uint8_t* saturation_table,
                      const int32_t* screen_x, const int32_t* screen_y, const float* cam_z,
                      uint32_t count)
{
    int32_t glow_index[GLOW_INDEX_ENTRIES];
    uint8_t* const pixels = screen_buffer->pixels;
    const bool cached = count > 0 && glow_fast_path(glow_table, saturation_table);

    for (uint32_t i = 0; i < count; ++i) {
        const float z = cam_z[i];
        if (!(z > CLOUD_NEAR_LIMIT))
            continue;
        // 1024 / z: below 256 for every depth beyond 4, so glow_index needs
        // at most 255 entries and each lies in 0..63.
        const int32_t size = real_to_int(real_div(256.0L, real_ext(z) * 0.25L));
        if (size <= 0)
            continue;
        const int32_t half = size / 2;

        // Wide arithmetic: a screen position may lie anywhere in 32 bits.
        const int64_t left = int64_t{screen_x[i]} - half;
        const int64_t top = int64_t{screen_y[i]} - half;
        if (left + size <= 0 || left >= SCREEN_WIDTH || top + size <= 0 || top >= SCREEN_HEIGHT)
            continue;
        const auto k_first = static_cast<int32_t>(std::max<int64_t>(0, -left));
        const auto k_end = static_cast<int32_t>(std::min<int64_t>(size, SCREEN_WIDTH - left));
        const auto m_first = static_cast<int32_t>(std::max<int64_t>(0, -top));
        const auto m_end = static_cast<int32_t>(std::min<int64_t>(size, SCREEN_HEIGHT - top));
        // Past the test above, left and top lie in -254..319.
        const auto x0 = static_cast<int32_t>(left);
        const auto y0 = static_cast<int32_t>(top);

        if (cached && size <= GLOW_MAX_SIZE) {
            const uint8_t* rows = glow_cached_rows(size);
            const uint8_t* row_index = glow_cache.index[size];
            for (int32_t m = m_first; m < m_end; ++m)
                glow_add_row(pixels + (y0 + m) * SCREEN_WIDTH + x0 + k_first,
                             rows + row_index[m] * size + k_first, k_end - k_first);
            continue;
        }

        glow_fill_index(glow_index, size);
        for (int32_t m = m_first; m < m_end; ++m) {
            const uint8_t* glow_row = glow_table + (glow_index[m] << 6);
            uint8_t* row = pixels + (y0 + m) * SCREEN_WIDTH;
            for (int32_t k = k_first; k < k_end; ++k) {
                uint8_t& pixel = row[x0 + k];
                // A picture left by another scene may hold values above 32:
                // every sum past the table's end saturates like the rest.
                const int sum = pixel + glow_row[glow_index[k]];
                pixel = saturation_table[std::min(sum, SATURATION_LAST)];
            }
        }
    }
}
