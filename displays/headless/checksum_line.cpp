#include "displays/headless/checksum_line.h"

#include <array>
#include <cinttypes>
#include <cstdio>

#include "displays/frame_pixels.h"
#include "displays/headless/frame_crc.h"

std::string checksum_line(const VgaFrame& frame)
{
    thread_local std::array<uint8_t, VGA_VRAM_BYTES * 3> rgb;
    frame_to_rgb6(frame, rgb);
    char line[64];
    std::snprintf(line, sizeof line, "%" PRIu64 " %08" PRIx32 " %08" PRIx32, frame.number,
                  frame_crc32(frame.vram), frame_crc32(rgb));
    return line;
}
