// Palette writes, reads, rotation and fades on the VGA DAC.
//
// The DAC is reached only through port_write/port_read with the index-then-
// data protocol: 0x3C8 selects the entry to write, 0x3C7 the entry to read,
// and 0x3C9 carries red, green and blue in turn, moving to the next entry
// after blue. `shadow_palette` (core/video.h) is the program's copy of what
// it has written, so that whole-palette effects need no read-back.
//
// Components are 6-bit values held in bytes. A component above 63 is written
// unchanged: the DAC keeps its low 6 bits while the shadow keeps the byte.
#pragma once

#include <cstdint>

#include "core/video.h"

// One entry into the DAC and into the shadow.
void palette_set(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
// One entry into the DAC only.
void palette_set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b);

// One colour into entries first..last, DAC and shadow. The write index is
// always sent, then one colour per entry relying on the DAC's auto-increment.
// The run ends before entry (last + 1) taken in 8 bits, so:
//  - first > last writes no entry (only the write index);
//  - a run ending at entry 255 writes no entry at all (only the write
//    index), because last + 1 wraps to 0. Use palette_set for entry 255.
void palette_set_range(uint8_t first, uint8_t last, uint8_t r, uint8_t g, uint8_t b);
// The same into the DAC only; the same rules for first > last and for 255.
void palette_set_range_dac(uint8_t first, uint8_t last, uint8_t r, uint8_t g, uint8_t b);

// One entry read back from the DAC; the shadow is not consulted.
Rgb palette_get(uint8_t index);

// All 256 entries into the DAC (one index write, 768 data writes), then
// copied into the shadow.
void palette_set_all(Palette palette);

// Moves the colours of entries first..last one place within that run in the
// shadow and rewrites the run to the DAC. direction != 0 moves them upward
// (entry i takes entry i - 1, the last wraps to first), 0 downward (entry i
// takes entry i + 1, the first wraps to last). first == last does nothing.
// The run must satisfy 0 <= first < last <= 255; any other run does nothing.
void palette_rotate(int32_t first, int32_t last, int32_t direction);

// Blocking fades. Each pass moves every shadow component one step toward its
// target, writes the whole palette and then waits delay_ms milliseconds; a
// pass that changes nothing ends the fade without writing or waiting. A
// negative delay waits 0 ms.
//
// palette_fade_to starts from what the shadow says the DAC holds.
void palette_fade_to(Palette target, int32_t delay_ms);
// Fades the DAC to black, then puts the shadow back to its colours from
// before the fade (so the DAC is black while the shadow keeps the colours,
// and a later palette_fade_in can bring them back).
void palette_fade_out(int32_t delay_ms);
// Zeroes the shadow (the DAC is expected to be black already, as
// palette_fade_out leaves it), then fades to the target.
void palette_fade_in(Palette target, int32_t delay_ms);
