// The displacement and span tables: for every pixel of every lens type's
// box, where in a 320-wide image its colour comes from, and for every box
// row, which columns are drawn. Built once, before the lenses are launched.
#include <array>
#include <cmath>

#include "core/real.h"
#include "scenes/lens/lens_ops.h"

namespace {

// Largest dome square of any type: the heights are looked up by c.
constexpr int32_t LENS_MAX_DOME_SQUARE = 5200;

// Largest half width R * A of any type.
constexpr int32_t LENS_MAX_HALF_WIDTH = 128;

// The truncated offsets k / g and l / g of the pixels of one box row. The
// dome height g of (k, l) equals that of (k, -l), and the quotients only
// change sign with l, so each pair is computed once for l and -l: dy[|l|]
// and dx[|l|] hold the offsets of column -|l|.
struct RowOffsets {
    std::array<bool, LENS_MAX_HALF_WIDTH + 1> known;
    std::array<int32_t, LENS_MAX_HALF_WIDTH + 1> dy, dx;
};

constexpr bool lens_types_fit()
{
    for (const LensType& lt : lens_types)
        if (lt.dome_square < 1 || lt.dome_square > LENS_MAX_DOME_SQUARE ||
            lt.half_height * lt.stretch > LENS_MAX_HALF_WIDTH)
            return false;
    return true;
}
static_assert(lens_types_fit(), "a lens type outgrows the height or offset tables");

}  // namespace

void lens_build_tables(int32_t* displacement, uint8_t* span_start, uint8_t* span_end)
{
    // height[c] = sqrt(c) / D, stored as a float, for c in 1..S of one type.
    std::array<float, LENS_MAX_DOME_SQUARE + 1> height;
    RowOffsets offsets;
    int32_t n = 0;
    for (int32_t t = 0; t < LENS_TYPE_COUNT; ++t) {
        const int32_t R = lens_types[t].half_height;
        const int32_t A = lens_types[t].stretch;
        const int32_t S = lens_types[t].dome_square;
        const int32_t D = lens_types[t].unit_height;
        for (int32_t c = 1; c <= S; ++c)
            height[c] = real_store(real_ext(std::sqrt(static_cast<double>(c))) / D);
        for (int32_t k = -R; k < R; ++k) {
            offsets.known.fill(false);
            const int32_t row = t * LENS_SPAN_ROWS + R + k;
            enum { not_opened, open, closed } state = not_opened;
            float g = 1.0f;
            for (int32_t l = -R * A; l < R * A; ++l) {
                int32_t c = S - (l * l) / A - k * k;
                if (c <= 0)
                    c = 1;
                const float f = height[c];
                if (f > 1.0f && state == not_opened) {
                    state = open;
                    span_start[row] = static_cast<uint8_t>(R * A + l + 1);
                    g = 1.0f;
                } else if (f <= 1.0f && state == open) {
                    state = closed;
                    span_end[row] = static_cast<uint8_t>(R * A + l);
                    g = 1.0f;
                } else {
                    g = f;
                }
                if (g > 1.0f) {
                    // g is the height f here, the same for l and -l.
                    const int32_t m = l < 0 ? -l : l;
                    if (!offsets.known[m]) {
                        offsets.dy[m] = real_to_int(real_ext(k) / g);
                        offsets.dx[m] = real_to_int(real_ext(-m) / g);
                        offsets.known[m] = true;
                    }
                    const int32_t dy = offsets.dy[m];
                    const int32_t dx = l < 0 ? offsets.dx[m] : -offsets.dx[m];
                    displacement[n] = (dy + R) * 320 + dx + R * A;
                } else {
                    displacement[n] = 0;
                }
                ++n;
            }
            if (g > 1.0f)
                span_end[row] = static_cast<uint8_t>(2 * R * A);
        }
    }
}
