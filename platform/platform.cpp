/*
 * Forwards the display operations to the device vga_device() returns, keeping no state here; the
 * selector call alone touches no device.
 */
#include "platform/platform.h"

#include "platform/vga_device.h"

void set_video_mode(uint8_t mode)
{
    vga_device().set_mode(mode);
}

void port_write(uint16_t port, uint8_t value)
{
    vga_device().port_write(port, value);
}

uint8_t port_read(uint16_t port)
{
    return vga_device().port_read(port);
}

void video_memory_write(uint32_t offset, const uint8_t* source, uint32_t length)
{
    vga_device().memory_write(offset, source, length);
}

void delay_ms(uint32_t milliseconds)
{
    vga_device().delay_ms(milliseconds);
}

// The segment is widened unchanged, so 0xA000 gives 40960, never a negative value.
int32_t platform_segment_to_selector(uint16_t segment)
{
    return segment;
}
