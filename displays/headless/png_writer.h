// Writes 8-bit indexed PNG files with libpng.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/vga_device.h"

// Writes a frame as an indexed PNG whose palette is the DAC widened to 8 bits,
// whole or not at all (an existing file of that name is replaced only by a
// complete one). Returns an empty string on success, else one line naming
// the file (`shown`, default: path) and the problem.
std::string png_write_frame(const std::string& path, const VgaFrame& frame,
                            const std::string& shown = {});

// Writes an 8-bit RGB picture (three bytes a pixel, rows top down) as a PNG,
// whole or not at all, as png_write_frame does.
std::string png_write_rgb8(const std::string& path, int width, int height,
                           std::span<const uint8_t> rgb, const std::string& shown = {});
