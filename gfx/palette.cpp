/*
 * Changes the colours of the VGA palette through the DAC's ports and keeps the shadow palette in
 * step where the call asks for it. Rotation and fades compute their new colours in memory, from
 * the shadow, and then send them out, so they depend on earlier writes having been recorded there.
 * The fades block: they alternate a whole-palette write with a wait until no component moves.
 */
#include "gfx/palette.h"

#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

namespace {

void write_colour(uint8_t r, uint8_t g, uint8_t b)
{
    port_write(PORT_DAC_DATA, r);
    port_write(PORT_DAC_DATA, g);
    port_write(PORT_DAC_DATA, b);
}

// Shared by both range writes: the end is last + 1 in 8 bits, so a run that
// ends at 255 has the end 0 and writes nothing.
void set_range(uint8_t first, uint8_t last, uint8_t r, uint8_t g, uint8_t b, bool shadow)
{
    port_write(PORT_DAC_WRITE_INDEX, first);
    const uint8_t end = static_cast<uint8_t>(last + 1);
    for (int i = first; i < end; ++i) {
        write_colour(r, g, b);
        if (shadow)
            shadow_palette.entries[i] = Rgb{r, g, b};
    }
}

void wait(int32_t delay)
{
    // A negative delay is turned into 0 before the cast, since -1 as uint32_t would be a wait of
    // 4294967295 ms.
    delay_ms(delay > 0 ? static_cast<uint32_t>(delay) : 0u);
}

// One step of every component toward the target; true when any moved.
bool step_toward(Palette& current, const Palette& target)
{
    bool changed = false;
    for (int i = 0; i < 256; ++i) {
        uint8_t* cur[3] = {&current.entries[i].r, &current.entries[i].g, &current.entries[i].b};
        const uint8_t want[3] = {target.entries[i].r, target.entries[i].g, target.entries[i].b};
        for (int c = 0; c < 3; ++c) {
            if (want[c] < *cur[c]) {
                --*cur[c];
                changed = true;
            }
        }
        // A component lowered above is still at or over its target, so this loop leaves it alone
        // and one call moves it by at most 1.
        for (int c = 0; c < 3; ++c) {
            if (want[c] > *cur[c]) {
                ++*cur[c];
                changed = true;
            }
        }
    }
    return changed;
}

}  // namespace

void palette_set(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    palette_set_dac(index, r, g, b);
    shadow_palette.entries[index] = Rgb{r, g, b};
}

void palette_set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    port_write(PORT_DAC_WRITE_INDEX, index);
    write_colour(r, g, b);
}

void palette_set_range(uint8_t first, uint8_t last, uint8_t r, uint8_t g, uint8_t b)
{
    set_range(first, last, r, g, b, true);
}

void palette_set_range_dac(uint8_t first, uint8_t last, uint8_t r, uint8_t g, uint8_t b)
{
    set_range(first, last, r, g, b, false);
}

Rgb palette_get(uint8_t index)
{
    // The DAC hands out red, green and blue in turn, so the three reads below must stay separate
    // statements in this order.
    port_write(PORT_DAC_READ_INDEX, index);
    Rgb colour;
    colour.r = port_read(PORT_DAC_DATA);
    colour.g = port_read(PORT_DAC_DATA);
    colour.b = port_read(PORT_DAC_DATA);
    return colour;
}

void palette_set_all(Palette palette)
{
    port_write(PORT_DAC_WRITE_INDEX, 0);
    for (const Rgb& entry : palette.entries)
        write_colour(entry.r, entry.g, entry.b);
    shadow_palette = palette;
}

void palette_rotate(int32_t first, int32_t last, int32_t direction)
{
    if (first == last)
        return;
    // Only a run inside the palette with first < last has a meaning; any
    // other would leave the DAC and the shadow apart or index past them.
    if (first < 0 || last > 255 || first > last)
        return;
    Rgb* entries = shadow_palette.entries;
    if (direction != 0) {
        const Rgb kept = entries[last];
        // Copies from the top down so that no entry is overwritten before it has been read: A B C
        // becomes C A B. The other branch runs upward for the same reason and gives B C A.
        for (int32_t i = last; i > first; --i)
            entries[i] = entries[i - 1];
        entries[first] = kept;
    } else {
        const Rgb kept = entries[first];
        for (int32_t i = first; i < last; ++i)
            entries[i] = entries[i + 1];
        entries[last] = kept;
    }
    port_write(PORT_DAC_WRITE_INDEX, static_cast<uint8_t>(first));
    for (int32_t i = first; i <= last; ++i)
        write_colour(entries[i].r, entries[i].g, entries[i].b);
}

void palette_fade_to(Palette target, int32_t delay)
{
    // The number of passes is the largest gap in any component: from 0 to 63 takes 63 writes and
    // waits, while a component with a gap of 10 is finished after 10.
    while (step_toward(shadow_palette, target)) {
        palette_set_all(shadow_palette);
        wait(delay);
    }
}

void palette_fade_out(int32_t delay)
{
    Palette working = shadow_palette;
    const Palette saved = shadow_palette;
    // Components drop by 1 a pass and stop at 0, so dark colours reach black before bright ones.
    // If the shadow is black already, the loop ends with nothing sent.
    for (;;) {
        bool changed = false;
        for (Rgb& entry : working.entries) {
            for (uint8_t* c : {&entry.r, &entry.g, &entry.b}) {
                if (*c != 0) {
                    --*c;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
        palette_set_all(working);
        wait(delay);
    }
    // Needed because palette_set_all copied every darker step into the shadow, which is black by
    // now.
    shadow_palette = saved;
}

void palette_fade_in(Palette target, int32_t delay)
{
    // Makes the fade count up from 0. This sends nothing to the DAC; the first write comes with
    // the first step of palette_fade_to.
    std::memset(&shadow_palette, 0, sizeof shadow_palette);
    palette_fade_to(target, delay);
}
