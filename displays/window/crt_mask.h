// The look of a CRT, in the presentation only: each row of VGA pixels is
// brightest in its middle and dark towards its top and bottom edge (the
// beam's scanline, with a gap to the next), and each output column favours
// red, green or blue in turn (an aperture grille). The factors average to 1
// over the picture and bend mid tones most (black and white stay), so that
// the picture keeps its brightness. Only worth it, and only applied, when a
// VGA pixel is at least 3 output pixels tall.
//
// Every factor is a whole number of 1/128 and every step of the arithmetic
// fits 16 bits, so the byte loops vectorise with 16-bit lanes. The sharp
// scaler applies the mask in the same pass as its scale, to just the pixels
// it writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "displays/window/picture_layout.h"

class CrtMask {
public:
    // True when the picture is large enough for the effect (3x and more).
    static bool applies(const PictureRect& dest) { return dest.h >= 600 && dest.w >= 960; }

    // Prepares the factors for a picture size.
    void configure(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Multiplies the picture (width x height pixels of 0x..RRGGBB, pitch
    // pixels apart) by the mask.
    void apply(uint32_t* pixels, int pitch) const { apply(pixels, pitch, {0, 0, width_, height_}); }
    // The same for one rectangle of the picture (in its coordinates, clipped
    // to it): pixels still points at the picture's top left corner.
    void apply(uint32_t* pixels, int pitch, PictureRect rect) const;

    // Output row y, columns [x0, x1), from in (pixel x0 of a row) into out
    // (pixel x0 of row y): the mask times in. in may be out.
    void apply_row(const uint32_t* in, uint32_t* out, int y, int x0, int x1) const;
    // The same times the blend of two rows, a * (256 - weight) + b * weight
    // over 256 (as the scaler blends them), in one pass.
    void apply_blended_row(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int y,
                           int x0, int x1) const;

    // The mask's factors as 0xAARRGGBB for a renderer's multiply blend,
    // which gives a channel the factor colour + 1 - alpha: below 1 with the
    // alpha opaque, above 1 with it transparent. (A plain multiply: what it
    // lifts past white is lost, unlike the CPU's curve.)
    std::vector<uint32_t> multiply_texture() const;

    // A row's factor and a column's red, green and blue factors, in 1/128
    // (a channel's factor is their product).
    unsigned row_factor(int y) const;
    unsigned column_factor(int x, int channel) const;

    // One channel under a factor of 128 + delta (1/128): what every pixel
    // goes through; delta within DELTA_LEAST..DELTA_MOST.
    static uint8_t curve(uint8_t v, int delta);
    static constexpr int DELTA_LEAST = -100, DELTA_MOST = 75;

    // A VGA row is drawn in this many phases of its height, each output row
    // in the level of the one it falls in.
    static constexpr int PHASES = 8;

private:
    // The factors of output row y from column x on, a byte per channel.
    const int8_t* deltas(int y, int x) const;

    int width_ = 0, height_ = 0;
    std::vector<uint8_t> row_phase_;               // per output row
    std::array<uint16_t, PHASES> phase_factor_{};  // in 1/128
    std::vector<uint32_t> columns_;                // per output column, the channels' factors packed as a pixel
    std::vector<int8_t> deltas_;                   // per phase, a row of factors - 128, a byte per channel
};
