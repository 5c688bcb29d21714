// The look of a CRT, in the presentation only: each row of VGA pixels dims
// softly towards its top and bottom edge (scanlines) and each output column
// favours red, green or blue in turn (an aperture grille). Only worth it,
// and only applied, when a VGA pixel is at least 3 output pixels tall.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "displays/window/picture_layout.h"

class CrtMask {
public:
    // True when the picture is large enough for the effect (3x and more).
    static bool applies(const PictureRect& dest) { return dest.h >= 600 && dest.w >= 960; }

    // Prepares the factors for a picture size.
    void configure(int width, int height);
    // Multiplies the picture (width x height pixels of 0x..RRGGBB, pitch
    // pixels apart) by the mask.
    void apply(uint32_t* pixels, int pitch) const { apply(pixels, pitch, {0, 0, width_, height_}); }
    // The same for one rectangle of the picture (in its coordinates, clipped
    // to it): pixels still points at the picture's top left corner.
    void apply(uint32_t* pixels, int pitch, PictureRect rect) const;
    // The mask itself as 0xFFRRGGBB factors (255 = 1), for a renderer to
    // multiply with.
    std::vector<uint32_t> factors() const;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint16_t> rows_;                    // brightness of each output row, 0..256
    std::vector<std::array<uint16_t, 3>> columns_;  // red, green, blue of each column, 0..256
};
