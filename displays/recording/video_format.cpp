#include "displays/recording/video_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <numeric>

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

// The defaults come from measurement (see the README): 1600 x 1200 gives
// square pixels at 4:3 in 4:2:0, which every browser and phone decodes.
// The clips are native size: lossless and small.
constexpr FormatEntry FORMATS[] = {
    {".mp4", "mp4", "libx264", VideoPixels::yuv420, 1600, 1200, false},
    {".webm", "webm", "libvpx-vp9", VideoPixels::yuv420, 1600, 1200, false},
    {".mkv", "matroska", "ffv1", VideoPixels::rgb, 320, 200, false},
    {".apng", "apng", "apng", VideoPixels::rgb, 320, 200, true},
    {".gif", "gif", "gif", VideoPixels::pal8, 320, 200, true},
};

// GIF delays are whole hundredths of a second and browsers stretch delays
// below 2/100 s, so a GIF plays at 50 frames per second.
constexpr int GIF_RATE = 50;

// The 16:9 sizes of video sites; the 4:3 picture is h * 4/3 wide.
constexpr std::array<std::array<int, 2>, 4> WIDE_SIZES{{{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}}};

// x264's presets; the VP9 encoder takes the same names (see vp9_preset in
// the encoder).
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

// The whole-factor enlargement, or the 4:3 picture centred in a 16:9
// frame: enlarged by whole factors to at least its size (the smallest
// factors that reach it), then scaled down smoothly, as the window does.
VideoPictureLayout layout_for(int width, int height)
{
    VideoPictureLayout layout;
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
    for (const FormatEntry& entry : FORMATS) {
        const std::string ext = entry.extension;
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0 &&
            name[name.size() - ext.size() - 1] != '/')
            format = &entry;
    }
    const std::string cannot = "cannot record to '" + request.path + "': ";
    if (format == nullptr) {
        error = cannot + "unknown file type (use a name ending in .mp4, .webm, .mkv, .apng or .gif)";
        return std::nullopt;
    }
    VideoSettings settings;
    settings.muxer = format->muxer;
    settings.encoder = format->encoder;
    settings.pixels = format->pixels;
    settings.clip = format->clip;
    settings.width = request.width == 0 ? format->default_width : request.width;
    settings.height = request.height == 0 ? format->default_height : request.height;
    const bool wide = video_is_wide_size(settings.width, settings.height);
    if (!wide && (settings.width % 320 != 0 || settings.height % 200 != 0 || settings.width < 320 ||
                  settings.height < 200 || settings.width / 320 > VIDEO_MAX_FACTOR ||
                  settings.height / 200 > VIDEO_MAX_FACTOR)) {
        error = "cannot record at " + std::to_string(settings.width) + "x" +
                std::to_string(settings.height) +
                ": the size must be a whole multiple of 320x200 in each direction, at most " +
                std::to_string(320 * VIDEO_MAX_FACTOR) + "x" + std::to_string(200 * VIDEO_MAX_FACTOR) +
                ", or 1280x720, 1920x1080, 2560x1440 or 3840x2160";
        return std::nullopt;
    }
    if (wide && format->clip) {
        error = cannot + "a clip keeps every pixel exact, so it takes whole multiples of 320x200 "
                "only, not " + std::to_string(settings.width) + "x" + std::to_string(settings.height);
        return std::nullopt;
    }
    settings.picture = layout_for(settings.width, settings.height);

    const VideoCrfRange crf = video_crf_range(settings.encoder);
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
        settings.preset = request.preset;
    }
    if (request.chroma444) {
        if (settings.encoder != "libx264") {
            error = cannot + "--chroma 444 is for .mp4 (H.264 High 4:4:4)";
            return std::nullopt;
        }
        settings.pixels = VideoPixels::yuv444;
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
