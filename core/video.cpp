/*
 * Switches the display into graphics mode and back, copies finished frames to video memory and
 * programs the palette through the DAC ports. video_init() has to run before screen_buffer or
 * shadow_palette is used; video_shutdown() destroys the buffer and leaves the pointer null.
 */
#include "core/video.h"

#include "core/real.h"
#include "platform/platform.h"

Bitmap* screen_buffer = nullptr;
int32_t vga_selector = 0;
Palette shadow_palette{};

void video_init()
{
    set_video_mode(0x13);
    vga_selector = platform_segment_to_selector(0xA000);
    shadow_palette = palette_get_all();
    screen_buffer = bitmap_create_screen();
}

void video_shutdown()
{
    set_video_mode(0x03);
    bitmap_destroy(screen_buffer);
    screen_buffer = nullptr;
}

void screen_present(const Bitmap* bitmap)
{
    video_memory_write(0, bitmap->pixels, SCREEN_BYTES);
}

void wait_retrace()
{
    // A call made during a retrace passes this loop at once and returns when that same retrace
    // ends.
    while ((port_read(PORT_INPUT_STATUS) & STATUS_VERTICAL_RETRACE) == 0) {
    }
    while ((port_read(PORT_INPUT_STATUS) & STATUS_VERTICAL_RETRACE) != 0) {
    }
}

void dac_ramp(uint8_t first, uint8_t last, uint8_t r0, uint8_t g0, uint8_t b0,
              uint8_t r1, uint8_t g1, uint8_t b1)
{
    // Both ends count, and the step is added before each write: for entries 0..3 from 0 to 40, n
    // is 4 and the values are 10, 20, 30, 40.
    const int n = int{last} - int{first} + 1;
    const float step_r = real_store(real_ext(int{r1} - int{r0}) / n);
    const float step_g = real_store(real_ext(int{g1} - int{g0}) / n);
    const float step_b = real_store(real_ext(int{b1} - int{b0}) / n);
    float r = r0;
    float g = g0;
    float b = b0;
    for (int i = first; i <= last; ++i) {
        r = real_store(real_ext(r) + step_r);
        g = real_store(real_ext(g) + step_g);
        b = real_store(real_ext(b) + step_b);
        port_write(PORT_DAC_WRITE_INDEX, static_cast<uint8_t>(i));
        port_write(PORT_DAC_DATA, static_cast<uint8_t>(real_to_int(r)));
        port_write(PORT_DAC_DATA, static_cast<uint8_t>(real_to_int(g)));
        port_write(PORT_DAC_DATA, static_cast<uint8_t>(real_to_int(b)));
    }
}

Palette palette_get_all()
{
    Palette palette;
    // The DAC advances by itself after each read, so one index write serves all 768.
    port_write(PORT_DAC_READ_INDEX, 0);
    for (Rgb& entry : palette.entries) {
        entry.r = port_read(PORT_DAC_DATA);
        entry.g = port_read(PORT_DAC_DATA);
        entry.b = port_read(PORT_DAC_DATA);
    }
    return palette;
}
