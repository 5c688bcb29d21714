// Turning a captured frame into colours, shared by every display.
#pragma once

#include <cstdint>
#include <span>

#include "platform/vga_device.h"

// A 6-bit DAC component widened to 8 bits so that 0 -> 0 and 63 -> 255.
constexpr uint8_t dac_widen(uint8_t component)
{
    return static_cast<uint8_t>((component << 2) | (component >> 4));
}

// Writes the 6-bit red, green and blue components (0..63) of every pixel,
// 192000 bytes.
void frame_to_rgb6(const VgaFrame& frame, std::span<uint8_t, VGA_VRAM_BYTES * 3> out);

// Writes one 32-bit pixel per byte of video memory as 0xFFRRGGBB (8-bit
// components), the layout of SDL's ARGB8888 and of a little-endian BGRA.
void frame_to_argb8888(const VgaFrame& frame, std::span<uint32_t, VGA_VRAM_BYTES> out);

// Writes one 32-bit pixel per byte of video memory as 0xFFBBGGRR, which a
// little-endian machine stores as the bytes R, G, B, A of a canvas ImageData.
void frame_to_rgba8888(const VgaFrame& frame, std::span<uint32_t, VGA_VRAM_BYTES> out);
