// The window's study view, over the picture and never in it (the captured
// frame, the checksums, a PNG and a recording never see it): the palette
// as a 16 x 16 grid with this frame's changed entries outlined and a strip
// of the palette over the last seconds, the scene's state in a few lines
// with its particles', points' or lenses' positions marked on the picture,
// a pixel inspector under the pointer, and two picture modes: video memory
// as its indices in false colour, and this frame's changes from the one
// before (the --diff marks). The study command (I) goes through the modes.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "displays/window/frame_mailbox.h"
#include "displays/window/overlay.h"
#include "run/frame_state.h"

enum class StudyMode { off, state, vram, diff };
StudyMode study_next(StudyMode mode);
// "study view: palette and state", ... "study view: off".
std::string study_mode_text(StudyMode mode);

// The newest frames' pictures and states, written on the demo thread as
// each frame is captured and read by the window's thread.
class StudyRecorder {
public:
    static constexpr size_t KEPT_FRAMES = 32;     // pictures and states (0.46 s)
    static constexpr size_t PALETTE_FRAMES = 280;  // palettes (4 s)

    // Demo thread, while the frame is captured.
    void frame_captured(const VgaFrame& frame);
    // The kept state or picture of a frame; false when it is not kept.
    bool state_of(uint64_t frame, FrameState& out) const;
    bool frame_of(uint64_t frame, CapturedFrame& out) const;
    // The palette indices pixel p showed in the kept frames up to `frame`,
    // newest first, each once.
    std::vector<uint8_t> pixel_history(uint64_t frame, uint32_t p) const;
    // The palettes of up to `rows` frames up to `frame`, one every `step`
    // frames, newest first.
    std::vector<std::array<uint8_t, VGA_DAC_BYTES>> palette_history(uint64_t frame, size_t rows,
                                                                    size_t step) const;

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

// Where the view's parts go over a picture.
struct StudyLayout {
    int scale = 1;      // font pixels and strip rows are scale x scale
    int cell = 4;       // a palette entry's square
    PictureRect panel;  // the palette grid and the strip, top right
    PictureRect grid;
    PictureRect strip;
    PictureRect text;   // the state and inspector lines, top left
    int strip_rows = 0;
};
StudyLayout study_layout(const PictureRect& picture);
inline constexpr size_t STUDY_TEXT_LINES = 6;
inline constexpr size_t STUDY_STRIP_STEP = 8;  // frames between two rows of the strip

// What one paint of the view shows.
struct StudyFrame {
    const CapturedFrame* frame = nullptr;     // on the screen
    const FrameState* state = nullptr;        // its state, if kept
    // The state whose positions the picture shows: the swarm and the lenses
    // present before they draw, so their picture shows the frame before's.
    const FrameState* marks = nullptr;
    const CapturedFrame* previous = nullptr;  // the frame before, if kept
    std::optional<std::pair<int, int>> pixel;  // under the pointer
    std::vector<uint8_t> pixel_history;
    std::vector<std::array<uint8_t, VGA_DAC_BYTES>> palettes;  // newest first
};

// The lines of text (the scene, its phase, the pixel under the pointer).
std::array<std::string, STUDY_TEXT_LINES> study_lines(const StudyFrame& in, StudyMode mode);

// The false colour of an index: its bits as red 3, green 3, blue 2.
constexpr uint32_t study_false_colour(uint8_t index)
{
    const uint32_t r = (index >> 5) & 7u, g = (index >> 2) & 7u, b = index & 3u;
    return 0xFF000000u | (r * 255 / 7) << 16 | (g * 255 / 7) << 8 | (b * 255 / 3);
}

// Paints the view; boxes gets every rectangle it painted over.
void paint_study(OverlayCanvas& canvas, const PictureRect& picture, StudyMode mode,
                 const StudyFrame& in, std::vector<PictureRect>& boxes);
