// The browser displays: the canvas of the playing page, and the checksum
// lines of the page's headless mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/vga_device.h"

// Turns every captured frame into RGBA through the DAC and hands it to the
// page, which presents the newest one at each of its refreshes.
class CanvasDisplay final : public VgaDisplay {
public:
    void vga_mode_set(uint8_t mode) override;
    void vga_frame(const VgaFrame& frame) override;

private:
    std::array<uint32_t, VGA_VRAM_BYTES> rgba_{};
};

// Sends the checksum line of every frame (the same lines as the native
// --checksums) to the page in batches, and lets the page run between them.
class ChecksumLinesDisplay final : public VgaDisplay {
public:
    void vga_frame(const VgaFrame& frame) override;
    // Sends what is left.
    std::string vga_finish(bool complete) override;

private:
    std::string pending_;
    uint32_t pending_lines_ = 0;
};

// The timeline's thumbnails (the page's --thumbnails): each wanted frame
// reduced to width x height, each pixel the frame's pixel under its centre
// (as the window's thumbnails), RGBA at the start of a frame's buffer.
class ThumbnailDisplay final : public VgaDisplay {
public:
    ThumbnailDisplay(std::vector<uint64_t> frames, int width, int height)
        : frames_(std::move(frames)), width_(width), height_(height)
    {
    }
    void vga_frame(const VgaFrame& frame) override;

private:
    std::vector<uint64_t> frames_;  // in order
    int width_, height_;
    std::array<uint32_t, VGA_VRAM_BYTES> rgba_{};
    std::array<uint32_t, VGA_VRAM_BYTES> small_{};
};

