/*
 * Computes the CRC in one libdeflate call, starting from 0.
 */
#include "displays/headless/frame_crc.h"

#include <libdeflate.h>

uint32_t frame_crc32(std::span<const uint8_t> bytes)
{
    return libdeflate_crc32(0, bytes.data(), bytes.size());
}
