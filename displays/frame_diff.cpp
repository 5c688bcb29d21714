/*
 * Compares two captured frames pixel by pixel, either tallying the differences or painting them
 * over a dimmed copy of the second frame.
 */
#include "displays/frame_diff.h"

#include "displays/frame_pixels.h"

FrameDiffCounts frame_diff_count(const VgaFrame& a, const VgaFrame& b)
{
    FrameDiffCounts counts;
    for (uint32_t p = 0; p < VGA_VRAM_BYTES; ++p) {
        if (a.vram[p] != b.vram[p]) {
            ++counts.pixels;
            ++counts.index_pixels;
        } else if (frame_diff_pixel(a, b, p)) {
            ++counts.pixels;
        }
    }
    // Entries count even when no pixel uses them, so this tally can be nonzero while pixels stays
    // 0.
    for (uint32_t e = 0; e < 256; ++e)
        if (a.dac[e * 3] != b.dac[e * 3] || a.dac[e * 3 + 1] != b.dac[e * 3 + 1] ||
            a.dac[e * 3 + 2] != b.dac[e * 3 + 2])
            ++counts.palette_entries;
    return counts;
}

void frame_diff_picture(const VgaFrame& a, const VgaFrame& b,
                        std::span<uint32_t, VGA_VRAM_BYTES> out)
{
    uint32_t dimmed[256];
    for (uint32_t e = 0; e < 256; ++e) {
        // A full component of 63 widens to 255 and ends as 63 here.
        const uint32_t r = dac_widen(b.dac[e * 3]) / 4u, g = dac_widen(b.dac[e * 3 + 1]) / 4u,
                       bl = dac_widen(b.dac[e * 3 + 2]) / 4u;
        dimmed[e] = 0xFF000000u | r << 16 | g << 8 | bl;
    }
    for (uint32_t p = 0; p < VGA_VRAM_BYTES; ++p) {
        // The index test comes first: frame_diff_pixel is also true for a changed index, which
        // would otherwise turn yellow.
        if (a.vram[p] != b.vram[p])
            out[p] = FRAME_DIFF_INDEX_MARK;
        else if (frame_diff_pixel(a, b, p))
            out[p] = FRAME_DIFF_COLOUR_MARK;
        else
            out[p] = dimmed[b.vram[p]];
    }
}
