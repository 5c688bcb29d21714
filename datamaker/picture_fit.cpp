/*
 * Fits a decoded picture into the fixed-size frame. The scale and the offsets map a point of the
 * frame back to the source; 16 such points per pixel are read with bilinear weights and averaged.
 * The source needs a width and height above zero, because the scale divides by them.
 */
#include "datamaker/picture_fit.h"

#include "datamaker/lens_bmp.h"

std::vector<uint8_t> picture_fit(const Rgba& src, bool crop)
{
    constexpr int W = lens_bmp::WIDTH, H = lens_bmp::HEIGHT;
    const double sx = double(W) / src.width, sy = double(H) / src.height;
    // Letterboxing takes the smaller ratio, cropping the larger. For a 640 x 480 source the ratios
    // are 0.5 and 0.417: letterboxed it is 267 wide with bars of about 27, cropped it is 240 high
    // with top = -20.
    const double scale = crop ? (sx > sy ? sx : sy) : (sx < sy ? sx : sy);
    const double shown_w = src.width * scale, shown_h = src.height * scale;
    const double left = (W - shown_w) / 2.0, top = (H - shown_h) / 2.0;

    auto texel = [&](int x, int y, int c) {
        x = x < 0 ? 0 : (x >= src.width ? src.width - 1 : x);
        y = y < 0 ? 0 : (y >= src.height ? src.height - 1 : y);
        const uint8_t* p = &src.pixels[(static_cast<size_t>(y) * src.width + x) * 4];
        return p[c] * (p[3] / 255.0);  // premultiplied: transparent is black
    };
    std::vector<uint8_t> out(static_cast<size_t>(W) * H * 4, 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            double sum[3] = {0, 0, 0};
            int samples = 0;
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    const double u = (x + (i + 0.5) / 4 - left) / scale - 0.5;
                    const double v = (y + (j + 0.5) / 4 - top) / scale - 0.5;
                    if (u < -0.5 || v < -0.5 || u > src.width - 0.5 || v > src.height - 0.5) {
                        ++samples;  // a letterbox bar: black
                        continue;
                    }
                    // The cast rounds towards zero, so values from -0.5 up to 0 are set to -1 by
                    // hand: u = -0.25 gives u0 = -1 and fu = 0.75, and texel() clamps the outer
                    // column.
                    const int u0 = static_cast<int>(u < 0 ? -1 : u), v0 = static_cast<int>(v < 0 ? -1 : v);
                    const double fu = u - u0, fv = v - v0;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += (texel(u0, v0, c) * (1 - fu) + texel(u0 + 1, v0, c) * fu) * (1 - fv) +
                                  (texel(u0, v0 + 1, c) * (1 - fu) + texel(u0 + 1, v0 + 1, c) * fu) * fv;
                    ++samples;
                }
            }
            uint8_t* p = &out[(static_cast<size_t>(y) * W + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(sum[c] / samples + 0.5);
            p[3] = 255;
        }
    }
    return out;
}
