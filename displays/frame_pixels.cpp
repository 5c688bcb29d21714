#include "displays/frame_pixels.h"

namespace {

template <typename Out, typename Convert>
void map_pixels(const VgaFrame& frame, Out* out, Convert convert)
{
    for (uint32_t i = 0; i < VGA_VRAM_BYTES; ++i)
        convert(frame.dac.data() + frame.vram[i] * 3u, out + i * (sizeof(Out) == 1 ? 3 : 1));
}

}  // namespace

void frame_to_rgb6(const VgaFrame& frame, std::span<uint8_t, VGA_VRAM_BYTES * 3> out)
{
    map_pixels(frame, out.data(), [](const uint8_t* rgb, uint8_t* dst) {
        dst[0] = rgb[0];
        dst[1] = rgb[1];
        dst[2] = rgb[2];
    });
}

void frame_to_rgb8(const VgaFrame& frame, std::span<uint8_t, VGA_VRAM_BYTES * 3> out)
{
    map_pixels(frame, out.data(), [](const uint8_t* rgb, uint8_t* dst) {
        dst[0] = dac_widen(rgb[0]);
        dst[1] = dac_widen(rgb[1]);
        dst[2] = dac_widen(rgb[2]);
    });
}

namespace {

// Packs every DAC entry once with `pack` (red, green, blue widened to 8 bits)
// and maps the video memory through that table.
template <typename Pack>
void map_packed(const VgaFrame& frame, std::span<uint32_t, VGA_VRAM_BYTES> out, Pack pack)
{
    uint32_t lut[256];
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t* rgb = frame.dac.data() + i * 3;
        lut[i] = pack(uint32_t{dac_widen(rgb[0])}, uint32_t{dac_widen(rgb[1])},
                      uint32_t{dac_widen(rgb[2])});
    }
    for (uint32_t i = 0; i < VGA_VRAM_BYTES; ++i)
        out[i] = lut[frame.vram[i]];
}

}  // namespace

void frame_to_argb8888(const VgaFrame& frame, std::span<uint32_t, VGA_VRAM_BYTES> out)
{
    map_packed(frame, out, [](uint32_t r, uint32_t g, uint32_t b) {
        return 0xFF000000u | r << 16 | g << 8 | b;
    });
}

void frame_to_rgba8888(const VgaFrame& frame, std::span<uint32_t, VGA_VRAM_BYTES> out)
{
    map_packed(frame, out, [](uint32_t r, uint32_t g, uint32_t b) {
        return 0xFF000000u | b << 16 | g << 8 | r;
    });
}
