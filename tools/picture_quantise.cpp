#include "tools/picture_quantise.h"

#include <array>
#include <memory>

#include <libimagequant.h>

#include "tools/lens_bmp.h"

std::vector<uint8_t> picture_fit(const Rgba& src, bool crop)
{
    constexpr int W = lens_bmp::WIDTH, H = lens_bmp::HEIGHT;
    const double sx = double(W) / src.width, sy = double(H) / src.height;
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

std::vector<uint8_t> picture_quantise(std::vector<uint8_t>& rgba)
{
    using Attr = std::unique_ptr<liq_attr, void (*)(liq_attr*)>;
    using Image = std::unique_ptr<liq_image, void (*)(liq_image*)>;
    using Result = std::unique_ptr<liq_result, void (*)(liq_result*)>;
    Attr attr(liq_attr_create(), liq_attr_destroy);
    liq_set_max_colors(attr.get(), 255);
    liq_set_min_posterization(attr.get(), 2);  // the DAC has 6 bits per component
    Image image(liq_image_create_rgba(attr.get(), rgba.data(), lens_bmp::WIDTH, lens_bmp::HEIGHT, 0),
                liq_image_destroy);
    if (!image)
        return {};
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK)
        return {};
    Result result(raw, liq_result_destroy);
    liq_set_dithering_level(result.get(), 1.0f);

    std::vector<uint8_t> pixels(static_cast<size_t>(lens_bmp::WIDTH) * lens_bmp::HEIGHT);
    if (liq_write_remapped_image(result.get(), image.get(), pixels.data(), pixels.size()) != LIQ_OK)
        return {};
    const liq_palette* palette = liq_get_palette(result.get());

    // Entry 0 stays black; the quantised colours follow from entry 1.
    std::array<lens_bmp::Colour, 256> colours{};
    auto level = [](unsigned v) { return lens_bmp::from_level(static_cast<int>((v * 63 + 127) / 255)); };
    for (unsigned i = 0; i < palette->count && i < 255; ++i)
        colours[i + 1] = {level(palette->entries[i].r), level(palette->entries[i].g),
                          level(palette->entries[i].b)};
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(p + 1);

    return lens_bmp::encode(colours, pixels);
}
