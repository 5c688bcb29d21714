#include "displays/recording/video_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <numeric>
#include <thread>

#include "displays/recording/h264_levels.h"

namespace {

struct FormatEntry {
    const char* extension;
    const char* muxer;
    const char* encoder;
    VideoPixels pixels;
    int default_width;
    int default_height;
    bool clip;
};

// The defaults come from measurement (see docs/RECORDING.md): 1600 x 1200 gives
// square pixels at 4:3 in 4:2:0, which every browser and phone decodes.
constexpr FormatEntry FORMATS[] = {
    {".mp4", "mp4", "libx264", VideoPixels::yuv420, 1600, 1200, false},
    {".webm", "webm", "libvpx-vp9", VideoPixels::yuv420, 1600, 1200, false},
    {".mkv", "matroska", "ffv1", VideoPixels::rgb, 320, 200, false},
    // ZMBV stores each frame's palette indices, as the VGA held them, and
    // only the blocks that changed: the smallest lossless archive.
    {".avi", "avi", "zmbv", VideoPixels::pal8, 320, 200, false},
    // Clips are shared where pixels are square: 640x480 shows the 4:3 of a
    // VGA monitor (--record-size 320x200 keeps the raw pixels).
    {".apng", "apng", "apng", VideoPixels::rgb, 640, 480, true},
    {".gif", "gif", "gif", VideoPixels::pal8, 640, 480, true},
};

// What standard output takes (--record - --format NAME): containers that
// need no seeking back, each with the codec of the file type it stands for.
constexpr FormatEntry PIPE_FORMATS[] = {
    {"matroska", "matroska", "ffv1", VideoPixels::rgb, 320, 200, false},
    {"nut", "nut", "ffv1", VideoPixels::rgb, 320, 200, false},
    {"webm", "webm", "libvpx-vp9", VideoPixels::yuv420, 1600, 1200, false},
    {"mp4", "mp4", "libx264", VideoPixels::yuv420, 1600, 1200, false},  // fragmented
    {"mpegts", "mpegts", "libx264", VideoPixels::yuv420, 1600, 1200, false},
};
constexpr const char* PIPE_FORMAT_NAMES = "matroska, nut, webm, mp4 or mpegts";

// GIF delays are whole hundredths of a second and browsers stretch delays
// below 2/100 s, so a GIF plays at 50 frames per second.
constexpr int GIF_RATE = 50;

// The 16:9 sizes of video sites; the 4:3 picture is h * 4/3 wide.
constexpr std::array<std::array<int, 2>, 4> WIDE_SIZES{{{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}}};

// 4:3 sizes with square pixels beside the whole multiples (1600x1200,
// 3200x2400 are those).
constexpr std::array<std::array<int, 2>, 8> FOUR_THREE_SIZES{{{320, 240}, {640, 480}, {800, 600},
    {960, 720}, {1024, 768}, {1280, 960}, {1920, 1440}, {2880, 2160}}};

// x264's presets; the VP9 encoder takes the same names (VP9_SPEEDS).
constexpr std::string_view PRESETS =
    "ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow";

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool preset_known(const std::string& name)
{
    for (size_t start = 0; start < PRESETS.size();) {
        const size_t end = std::min(PRESETS.find(',', start), PRESETS.size());
        if (PRESETS.substr(start, end - start) == name)
            return true;
        start = end + 2;  // past ", "
    }
    return false;
}

// VP9's speed settings under x264's preset names: the quality deadline
// with cpu-used 0 (slowest) to 5, then the real-time deadline with
// cpu-used 6 to 8. The default is "superfast": encoded in runs on every
// core it is faster than real time with the quality of the old default
// (see docs/MEASUREMENTS.md).
struct Vp9Speed {
    const char* preset;
    const char* deadline;
    int cpu_used;
};
constexpr Vp9Speed VP9_SPEEDS[] = {
    {"veryslow", "good", 0},      {"slower", "good", 1},         {"slow", "good", 2},
    {"medium", "good", 3},        {"fast", "good", 4},           {"faster", "good", 5},
    {"veryfast", "realtime", 6},  {"superfast", "realtime", 7},  {"ultrafast", "realtime", 8},
};

int processors_of(const VideoRequest& request)
{
    return static_cast<int>(
        std::max(1u, request.processors != 0 ? request.processors : std::thread::hardware_concurrency()));
}

// x264 keeps a picture and its analysis for every frame thread and every
// frame of look-ahead: at its defaults (1.5 threads a core, 40 frames) that
// is about 900 MB at 1600x1200, so 8 threads (and 10 frames, see the
// encoder) up to that size keep the speed under 400 MB (see docs/MEASUREMENTS.md).
// Larger pictures get threads in proportion to their area, up to the cores.
int x264_threads(int width, int height, int processors)
{
    const long long area = static_cast<long long>(width) * height;
    const long long scaled = 8 * area / (1600LL * 1200);
    return static_cast<int>(std::min<long long>(processors, std::max(8LL, scaled)));
}

std::string size_text(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The largest size --record-size takes of the same shape as width x height
// (a 16:9 size, or whole factors in the same proportion) that fits H.264
// level `level` at the rate; "" for none.
std::string largest_size_in_level(const char* level, int width, int height, int rate_num, int rate_den)
{
    const bool wide = video_is_wide_size(width, height);
    long long best_area = 0;
    std::string best;
    auto consider = [&](int w, int h) {
        const long long area = static_cast<long long>(w) * h;
        if (area > best_area && h264_fits(level, w, h, rate_num, rate_den)) {
            best_area = area;
            best = size_text(w, h);
        }
    };
    if (wide)
        for (const auto& size : WIDE_SIZES)
            consider(size[0], size[1]);
    else
        for (int fx = 1; fx <= VIDEO_MAX_FACTOR; ++fx)
            for (int fy = 1; fy <= VIDEO_MAX_FACTOR; ++fy)
                if (fx * (height / 200) == fy * (width / 320))
                    consider(320 * fx, 200 * fy);
    return best;
}

std::string rate_text(int rate_num, int rate_den)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(rate_num) / rate_den);
    return text;
}

