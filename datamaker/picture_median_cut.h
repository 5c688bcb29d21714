// A small portable quantiser for the lens picture, used where libimagequant
// is not at hand (the WebAssembly page): median cut at the DAC's 6-bit
// levels, then Floyd-Steinberg dithering to the nearest colour.
#pragma once

#include <cstdint>
#include <vector>

// The 320 x 200 RGBA frame (picture_fit) quantised to 255 colours, entry 0
// kept black: the bytes of the picture file (lens_bmp::encode). The same
// input gives the same file on every build.
std::vector<uint8_t> picture_median_cut(const std::vector<uint8_t>& rgba);
