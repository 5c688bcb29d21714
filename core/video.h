// The frame operations that every scene uses, the palette records and the
// program-wide video globals. Everything here reaches the display only
// through the five platform operations.
#pragma once

#include <cstdint>

#include "core/bitmap.h"

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

struct Palette {
    Rgb entries[256];
};
static_assert(sizeof(Palette) == 768, "a palette is 768 bytes with no gaps");

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int SCREEN_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;

extern Bitmap* screen_buffer;    // the 320 x 200 picture that is shown
extern int32_t vga_selector;     // handle for video memory
extern Palette shadow_palette;   // the program's copy of the DAC

void video_init();
void video_shutdown();

// Copies the first 64000 bytes of the bitmap to video memory.
void screen_present(const Bitmap* bitmap);

// Returns at the end of a vertical retrace (the start of the next frame).
void wait_retrace();

// Linear gradient into DAC entries first..last; does not touch shadow_palette.
void dac_ramp(uint8_t first, uint8_t last, uint8_t r0, uint8_t g0, uint8_t b0,
              uint8_t r1, uint8_t g1, uint8_t b1);

// The whole DAC read back; does not touch shadow_palette.
Palette palette_get_all();
