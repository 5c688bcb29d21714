// The H.264 levels (ITU-T H.264 Table A-1): the largest picture and the
// most macroblocks a second a decoder of each level must take. A player
// refuses, or stutters on, a stream above the level it was made for.
#pragma once

#include <string>

struct H264Level {
    const char* name;        // "5.2"
    long long max_mbps;      // macroblocks per second
    long long max_frame_mbs; // macroblocks per picture
};

// The highest level browsers' and phones' decoders promise.
constexpr const char* H264_PLAYS_EVERYWHERE = "5.2";

// The lowest level a width x height stream at rate_num/rate_den frames a
// second fits, or nullptr when it exceeds every level.
const H264Level* h264_level_for(int width, int height, int rate_num, int rate_den);
// Whether the stream fits the level named `name`.
bool h264_fits(const char* name, int width, int height, int rate_num, int rate_den);
