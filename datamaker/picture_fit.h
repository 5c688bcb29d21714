// The picture converter's scaling: a decoded picture fitted into the lens
// scene's 320 x 200 frame. Portable (the page builds it too).
#pragma once

#include <cstdint>
#include <vector>

#include "datamaker/rgba.h"

// Scales to 320 x 200 RGBA with the aspect kept, letterboxed or (crop)
// filling the frame, averaging 4 x 4 bilinear samples per pixel, over black
// (also where the source is transparent).
std::vector<uint8_t> picture_fit(const Rgba& src, bool crop);
