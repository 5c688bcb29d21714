#include "displays/headless/checksum_display.h"

#include <array>
#include <cinttypes>

#include <zlib.h>

#include "displays/frame_pixels.h"

namespace {
uint32_t crc32_of(const uint8_t* data, size_t size)
{
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}
}  // namespace

std::string checksum_line(const VgaFrame& frame)
{
    static std::array<uint8_t, VGA_VRAM_BYTES * 3> rgb;
    frame_to_rgb6(frame, rgb);
    char line[64];
    std::snprintf(line, sizeof line, "%" PRIu64 " %08" PRIx32 " %08" PRIx32, frame.number,
                  crc32_of(frame.vram.data(), frame.vram.size()), crc32_of(rgb.data(), rgb.size()));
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
