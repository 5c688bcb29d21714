#include "browser_display.h"

#include "browser_bridge.h"
#include "displays/frame_pixels.h"
#include "displays/headless/checksum_display.h"

namespace {
// Lines per batch: the page gets its turn about 55 times over the demo.
constexpr uint32_t CHECKSUM_BATCH_LINES = 128;
}  // namespace

void frame_to_rgba(const VgaFrame& frame, std::array<uint32_t, VGA_VRAM_BYTES>& out)
{
    uint32_t lut[256];
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t* rgb = frame.dac.data() + i * 3;
        // Little-endian: the lowest byte (red) comes first in memory.
        lut[i] = 0xFF000000u | uint32_t{dac_widen(rgb[2])} << 16 |
                 uint32_t{dac_widen(rgb[1])} << 8 | dac_widen(rgb[0]);
    }
    for (uint32_t i = 0; i < VGA_VRAM_BYTES; ++i)
        out[i] = lut[frame.vram[i]];
}

void CanvasDisplay::vga_mode_set(uint8_t mode)
{
    bridge_mode(mode);
}

void CanvasDisplay::vga_frame(const VgaFrame& frame)
{
    if (frame.number < first_shown_)
        return;
    frame_to_rgba(frame, rgba_);
    bridge_frame(reinterpret_cast<const uint8_t*>(rgba_.data()), static_cast<int>(frame.number));
}

void ChecksumLinesDisplay::vga_frame(const VgaFrame& frame)
{
    pending_ += checksum_line(frame);
    pending_ += '\n';
    if (++pending_lines_ == CHECKSUM_BATCH_LINES) {
        finish();
        bridge_sleep_ms(0);
    }
}

void ChecksumLinesDisplay::finish()
{
    if (pending_.empty())
        return;
    bridge_checksum_lines(pending_.c_str());
    pending_.clear();
    pending_lines_ = 0;
}
