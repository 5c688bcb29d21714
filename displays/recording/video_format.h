// Which container, codec and picture a recording uses, chosen by the file's
// extension. The picture is the 320 x 200 mode 13h frame enlarged by whole
// factors (nearest neighbour, so every VGA pixel stays a sharp rectangle)
// and flagged to be shown at 4:3; at the 16:9 sizes of video sites it is a
// 4:3 picture between black bars, enlarged by whole factors and then
// smoothly scaled, as the window shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "demo/timeline.h"

// The mode 13h refresh: 25.175 MHz / (800 x 449) frames per second.
constexpr int VIDEO_RATE_NUM = static_cast<int>(TIMELINE_RATE_NUM);
constexpr int VIDEO_RATE_DEN = static_cast<int>(TIMELINE_RATE_DEN);
// Frames in the whole demo.
constexpr uint64_t VIDEO_DEMO_FRAMES = TIMELINE_FRAMES;

// Largest whole enlargement factor in either direction (7680 x 4800).
constexpr int VIDEO_MAX_FACTOR = 24;

// Clips (.apng, .gif) longer than this need an explicit --end-at.
constexpr uint64_t VIDEO_CLIP_FRAME_LIMIT = 1000;

enum class VideoPixels {
    rgb,     // 8-bit RGB, no conversion (lossless codecs)
    yuv420,  // Y'CbCr with chroma halved in both directions
    yuv444,  // Y'CbCr at full chroma resolution
    pal8,    // the frame's own 256 colours and its video memory bytes (GIF)
};

// Where the picture lies in the stored frame and how it gets there.
struct VideoPictureLayout {
    int x = 0, y = 0;           // top-left corner of the picture
    int width = 0, height = 0;  // its size; the rest of the frame is black
    int prescale_x = 1;         // the whole-factor nearest-neighbour enlargement
    int prescale_y = 1;
    bool smooth = false;        // then scaled smoothly from 320*prescale_x x 200*prescale_y
};

// What the command line asks for. 0, -1 and "" take the format's default.
struct VideoRequest {
    std::string path;           // "-": standard output, in the container `format` names
    int width = 0, height = 0;
    int rate = 0;               // output frames per second; 0: the native 125875/1796
    int crf = -1;
    std::string preset;
    bool chroma444 = false;     // H.264 High 4:4:4
    std::string format;         // libavformat's muxer name, for "-" only
    bool force_level = false;   // an .mp4 above the H.264 level players decode
    // The processors the program may run on (the host's count: affinity and
    // CPU quota); 0: not told (a test), the machine's count.
    unsigned processors = 0;
};

struct VideoSettings {
    // libavformat's and libavcodec's names ("gif" for both: giflib's writer)
    std::string muxer;    // "mp4", "webm", "matroska", "avi", "apng", "gif"
    std::string encoder;  // "libx264", "libvpx-vp9", "ffv1", "zmbv", "apng", "gif"
    int width = 0;        // the stored frame
    int height = 0;
    VideoPictureLayout picture;
    VideoPixels pixels = VideoPixels::yuv420;
    bool full_range = false;  // Y'CbCr over 0..255 instead of 16..235/240
    int sws_flags = 0;        // libswscale flags of the RGB to Y'CbCr step; 0: the default
    // Everything the encoder is given, decided here and nowhere else:
    int crf = -1;             // the constant-quality level; -1: the encoder has none
    std::string preset;       // x264's preset name, or the name VP9's speed was chosen by
    std::string vp9_deadline; // VP9: "good" or "realtime"
    int vp9_cpu_used = 0;     // VP9: 0 (slowest) to 8
    int threads = 0;          // the encoder's own threads; 0: as many as `processors`
    int processors = 1;       // the processors to use (the request's, or the machine's)
    bool pipe = false;        // written to standard output: no seeking back
    // Output frame rate rate_num/rate_den; the native rate, or a monitor's
    // whole rate at which each output frame shows the newest VGA frame.
    int rate_num = VIDEO_RATE_NUM;
    int rate_den = VIDEO_RATE_DEN;
    bool clip = false;        // an animated picture (.apng, .gif): limited length
    // The demo's frames the file covers, for its chapters.
    uint64_t first_frame = 0;
    uint64_t last_frame = VIDEO_DEMO_FRAMES - 1;
};

// The settings for a request by the file's extension (.mp4, .webm, .mkv,
// .avi, .apng, .gif, in any letter case) or, for "-", by its --format:
// the one place where a recording's settings are decided and checked.
// nullopt and a one-line error for an unknown extension or format, a size
// that is neither a whole multiple of 320 x 200 within VIDEO_MAX_FACTOR nor
// a 16:9 size, an .mp4 above H.264 level 5.2 (without force_level) or
// lossless (crf 0 in 4:2:0), or a quality setting the format does not take.
std::optional<VideoSettings> video_settings_for(const VideoRequest& request, std::string& error);
// The same for a file name and size alone, everything else by default.
std::optional<VideoSettings> video_settings_for(const std::string& path, int width, int height,
                                                std::string& error);

// The sample aspect ratio (width : height of one stored pixel) that shows a
// width x height picture of the 320 x 200 frame at 4:3, reduced.
struct VideoRatio {
    int num;
    int den;
};
VideoRatio video_sample_aspect(int width, int height);

// The 16:9 sizes: a 4:3 picture between black bars.
bool video_is_wide_size(int width, int height);
// The 4:3 sizes that are not whole multiples of 320 x 200 (640x480, ...):
// square pixels, enlarged by whole factors then scaled smoothly.
bool video_is_four_three_size(int width, int height);
// Any size --record-size takes: whole multiples, 16:9 or 4:3.
bool video_size_allowed(int width, int height);

// The presets --preset takes for an encoder, best speed first, and the
// constant-quality range of --crf; empty and {-1, -1} for encoders without.
std::string_view video_presets_text(std::string_view encoder);
struct VideoCrfRange {
    int low, high, fallback;
};
VideoCrfRange video_crf_range(std::string_view encoder);
