// The five platform operations: the only way the demo logic reaches the
// display hardware. They drive the emulated VGA device (platform/vga_device.h).
#pragma once

#include <cstdint>

// The VGA ports that the demo uses.
inline constexpr uint16_t PORT_DAC_READ_INDEX = 0x3C7;
inline constexpr uint16_t PORT_DAC_WRITE_INDEX = 0x3C8;
inline constexpr uint16_t PORT_DAC_DATA = 0x3C9;
inline constexpr uint16_t PORT_INPUT_STATUS = 0x3DA;
inline constexpr uint8_t STATUS_VERTICAL_RETRACE = 8;  // bit 3 of the input status

// Video BIOS mode set: 0x13 = 320 x 200 x 256 (memory cleared, default
// palette), 0x03 = back to text mode.
void set_video_mode(uint8_t mode);
void port_write(uint16_t port, uint8_t value);
uint8_t port_read(uint16_t port);
// Copies length bytes to video memory at offset; bytes past the 64000 of
// mode 13h are dropped.
void video_memory_write(uint32_t offset, const uint8_t* source, uint32_t length);
// Returns after at least the given time (real or virtual, as the clock says).
void delay_ms(uint32_t milliseconds);

// The handle for the video memory at a real-mode segment; video_memory_write
// needs no handle here, so this only hands out a stable token.
int32_t platform_segment_to_selector(uint16_t segment);