// An .mp4 players decode: at most level 5.2 unless forced, and at most the
// highest level at all.
bool check_h264_level(const VideoSettings& settings, bool force, const std::string& cannot,
                      std::string& error)
{
    const int w = settings.width, h = settings.height;
    const H264Level* level = h264_level_for(w, h, settings.rate_num, settings.rate_den);
    const std::string what = size_text(w, h) + " at " + rate_text(settings.rate_num, settings.rate_den) + " fps";
    if (level == nullptr) {
        error = cannot + what + " exceeds every H.264 level (6.2: 139264 macroblocks a picture, " +
                "16711680 a second), no player opens it; the largest size that fits is " +
                largest_size_in_level("6.2", w, h, settings.rate_num, settings.rate_den);
        return false;
    }
    if (force || h264_fits(H264_PLAYS_EVERYWHERE, w, h, settings.rate_num, settings.rate_den))
        return true;
    const std::string fits = largest_size_in_level(H264_PLAYS_EVERYWHERE, w, h, settings.rate_num,
                                                   settings.rate_den);
    error = cannot + what + " needs H.264 level " + level->name + ", above level " +
            H264_PLAYS_EVERYWHERE + " (2073600 macroblocks a second, 36864 a picture) that " +
            "browsers and phones decode; the largest size that fits is " + fits +
            " (or a lower --record-rate, or --force-level)";
    return false;
}

// The whole-factor enlargement, or the 4:3 picture centred in a 16:9
// frame: enlarged by whole factors to at least its size (the smallest
// factors that reach it), then scaled down smoothly, as the window does.
VideoPictureLayout layout_for(int width, int height)
{
    VideoPictureLayout layout;
    if (video_is_four_three_size(width, height)) {
        layout.width = width;
        layout.height = height;
        layout.prescale_x = (width + 319) / 320;
        layout.prescale_y = (height + 199) / 200;
        layout.smooth = true;
        return layout;
    }
    if (!video_is_wide_size(width, height)) {
        layout.width = width;
        layout.height = height;
        layout.prescale_x = width / 320;
        layout.prescale_y = height / 200;
        return layout;
    }
    layout.height = height;
    layout.width = height * 4 / 3;
    layout.x = (width - layout.width) / 2;
    layout.prescale_x = (layout.width + 319) / 320;
    layout.prescale_y = (layout.height + 199) / 200;
    layout.smooth = true;
    return layout;
}

}  // namespace

