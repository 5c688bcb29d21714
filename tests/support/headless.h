// Test support: runs demo logic on the emulated VGA with the virtual clock
// and keeps what the displays received.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bsd_random.h"
#include "displays/headless/checksum_display.h"
#include "platform/vga_device.h"
#include "platform/virtual_clock.h"

// Keeps every captured frame's checksum line, and optionally the frames.
class RecordingDisplay final : public VgaDisplay {
public:
    explicit RecordingDisplay(bool keep_pictures = false) : keep_pictures_(keep_pictures) {}
    void vga_mode_set(uint8_t mode) override { modes.push_back(mode); }
    void vga_frame(const VgaFrame& frame) override
    {
        lines.push_back(checksum_line(frame));
        if (keep_pictures_) {
            auto& kept = pictures.emplace_back();
            std::copy(frame.vram.begin(), frame.vram.end(), kept.vram.begin());
            std::copy(frame.dac.begin(), frame.dac.end(), kept.dac.begin());
        }
    }

    struct Picture {
        std::array<uint8_t, VGA_VRAM_BYTES> vram;
        std::array<uint8_t, VGA_DAC_BYTES> dac;
    };
    std::vector<uint8_t> modes;
    std::vector<std::string> lines;
    std::vector<Picture> pictures;

private:
    bool keep_pictures_;
};

// Puts the adapter in a known state with a fresh virtual clock and the
// given display attached, numbers frames from 0 again and resets the random
// sequence. Detaches on destruction.
class HeadlessSession {
public:
    explicit HeadlessSession(VgaDisplay* display = nullptr)
    {
        VgaDevice& device = vga_device();
        device = VgaDevice{};  // text mode, black, frame numbering from 0
        device.set_clock(&clock);
        if (display != nullptr)
            device.attach_display(display);
        bsd_random_reset();
    }
    ~HeadlessSession() { vga_device().detach_all(); }
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    VirtualClock clock;
};
