#include "displays/headless/checksum_display.h"

#include <array>
#include <cinttypes>

#include "displays/frame_pixels.h"
#include "displays/headless/frame_crc.h"

std::string checksum_line(const VgaFrame& frame)
{
    static std::array<uint8_t, VGA_VRAM_BYTES * 3> rgb;
    frame_to_rgb6(frame, rgb);
    char line[64];
    std::snprintf(line, sizeof line, "%" PRIu64 " %08" PRIx32 " %08" PRIx32, frame.number,
                  frame_crc32(frame.vram), frame_crc32(rgb));
    return line;
}

void ChecksumDisplay::vga_frame(const VgaFrame& frame)
{
    if (finished_)
        return;
    std::string line = checksum_line(frame);
    line += '\n';
    out_.write(line);
}

std::string ChecksumDisplay::vga_finish(bool /*complete*/)
{
    if (!finished_) {
        finished_ = true;
        error_ = out_.commit();
    }
    return error_;
}
