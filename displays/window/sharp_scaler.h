// The sharp picture scale done on the CPU, for renderers without a GPU
// (software rendering, where the two-pass scale through a target texture
// costs a core): the same result as enlarging by whole factors with nearest
// neighbour and then scaling linearly to the destination, in one pass.
// Output rows that come from the same pair of source rows are copies, so
// most of the work is one horizontal pass over the 200 source rows.
//
// Only what changed is scaled again: the scaler keeps the picture it scaled
// last and writes just the output pixels whose source pixels differ (a
// moving lens over a still background, sparks over black), so the output
// must still hold what the previous scale left there.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "displays/window/crt_mask.h"
#include "displays/window/picture_layout.h"

class SharpScaler {
public:
    // Prepares the tables for a layout (its destination size and prescale);
    // the next scale writes the whole output.
    void configure(const PictureLayout& layout);
    int width() const { return width_; }
    int height() const { return height_; }
    // The output no longer holds the last picture (something else drew
    // there): the next scale writes all of it.
    void invalidate() { have_previous_ = false; }
    // The CRT mask over every pixel written, in the same pass (nullptr: the
    // plain picture). The mask is configured for width() x height(); a
    // change writes the whole output next time.
    void set_mask(const CrtMask* mask);

    // Scales a 320 x 200 picture of 0xAARRGGBB pixels into out, which has
    // height() rows of width() pixels, pitch pixels apart, writing the pixels
    // that differ from the last picture scaled into it and every pixel of the
    // rewrite rectangles (in output coordinates: where something was painted
    // over the picture). Returns rectangles around what it wrote, for the
    // screen to take (few, and they may hold unchanged pixels too).
    std::span<const PictureRect> scale(std::span<const uint32_t> source, uint32_t* out, int pitch,
                                       std::span<const PictureRect> rewrite = {});
    // Exactly the pixels the last scale wrote, as runs along rows (for an
    // effect applied to each new pixel once), each a rectangle one row high.
    std::span<const PictureRect> written_runs() const { return runs_; }

private:
    struct Tap {
        uint16_t first;   // source pixel (column or row) of the left/top sample
        uint16_t second;  // and of the right/bottom one
        uint16_t weight;  // of the second, 0..256
    };
    // Output pixels [begin, end) of a row.
    struct Span {
        int begin = 0, end = 0;
        bool empty() const { return begin >= end; }
        void add(Span other);
    };
    static std::vector<Tap> taps(int source, int prescale, int dest);
    static bool same_tap(const Tap& a, const Tap& b);
    // The output columns that read source tiles [first, last].
    Span tiles_reach(int first, int last) const;
    // Writes output row y over span from the scaled rows.
    void write_row(uint32_t* out, int pitch, int y, Span span);

    int width_ = 0, height_ = 0;
    std::vector<Tap> columns_, rows_;
    std::vector<uint16_t> column_first_, column_second_, column_weight_;  // columns_ as three arrays (vectorises)
    std::vector<Span> tile_reach_;        // per tile of a source row: the output columns reading it
    std::vector<uint32_t> scaled_rows_;   // every source row scaled across: 200 x width
    std::vector<uint32_t> previous_;      // the picture scaled last
    bool have_previous_ = false;
    const CrtMask* mask_ = nullptr;
    std::vector<uint64_t> changed_tiles_; // per source row: a bit per tile that changed
    std::vector<PictureRect> written_, runs_;
    std::vector<Span> row_spans_;          // one output row's spans to write (kept: no allocation a frame)
};