bool video_is_wide_size(int width, int height)
{
    return std::any_of(WIDE_SIZES.begin(), WIDE_SIZES.end(),
                       [&](const auto& size) { return size[0] == width && size[1] == height; });
}

bool video_is_four_three_size(int width, int height)
{
    return std::any_of(FOUR_THREE_SIZES.begin(), FOUR_THREE_SIZES.end(),
                       [&](const auto& size) { return size[0] == width && size[1] == height; });
}

bool video_size_allowed(int width, int height)
{
    return video_is_wide_size(width, height) || video_is_four_three_size(width, height) ||
           (width % 320 == 0 && height % 200 == 0 && width >= 320 && height >= 200 &&
            width / 320 <= VIDEO_MAX_FACTOR && height / 200 <= VIDEO_MAX_FACTOR);
}

std::string_view video_presets_text(std::string_view encoder)
{
    return encoder == "libx264" || encoder == "libvpx-vp9" ? PRESETS : std::string_view();
}

VideoCrfRange video_crf_range(std::string_view encoder)
{
    if (encoder == "libx264")
        return {0, 51, 18};
    if (encoder == "libvpx-vp9")
        return {0, 63, 30};
    return {-1, -1, -1};
}

std::optional<VideoSettings> video_settings_for(const std::string& path, int width, int height,
                                                std::string& error)
{
    VideoRequest request;
    request.path = path;
    request.width = width;
    request.height = height;
    return video_settings_for(request, error);
}

