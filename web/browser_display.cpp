/*
 * Turns captured frames into bridge messages: whole RGBA pictures, batches of checksum text, or
 * reduced pictures of chosen frames. Each display reuses its own buffers, so what the bridge is
 * given holds only until the next frame. Checksum text leaves when a batch fills or the run
 * finishes, through the same call.
 */
#include "browser_display.h"

#include <algorithm>

#include "browser_bridge.h"
#include "browser_study.h"
#include "displays/frame_pixels.h"
#include "displays/headless/checksum_line.h"

namespace {
// Lines per batch: the page gets its turn about 55 times over the demo.
constexpr uint32_t CHECKSUM_BATCH_LINES = 128;
}  // namespace

void CanvasDisplay::vga_mode_set(uint8_t mode)
{
    bridge_mode(mode);
}

void CanvasDisplay::vga_frame(const VgaFrame& frame)
{
    frame_to_rgba8888(frame, rgba_);
    bridge_frame(reinterpret_cast<const uint8_t*>(rgba_.data()), static_cast<int>(frame.number));
    // After the frame: the page draws the view over the frame it has.
    page_study_frame(frame);
}

void ChecksumLinesDisplay::vga_frame(const VgaFrame& frame)
{
    pending_ += checksum_line(frame);
    pending_ += '\n';
    if (++pending_lines_ == CHECKSUM_BATCH_LINES) {
        vga_finish(true);
        bridge_yield();
    }
}

std::string ChecksumLinesDisplay::vga_finish(bool /*complete*/)
{
    // Nothing is pending when the run ends exactly on a batch boundary, and then no empty message
    // is sent.
    if (!pending_.empty())
        bridge_checksum_lines(pending_.c_str());
    pending_.clear();
    pending_lines_ = 0;
    return {};
}

void ThumbnailDisplay::vga_frame(const VgaFrame& frame)
{
    // The binary search relies on frames_ being in ascending order.
    if (!std::binary_search(frames_.begin(), frames_.end(), frame.number))
        return;
    frame_to_rgba8888(frame, rgba_);
    for (int y = 0; y < height_; ++y) {
        // Doubling keeps the centre in integers: at height 50, row 0 reads source row 2 and row 49
        // reads 198.
        const int sy = (2 * y + 1) * 200 / (2 * height_);
        for (int x = 0; x < width_; ++x)
            small_[static_cast<size_t>(y) * width_ + x] =
                rgba_[static_cast<size_t>(sy) * 320 + (2 * x + 1) * 320 / (2 * width_)];
    }
    bridge_frame(reinterpret_cast<const uint8_t*>(small_.data()), static_cast<int>(frame.number));
}

