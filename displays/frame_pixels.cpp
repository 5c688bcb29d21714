#include "displays/frame_pixels.h"

#include <array>
#include <cstring>

namespace {

// Maps the video memory to three bytes a pixel through a table of the 256
// colours, each entry four bytes long so that one 32-bit store writes a
// pixel (its fourth byte is overwritten by the next pixel; the last pixel is
// stored with three). Per byte of the frame: one load from the table and one
// store, several times faster than copying the three components.
template <typename Component>
void map_rgb(const VgaFrame& frame, uint8_t* out, Component component)
{
    std::array<std::array<uint8_t, 4>, 256> lut;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t* rgb = frame.dac.data() + i * 3;
        lut[i] = {component(rgb[0]), component(rgb[1]), component(rgb[2]), 0};
    }
    const uint8_t* vram = frame.vram.data();
    for (uint32_t i = 0; i + 1 < VGA_VRAM_BYTES; ++i)
        std::memcpy(out + i * 3, lut[vram[i]].data(), 4);
    std::memcpy(out + (VGA_VRAM_BYTES - 1) * 3, lut[vram[VGA_VRAM_BYTES - 1]].data(), 3);
}

}  // namespace

void frame_to_rgb6(const VgaFrame& frame, std::span<uint8_t, VGA_VRAM_BYTES * 3> out)
{
    map_rgb(frame, out.data(), [](uint8_t c) { return c; });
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
