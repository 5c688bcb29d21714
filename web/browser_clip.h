// The page's clips. GIF (main's --clip): frames of the demo written as an
// animated GIF by the native build's GIF writer (giflib), the file handed to
// the page when it is whole. The clip runs in a worker of its own on the
// virtual clock, so it takes the frames as fast as the logic makes them and
// the playing session never knows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "displays/recording/gif_writer.h"
#include "platform/vga_device.h"

// The frames of a WebCodecs clip (main's --clip-frames): each frame first..last
// as 320 x 200 RGBA to the worker, which encodes it; after each, the run
// waits until the worker's encoder has room (its queue is short), so that
// the frames never pile up faster than they are encoded.
class ClipFramesDisplay final : public VgaDisplay {
public:
    ClipFramesDisplay(uint64_t first, uint64_t last) : first_(first), last_(last) {}
    void vga_frame(const VgaFrame& frame) override;

private:
    uint64_t first_, last_;
    std::array<uint32_t, VGA_VRAM_BYTES> rgba_{};
};

class GifClipDisplay final : public VgaDisplay {
public:
    // Frames first..last at width x height (nearest pixels, as the
    // recording's GIFs: the palette stays exact).
    GifClipDisplay(uint64_t first, uint64_t last, int width, int height);
    void vga_frame(const VgaFrame& frame) override;
    bool vga_ok() const override { return gif_.error().empty(); }
    // Hands the file to the page when the run was complete, else says why not.
    std::string vga_finish(bool complete) override;

private:
    uint64_t first_, last_;
    int width_, height_;
    uint64_t planned_;  // the GIF's pictures
    uint64_t told_percent_ = 0;
    std::vector<uint8_t> bytes_;
    GifWriter gif_;
    std::vector<uint8_t> indices_;
    std::vector<int> columns_;
};
