// The displacement and span tables: for every pixel of every lens type's
// box, where in a 320-wide image its colour comes from, and for every box
// row, which columns are drawn. Built once, before the lenses are launched.
#include <cmath>

#include "demo/real.h"
#include "scenes/lens/lens_ops.h"

void lens_build_tables(int32_t* displacement, uint8_t* span_start, uint8_t* span_end)
{
    int32_t n = 0;
    for (int32_t t = 0; t < LENS_TYPE_COUNT; ++t) {
        const int32_t R = lens_types[t].half_height;
        const int32_t A = lens_types[t].stretch;
        const int32_t S = lens_types[t].dome_square;
        const int32_t D = lens_types[t].unit_height;
        for (int32_t k = -R; k < R; ++k) {
            const int32_t row = t * LENS_SPAN_ROWS + R + k;
            enum { not_opened, open, closed } state = not_opened;
            float g = 1.0f;
            for (int32_t l = -R * A; l < R * A; ++l) {
                int32_t c = S - (l * l) / A - k * k;
                if (c <= 0)
                    c = 1;
                const float f = real_store(real_ext(std::sqrt(static_cast<double>(c))) / D);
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
                    const int32_t dy = real_to_int(real_ext(k) / g);
                    const int32_t dx = real_to_int(real_ext(l) / g);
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
