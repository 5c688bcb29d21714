// The picture converter's second half: a decoded picture scaled into the
// lens scene's 320 x 200 frame and quantised to its 256-colour file.
#pragma once

#include <cstdint>
#include <vector>

#include "datamaker/picture_fit.h"

// The 320 x 200 RGBA frame quantised with dithering to 255 colours at the
// DAC's 6-bit precision, entry 0 kept black: the bytes of the picture file
// (lens_bmp::encode). Empty when libimagequant fails.
std::vector<uint8_t> picture_quantise(std::vector<uint8_t>& rgba);