std::optional<VideoSettings> video_settings_for(const VideoRequest& request, std::string& error)
{
    const std::string name = lower(request.path);
    const FormatEntry* format = nullptr;
    const bool pipe = request.path == "-";
    const std::string cannot =
        pipe ? "cannot record to standard output: " : "cannot record to '" + request.path + "': ";
    if (pipe) {
        for (const FormatEntry& entry : PIPE_FORMATS)
            if (request.format == entry.extension)
                format = &entry;
        if (format == nullptr) {
            error = cannot + (request.format.empty() ? "give --format NAME" : "unknown --format '" +
                    request.format + "'") + " (" + PIPE_FORMAT_NAMES + ")";
            return std::nullopt;
        }
    } else {
        if (!request.format.empty()) {
            error = cannot + "--format is for --record - (a file's type follows its name)";
            return std::nullopt;
        }
        for (const FormatEntry& entry : FORMATS) {
            const std::string ext = entry.extension;
            if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0 &&
                name[name.size() - ext.size() - 1] != '/')
                format = &entry;
        }
    }
    if (format == nullptr) {
        error = cannot + "unknown file type (use a name ending in .mp4, .webm, .mkv, .avi, .apng or .gif)";
        return std::nullopt;
    }
    VideoSettings settings;
    settings.muxer = format->muxer;
    settings.encoder = format->encoder;
    settings.pixels = format->pixels;
    settings.clip = format->clip;
    settings.pipe = pipe;
    settings.processors = processors_of(request);
    settings.width = request.width == 0 ? format->default_width : request.width;
    settings.height = request.height == 0 ? format->default_height : request.height;
    const bool wide = video_is_wide_size(settings.width, settings.height);
    if (!video_size_allowed(settings.width, settings.height)) {
        error = "cannot record at " + size_text(settings.width, settings.height) +
                ": the size must be a whole multiple of 320x200 in each direction, at most " +
                size_text(320 * VIDEO_MAX_FACTOR, 200 * VIDEO_MAX_FACTOR) +
                ", or 1280x720, 1920x1080, 2560x1440 or 3840x2160, or 4:3: 640x480, 800x600, ...";
        return std::nullopt;
    }
    const bool scaled = wide || video_is_four_three_size(settings.width, settings.height);
    if ((wide && format->clip) || (scaled && settings.encoder == "zmbv")) {
        error = cannot + (format->clip ? "a clip is shown 4:3 with square pixels, so it takes whole "
                                         "multiples of 320x200 or 4:3 sizes only, not "
                                       : "this format keeps every pixel exact, so it takes whole "
                                         "multiples of 320x200 only, not ") +
                size_text(settings.width, settings.height);
        return std::nullopt;
    }
    settings.picture = layout_for(settings.width, settings.height);

    const VideoCrfRange crf = video_crf_range(settings.encoder);
    settings.crf = crf.fallback;
    if (request.crf >= 0) {
        if (crf.low < 0) {
            error = cannot + "--crf is for .mp4 and .webm (this format is lossless)";
            return std::nullopt;
        }
        if (request.crf < crf.low || request.crf > crf.high) {
            error = cannot + "--crf " + std::to_string(request.crf) + " is outside " +
                    settings.encoder + "'s range " + std::to_string(crf.low) + ".." +
                    std::to_string(crf.high);
            return std::nullopt;
        }
        settings.crf = request.crf;
    }
    if (!request.preset.empty()) {
        if (video_presets_text(settings.encoder).empty()) {
            error = cannot + "--preset is for .mp4 and .webm";
            return std::nullopt;
        }
        if (!preset_known(request.preset)) {
            error = cannot + "unknown --preset '" + request.preset + "' (give one of " +
                    std::string(PRESETS) + ")";
            return std::nullopt;
        }
    }
    if (request.chroma444) {
        if (settings.encoder != "libx264") {
            error = cannot + "--chroma 444 is for .mp4 (H.264 High 4:4:4)";
            return std::nullopt;
        }
        settings.pixels = VideoPixels::yuv444;
    }
    if (settings.encoder == "libx264" && settings.crf == 0 && !request.chroma444) {
        error = cannot + "--crf 0 makes a lossless H.264 (High 4:4:4 Predictive) that browsers "
                "and phones do not play; for a lossless recording use .mkv or .avi (or add "
                "--chroma 444 to write it anyway)";
        return std::nullopt;
    }
    if (settings.encoder == "gif") {
        if (request.rate != 0 && request.rate != GIF_RATE) {
            error = cannot + "a GIF plays at 50 frames per second (browsers stretch shorter "
                    "delays); leave out --record-rate";
            return std::nullopt;
        }
        settings.rate_num = GIF_RATE;
        settings.rate_den = 1;
    } else if (request.rate != 0) {
        settings.rate_num = request.rate;
        settings.rate_den = 1;
    }
    if (request.force_level && settings.encoder != "libx264") {
        error = cannot + "--force-level is for .mp4 (H.264)";
        return std::nullopt;
    }

    // The encoder's own settings.
    if (settings.encoder == "libx264") {
        if (!check_h264_level(settings, request.force_level, cannot, error))
            return std::nullopt;
        // "faster" takes half the CPU time of "medium" for 0.2 dB less
        // (same size): faster than real time on a shared machine.
        settings.preset = request.preset.empty() ? "faster" : request.preset;
        settings.threads = x264_threads(settings.width, settings.height, settings.processors);
    } else if (settings.encoder == "libvpx-vp9") {
        settings.preset = request.preset.empty() ? "superfast" : request.preset;
        for (const Vp9Speed& speed : VP9_SPEEDS)
            if (settings.preset == speed.preset) {
                settings.vp9_deadline = speed.deadline;
                settings.vp9_cpu_used = speed.cpu_used;
            }
    }
    return settings;
}

VideoRatio video_sample_aspect(int width, int height)
{
    // Shown at 4:3: width * num / (height * den) = 4 / 3.
    const long long num = 4LL * height;
    const long long den = 3LL * width;
    const long long g = std::gcd(num, den);
    return {static_cast<int>(num / g), static_cast<int>(den / g)};
}
