#include "browser_clip.h"

#include <array>

#include <emscripten.h>

#include "displays/frame_pixels.h"
#include "browser_bridge.h"
#include "displays/recording/video_timing.h"

namespace {

// A GIF's delays are whole hundredths and browsers stretch delays below
// 2/100 s, so a GIF plays at 50 pictures a second, each the newest VGA frame
// by its time (as the recording's GIFs, displays/recording/video_format.cpp).
constexpr int GIF_RATE = 50;

int hundredths(uint64_t k)
{
    return static_cast<int>((2 * 100 * k + GIF_RATE) / (2 * GIF_RATE));
}

// clang-format off
EM_JS(void, js_clip_progress, (double done, double planned), {
    if (Module.demoClipProgress) Module.demoClipProgress(done, planned);
});
EM_JS(void, js_clip_file, (const uint8_t* bytes, int size), {
    if (Module.demoClipFile) Module.demoClipFile(HEAPU8.slice(bytes, bytes + size));
});
// The worker's encoder has room for the next frame.
EM_ASYNC_JS(void, js_clip_room, (), {
    if (Module.demoClipRoom) await Module.demoClipRoom();
});
// clang-format on

}  // namespace

void ClipFramesDisplay::vga_frame(const VgaFrame& frame)
{
    if (frame.number < first_ || frame.number > last_)
        return;
    frame_to_rgba8888(frame, rgba_);
    bridge_frame(reinterpret_cast<const uint8_t*>(rgba_.data()), static_cast<int>(frame.number));
    js_clip_room();
}

GifClipDisplay::GifClipDisplay(uint64_t first, uint64_t last, int width, int height)
    : first_(first),
      last_(last),
      width_(width),
      height_(height),
      planned_(video_output_frames(last - first + 1, GIF_RATE, 1)),
      // 4:3 pictures of square pixels, as a VGA monitor showed them.
      gif_(width, height, 1, 1,
           [this](std::span<const uint8_t> bytes) {
               bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
               return true;
           }),
      indices_(static_cast<size_t>(width) * height),
      columns_(static_cast<size_t>(width))
{
    for (int x = 0; x < width; ++x)
        columns_[static_cast<size_t>(x)] = x * 320 / width;
}

void GifClipDisplay::vga_frame(const VgaFrame& frame)
{
    if (frame.number < first_ || frame.number > last_ || !gif_.error().empty())
        return;
    const uint64_t relative = frame.number - first_;
    // Every picture due by this frame's start shows it.
    while (gif_.pictures() < planned_ && video_shown_frame(gif_.pictures(), GIF_RATE, 1) <= relative) {
        if (gif_.pictures() == 0 || video_shown_frame(gif_.pictures() - 1, GIF_RATE, 1) != relative) {
            for (int y = 0; y < height_; ++y) {
                const uint8_t* source = frame.vram.data() + (y * 200 / height_) * 320;
                uint8_t* row = indices_.data() + static_cast<size_t>(y) * width_;
                for (int x = 0; x < width_; ++x)
                    row[x] = source[columns_[static_cast<size_t>(x)]];
            }
        }
        std::array<uint32_t, 256> palette{};
        for (size_t i = 0; i < 256; ++i)
            palette[i] = uint32_t{dac_widen(frame.dac[i * 3])} << 16 |
                         uint32_t{dac_widen(frame.dac[i * 3 + 1])} << 8 | dac_widen(frame.dac[i * 3 + 2]);
        const uint64_t k = gif_.pictures();
        if (!gif_.add(indices_.data(), width_, palette, hundredths(k + 1) - hundredths(k)))
            return;
    }
    // Told at each whole percent: the page redraws its bar no more often.
    const uint64_t percent = gif_.pictures() * 100 / planned_;
    if (percent != told_percent_) {
        told_percent_ = percent;
        js_clip_progress(static_cast<double>(gif_.pictures()), static_cast<double>(planned_));
    }
}

std::string GifClipDisplay::vga_finish(bool complete)
{
    if (!gif_.error().empty())
        return "the GIF failed: " + gif_.error();
    if (!complete)
        return "the clip's run stopped";
    if (!gif_.finish())
        return "the GIF failed: " + gif_.error();
    js_clip_file(bytes_.data(), static_cast<int>(bytes_.size()));
    return "";
}
