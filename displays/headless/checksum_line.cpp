/*
 * Formats the number and both CRCs on the stack; even a 20-digit number needs only 39 of the 64
 * bytes.
 */
#include "displays/headless/checksum_line.h"

#include <cinttypes>
#include <cstdio>

#include "displays/headless/frame_crc.h"
#include "displays/headless/rgb6_crc.h"

std::string checksum_line(const VgaFrame& frame)
{
    char line[64];
    std::snprintf(line, sizeof line, "%" PRIu64 " %08" PRIx32 " %08" PRIx32, frame.number,
                  frame_crc32(frame.vram), rgb6_crc32(frame));
    return line;
}
