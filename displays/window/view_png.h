// Writes the window's view (a scaled 0xFFRRGGBB picture) as an RGB PNG with
// libpng: the screenshot of the picture as shown, beside F12's raw frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Returns "" on success, else a message naming the file and the problem; a
// file that could not be written whole is removed.
std::string png_write_rgb(const std::string& path, int width, int height,
                          std::span<const uint32_t> pixels);
