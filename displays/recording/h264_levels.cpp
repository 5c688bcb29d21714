/*
 * Finds the H.264 level a stream needs by turning its size into 16x16 macroblocks and testing
 * picture size, side length and macroblock rate against a table of limits.
 */
#include "displays/recording/h264_levels.h"

#include <cmath>
#include <cstring>

namespace {

// Lowest level first: h264_level_for relies on this order.
constexpr H264Level LEVELS[] = {
    {"1", 1485, 99},         {"1.1", 3000, 396},      {"1.2", 6000, 396},
    {"1.3", 11880, 396},     {"2", 11880, 396},       {"2.1", 19800, 792},
    {"2.2", 20250, 1620},    {"3", 40500, 1620},      {"3.1", 108000, 3600},
    {"3.2", 216000, 5120},   {"4", 245760, 8192},     {"4.1", 245760, 8192},
    {"4.2", 522240, 8704},   {"5", 589824, 22080},    {"5.1", 983040, 36864},
    {"5.2", 2073600, 36864}, {"6", 4177920, 139264},  {"6.1", 8355840, 139264},
    {"6.2", 16711680, 139264},
};

bool fits(const H264Level& level, int width, int height, int rate_num, int rate_den)
{
    // A partly filled macroblock counts whole: a height of 1080 gives (1080 + 15) / 16 = 68 rows.
    const long long mbs_x = (width + 15) / 16, mbs_y = (height + 15) / 16;
    const long long frame = mbs_x * mbs_y;
    // Neither side may exceed sqrt(8 * MaxFS) macroblocks (A.3.1 f, g).
    const long long side = static_cast<long long>(std::sqrt(8.0 * static_cast<double>(level.max_frame_mbs)));
    // frame * rate <= MaxMBPS, exactly.
    return frame <= level.max_frame_mbs && mbs_x <= side && mbs_y <= side &&
           frame * rate_num <= level.max_mbps * rate_den;
}

}  // namespace

const H264Level* h264_level_for(int width, int height, int rate_num, int rate_den)
{
    // The first fit is the lowest level. 1600x1200 at 125875/1796 is 7500 macroblocks, about
    // 525647 a second: over the 522240 of 4.2, so 5 is returned.
    for (const H264Level& level : LEVELS)
        if (fits(level, width, height, rate_num, rate_den))
            return &level;
    return nullptr;
}

bool h264_fits(const char* name, int width, int height, int rate_num, int rate_den)
{
    for (const H264Level& level : LEVELS)
        if (std::strcmp(level.name, name) == 0)
            return fits(level, width, height, rate_num, rate_den);
    // A name that is not in the table fits nothing.
    return false;
}
