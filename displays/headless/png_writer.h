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
