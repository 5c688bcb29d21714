/*
 * Runs the scaled frame through libimagequant and hands the indexed pixels with their colour table
 * to the BMP encoder. Indices and palette both move up by one so that entry 0 is left black. A
 * failed quantising or remapping step returns an empty vector.
 */
#include "tools/picture_quantise.h"

#include <array>
#include <memory>

#include <libimagequant.h>

#include "datamaker/lens_bmp.h"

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
    // Read after remapping, which may still adjust the palette; the result owns it.
    const liq_palette* palette = liq_get_palette(result.get());

    // Entry 0 stays black; the quantised colours follow from entry 1.
    std::array<lens_bmp::Colour, 256> colours{};
    // Rounds 8 bits to a DAC level from 0 to 63: 128 gives (8064 + 127) / 255 = 32.
    auto level = [](unsigned v) { return lens_bmp::from_level(static_cast<int>((v * 63 + 127) / 255)); };
    for (unsigned i = 0; i < palette->count && i < 255; ++i)
        colours[i + 1] = {level(palette->entries[i].r), level(palette->entries[i].g),
                          level(palette->entries[i].b)};
    // Indices run from 0 to 254 for at most 255 colours, so adding 1 cannot wrap.
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(p + 1);

    return lens_bmp::encode(colours, pixels);
}
