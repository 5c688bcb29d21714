// The CRC-32 (zlib's) of the 192000 bytes of 6-bit red, green and blue that
// a frame shows, taken straight from the video memory and the DAC without
// writing those bytes: the CRC is linear, so the part each pixel adds at each
// place of an eight-pixel block is a table of the 256 colours, made once per
// frame from the DAC. Per block: eight lookups for the pixels and four to
// carry the running CRC across the block's 24 bytes (slicing-by-24); the
// frame's four quarters run as four chains the processor overlaps.
#pragma once

#include <cstdint>

#include "platform/vga_device.h"

uint32_t rgb6_crc32(const VgaFrame& frame);
