#include "scenes/cloud/cloud_glow.h"

#include <algorithm>

#include "demo/real.h"
#include "demo/video.h"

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

void cloud_draw_glows(const uint8_t* glow_table, const uint8_t* saturation_table,
                      const int32_t* screen_x, const int32_t* screen_y, const float* cam_z,
                      uint32_t count)
{
    int32_t glow_index[GLOW_INDEX_ENTRIES];
    uint8_t* const pixels = screen_buffer->pixels;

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

        const real_ext step = real_div(real_ext(CLOUD_GLOW_SIDE), real_ext(size));
        for (int32_t k = 0; k < size; ++k)
            glow_index[k] = real_to_int(step * k);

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
