// The browser displays: the canvas of the playing page, and the checksum
// lines of the page's headless mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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
