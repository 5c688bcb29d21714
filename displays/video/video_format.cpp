/*
 * Turns a file name and an optional size into recording settings, and works out the pixel shape
 * that shows an enlargement at 4:3. The extension selects a row of a fixed table, a zero width or
 * height takes that row's default, and the size is checked last, so defaults pass the same test.
 * No state is kept between calls.
 */
#include "displays/video/video_format.h"

#include <algorithm>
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
};

// The defaults come from measurement (see the README): 1600 x 1200 gives
// square pixels at 4:3 in 4:2:0, which every browser and phone decodes.
constexpr FormatEntry FORMATS[] = {
    {".mp4", "mp4", "libx264", VideoPixels::yuv420, 1600, 1200},
    {".webm", "webm", "libvpx-vp9", VideoPixels::yuv420, 1600, 1200},
    {".mkv", "matroska", "ffv1", VideoPixels::rgb, 320, 200},
};

std::string lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for the negative values
    // that plain char can give for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::optional<VideoSettings> video_settings_for(const std::string& path, int width, int height,
                                                std::string& error)
{
    const std::string name = lower(path);
    const FormatEntry* format = nullptr;
    for (const FormatEntry& entry : FORMATS) {
        const std::string ext = entry.extension;
        // A name needs at least one character before the extension: "out/A.MP4" matches, but
        // ".mp4" and "out/.mp4" do not.
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0 &&
            name[name.size() - ext.size() - 1] != '/')
            format = &entry;
    }
    if (format == nullptr) {
        error = "cannot record to '" + path +
                "': unknown file type (use a name ending in .mp4, .webm or .mkv)";
        return std::nullopt;
    }
    VideoSettings settings;
    settings.muxer = format->muxer;
    settings.encoder = format->encoder;
    settings.pixels = format->pixels;
    // Each side defaults on its own, so 640 x 0 for an .mp4 becomes 640 x 1200.
    settings.width = width == 0 ? format->default_width : width;
    settings.height = height == 0 ? format->default_height : height;
    // Negative multiples such as -320 also leave remainder 0, hence the separate lower bounds.
    if (settings.width % 320 != 0 || settings.height % 200 != 0 || settings.width < 320 ||
        settings.height < 200 || settings.width / 320 > VIDEO_MAX_FACTOR ||
        settings.height / 200 > VIDEO_MAX_FACTOR) {
        error = "cannot record at " + std::to_string(settings.width) + "x" +
                std::to_string(settings.height) +
                ": the size must be a whole multiple of 320x200 in each direction, at most " +
                std::to_string(320 * VIDEO_MAX_FACTOR) + "x" + std::to_string(200 * VIDEO_MAX_FACTOR);
        return std::nullopt;
    }
    return settings;
}

VideoRatio video_sample_aspect(int width, int height)
{
    // Shown at 4:3: width * num / (height * den) = 4 / 3.
    const long long num = 4LL * height;
    // For 320 x 200 this gives 800 / 960, reduced by 160 to 5:6; 1600 x 1200 gives 1:1. Both sizes
    // must be positive, since a zero divisor would follow from 0 x 0.
    const long long den = 3LL * width;
    const long long g = std::gcd(num, den);
    return {static_cast<int>(num / g), static_cast<int>(den / g)};
}
