#include "displays/recording/video_timing.h"

#include "displays/recording/video_format.h"

uint64_t video_shown_frame(uint64_t k, int rate_num, int rate_den)
{
    // k * rate_den / rate_num >= n * VGA_DEN / VGA_NUM, the largest such n.
    const auto num = static_cast<unsigned __int128>(k) * static_cast<unsigned>(rate_den) * VIDEO_RATE_NUM;
    const auto den = static_cast<unsigned __int128>(static_cast<unsigned>(rate_num)) * VIDEO_RATE_DEN;
    return static_cast<uint64_t>(num / den);
}

uint64_t video_output_frames(uint64_t frames, int rate_num, int rate_den)
{
    // k * rate_den / rate_num < frames * VGA_DEN / VGA_NUM, the count of such k.
    const auto num = static_cast<unsigned __int128>(frames) * VIDEO_RATE_DEN * static_cast<unsigned>(rate_num);
    const auto den = static_cast<unsigned __int128>(static_cast<unsigned>(rate_den)) * VIDEO_RATE_NUM;
    return static_cast<uint64_t>((num + den - 1) / den);
}

uint64_t video_first_output_frame(uint64_t n, int rate_num, int rate_den)
{
    // The smallest k with k * rate_den / rate_num >= n * VGA_DEN / VGA_NUM.
    const auto num = static_cast<unsigned __int128>(n) * VIDEO_RATE_DEN * static_cast<unsigned>(rate_num);
    const auto den = static_cast<unsigned __int128>(static_cast<unsigned>(rate_den)) * VIDEO_RATE_NUM;
    return static_cast<uint64_t>((num + den - 1) / den);
}
