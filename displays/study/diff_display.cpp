/*
 * Copies two chosen frames as the run plays past them and, once it ends, turns the pair into a
 * marked picture and a line of counts. vga_frame fills the two slots and vga_finish reads them, so
 * nothing is written before the end. Failures come back as text, and an empty string means
 * success.
 */
#include "displays/study/diff_display.h"

#include <algorithm>
#include <vector>

#include "displays/frame_diff.h"
#include "displays/headless/png_writer.h"

void DiffDisplay::vga_frame(const VgaFrame& frame)
{
    // Both slots are tested for each frame, so `--diff 5 5` fills both from frame 5.
    for (auto [number, kept] : {std::pair{a_, &kept_a_}, std::pair{b_, &kept_b_}})
        if (frame.number == number) {
            kept->valid = true;
            std::copy(frame.vram.begin(), frame.vram.end(), kept->vram.begin());
            std::copy(frame.dac.begin(), frame.dac.end(), kept->dac.begin());
        }
}

std::string DiffDisplay::vga_finish(bool /*complete*/)
{
    // When neither frame was played, the message names A only.
    if (!kept_a_.valid || !kept_b_.valid)
        return "--diff: frame " + std::to_string(kept_a_.valid ? b_ : a_) +
               " was not among the frames played; '" + path_ + "' is not written";
    const VgaFrame a{a_, kept_a_.vram, kept_a_.dac};
    const VgaFrame b{b_, kept_b_.vram, kept_b_.dac};
    std::vector<uint32_t> marked(VGA_VRAM_BYTES);
    frame_diff_picture(a, b, std::span<uint32_t, VGA_VRAM_BYTES>(marked));
    std::vector<uint8_t> rgb(VGA_VRAM_BYTES * 3);
    // The top byte of a marked pixel is dropped: 0xFFFF00FF becomes the bytes 255, 0, 255.
    for (uint32_t p = 0; p < VGA_VRAM_BYTES; ++p) {
        rgb[p * 3] = static_cast<uint8_t>(marked[p] >> 16);
        rgb[p * 3 + 1] = static_cast<uint8_t>(marked[p] >> 8);
        rgb[p * 3 + 2] = static_cast<uint8_t>(marked[p]);
    }
    // The picture goes first, so the counts are printed only once it has been written.
    if (std::string error = png_write_rgb8(path_, 320, 200, rgb); !error.empty())
        return error;
    const FrameDiffCounts counts = frame_diff_count(a, b);
    const std::string line =
        diff_summary(a_, b_, counts.pixels, counts.index_pixels, counts.palette_entries) + "\n";
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
    return {};
}

std::string diff_summary(uint64_t a, uint64_t b, uint32_t pixels, uint32_t index_pixels,
                         uint32_t palette_entries)
{
    return "frames " + std::to_string(a) + " and " + std::to_string(b) + ": " +
           std::to_string(pixels) + " pixels differ (" + std::to_string(index_pixels) +
           " by index), " + std::to_string(palette_entries) + " palette entries differ";
}
