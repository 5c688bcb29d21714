// The sharp picture scale done on the CPU, for renderers without a GPU
// (software rendering, where the two-pass scale through a target texture
// costs a core): the same result as enlarging by whole factors with nearest
// neighbour and then scaling linearly to the destination, in one pass.
// Output rows that come from the same pair of source rows are copies, so
// most of the work is one horizontal pass over the 200 source rows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "displays/window/picture_layout.h"

class SharpScaler {
public:
    // Prepares the tables for a layout (its destination size and prescale).
    void configure(const PictureLayout& layout);
    int width() const { return width_; }
    int height() const { return height_; }

    // Scales a 320 x 200 picture of 0xAARRGGBB pixels into out, which has
    // height() rows of width() pixels, pitch pixels apart.
    void scale(std::span<const uint32_t> source, uint32_t* out, int pitch);

private:
    struct Tap {
        uint16_t first;   // source pixel (column or row) of the left/top sample
        uint16_t second;  // and of the right/bottom one
        uint16_t weight;  // of the second, 0..256
    };
    static std::vector<Tap> taps(int source, int prescale, int dest);

    int width_ = 0, height_ = 0;
    std::vector<Tap> columns_, rows_;
    std::vector<uint32_t> scaled_rows_;  // every source row scaled across: 200 x width
};
