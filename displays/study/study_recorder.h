// What the players' study views keep and show of the newest frames: the
// states and pictures of the last frames captured (written on the demo
// thread as each frame is captured, read by the thread that paints), the
// view's modes, and the false colour of video memory. The window
// (displays/window/study_view.h) and the page (web/browser_study.cpp) both
// build on it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "displays/captured_frame.h"
#include "run/frame_state.h"

// The study command (I) goes through the modes in this order.
enum class StudyMode { off, state, vram, diff };
StudyMode study_next(StudyMode mode);
// "study view: palette and state", ... "study view: off".
std::string study_mode_text(StudyMode mode);

// The false colour of an index: its bits as red 3, green 3, blue 2.
constexpr uint32_t study_false_colour(uint8_t index)
{
    const uint32_t r = (index >> 5) & 7u, g = (index >> 2) & 7u, b = index & 3u;
    return 0xFF000000u | (r * 255 / 7) << 16 | (g * 255 / 7) << 8 | (b * 255 / 3);
}

inline constexpr size_t STUDY_STRIP_STEP = 8;  // frames between two rows of the palette strip

// The newest frames' pictures and states, written on the demo thread as
// each frame is captured and read by the painting thread.
class StudyRecorder {
public:
    static constexpr size_t KEPT_FRAMES = 32;     // pictures and states (0.46 s)
    static constexpr size_t PALETTE_FRAMES = 280;  // palettes (4 s)
    static constexpr size_t STRIP_ROWS = PALETTE_FRAMES / STUDY_STRIP_STEP;

    // Demo thread, while the frame is captured.
    void frame_captured(const VgaFrame& frame);
    // The kept state or picture of a frame; false when it is not kept.
    bool state_of(uint64_t frame, FrameState& out) const;
    bool frame_of(uint64_t frame, CapturedFrame& out) const;
    // The palette indices pixel p showed in the kept frames up to `frame`,
    // newest first, each once.
    std::vector<uint8_t> pixel_history(uint64_t frame, uint32_t p) const;
    void pixel_history(uint64_t frame, uint32_t p, std::vector<uint8_t>& out) const;
    // The palettes of up to `rows` frames up to `frame`, one every `step`
    // frames, newest first (into out: its room is kept).
    std::vector<std::array<uint8_t, VGA_DAC_BYTES>> palette_history(uint64_t frame, size_t rows,
                                                                    size_t step) const;
    void palette_history(uint64_t frame, size_t rows, size_t step,
                         std::vector<std::array<uint8_t, VGA_DAC_BYTES>>& out) const;

private:
    struct Slot {
        bool valid = false;
        uint64_t number = 0;
        FrameState state;
        std::array<uint8_t, VGA_VRAM_BYTES> vram{};
        std::array<uint8_t, VGA_DAC_BYTES> dac{};
    };
    struct PaletteSlot {
        bool valid = false;
        uint64_t number = 0;
        std::array<uint8_t, VGA_DAC_BYTES> dac{};
    };
    mutable std::mutex mutex_;
    std::vector<Slot> slots_ = std::vector<Slot>(KEPT_FRAMES);
    std::vector<PaletteSlot> palettes_ = std::vector<PaletteSlot>(PALETTE_FRAMES);
};
