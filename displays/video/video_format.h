// Which container, codec and picture a recording uses, chosen by the file's
// extension. The picture is the 320 x 200 mode 13h frame enlarged by whole
// factors (nearest neighbour, so every VGA pixel stays a sharp rectangle)
// and flagged to be shown at 4:3.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "demo/timeline.h"

// The mode 13h refresh: 25.175 MHz / (800 x 449) frames per second.
constexpr int VIDEO_RATE_NUM = static_cast<int>(TIMELINE_RATE_NUM);
constexpr int VIDEO_RATE_DEN = static_cast<int>(TIMELINE_RATE_DEN);
// Frames in the whole demo.
constexpr uint64_t VIDEO_DEMO_FRAMES = TIMELINE_FRAMES;

// Largest whole enlargement factor in either direction (7680 x 4800).
constexpr int VIDEO_MAX_FACTOR = 24;

enum class VideoPixels {
    rgb,     // 8-bit RGB, no conversion (lossless codecs)
    yuv420,  // Y'CbCr with chroma halved in both directions
    yuv444,  // Y'CbCr at full chroma resolution
};

struct VideoSettings {
    std::string muxer;    // libavformat's name: "mp4", "webm", "matroska"
    std::string encoder;  // libavcodec's name: "libx264", "libvpx-vp9", "ffv1"
    int width = 0;        // a multiple of 320
    int height = 0;       // a multiple of 200
    VideoPixels pixels = VideoPixels::yuv420;
    bool full_range = false;  // Y'CbCr over 0..255 instead of 16..235/240
    int sws_flags = 0;        // libswscale flags of the RGB to Y'CbCr step; 0: the default
    int crf = -1;             // the encoder's constant-quality level; -1: the format's default
};

// The settings for a file name by its extension (.mp4, .webm, .mkv, in any
// letter case), with the default picture size of that format when width and
// height are 0. nullopt and a one-line error for an unknown extension or a
// size that is not a whole multiple of 320 x 200 within VIDEO_MAX_FACTOR.
std::optional<VideoSettings> video_settings_for(const std::string& path, int width, int height,
                                                std::string& error);

// The sample aspect ratio (width : height of one stored pixel) that shows a
// width x height enlargement of the 320 x 200 picture at 4:3, reduced.
struct VideoRatio {
    int num;
    int den;
};
VideoRatio video_sample_aspect(int width, int height);
