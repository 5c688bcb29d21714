/*
 * Gets zlib's starting value from a null-buffer call, then feeds it all bytes.
 */
#include "displays/headless/frame_crc.h"

#include <zlib.h>

uint32_t frame_crc32(std::span<const uint8_t> bytes)
{
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}
