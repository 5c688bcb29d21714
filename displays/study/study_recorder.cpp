// The study views' record of the newest frames (displays/study/study_recorder.h).
#include "displays/study/study_recorder.h"

#include <algorithm>

StudyMode study_next(StudyMode mode)
{
    switch (mode) {
    case StudyMode::off: return StudyMode::state;
    case StudyMode::state: return StudyMode::vram;
    case StudyMode::vram: return StudyMode::diff;
    case StudyMode::diff: return StudyMode::off;
    }
    // Reached only by a value outside the enumerators; it falls back to off.
    return StudyMode::off;
}

std::string study_mode_text(StudyMode mode)
{
    switch (mode) {
    case StudyMode::off: return "study view: off";
    case StudyMode::state: return "study view: palette and state";
    case StudyMode::vram: return "study view: video memory in false colour";
    case StudyMode::diff: return "study view: changes from the frame before";
    }
    return {};
}

// Stores a frame in two rings indexed by its number: a short one with state, picture and palette,
// and a longer one with palettes alone.
void StudyRecorder::frame_captured(const VgaFrame& frame)
{
    // The state is read before the lock is taken, so a painting thread waits only for the copying.
    FrameState state = frame_state_capture(frame.number);
    std::lock_guard lock(mutex_);
    // Frame 40 goes to slot 40 % 32 = 8 and replaces frame 8. No slot has to be cleared, since
    // readers compare the number.
    Slot& slot = slots_[frame.number % KEPT_FRAMES];
    // A frame shown again from a kept copy keeps the state read when it
    // was captured.
    if (!state.from_logic && slot.valid && slot.number == frame.number)
        return;
    slot.valid = true;
    slot.number = frame.number;
    slot.state = std::move(state);
    std::copy(frame.vram.begin(), frame.vram.end(), slot.vram.begin());
    std::copy(frame.dac.begin(), frame.dac.end(), slot.dac.begin());
    PaletteSlot& palette = palettes_[frame.number % PALETTE_FRAMES];
    palette.valid = true;
    palette.number = frame.number;
    std::copy(frame.dac.begin(), frame.dac.end(), palette.dac.begin());
}

bool StudyRecorder::state_of(uint64_t frame, FrameState& out) const
{
    std::lock_guard lock(mutex_);
    const Slot& slot = slots_[frame % KEPT_FRAMES];
    // The same slot serves frames 8, 40, 72 and so on, so valid alone does not show which one it
    // holds.
    if (!slot.valid || slot.number != frame)
        return false;
    out = slot.state;
    return true;
}

bool StudyRecorder::frame_of(uint64_t frame, CapturedFrame& out) const
{
    std::lock_guard lock(mutex_);
    const Slot& slot = slots_[frame % KEPT_FRAMES];
    if (!slot.valid || slot.number != frame)
        return false;
    // The arrays are copied while the lock is held, so the caller's frame stays whole when the
    // demo thread reuses the slot.
    out.number = frame;
    out.vram = slot.vram;
    out.dac = slot.dac;
    return true;
}

std::vector<uint8_t> StudyRecorder::pixel_history(uint64_t frame, uint32_t p) const
{
    std::vector<uint8_t> shown;
    // The mutex is not recursive, so the lock is left to the overload called here; taking it in
    // both would deadlock.
    pixel_history(frame, p, shown);
    return shown;
}

void StudyRecorder::pixel_history(uint64_t frame, uint32_t p, std::vector<uint8_t>& shown) const
{
    shown.clear();
    if (p >= VGA_VRAM_BYTES)
        return;
    std::lock_guard lock(mutex_);
    // back <= frame keeps frame - back from wrapping below 0 near the start of the demo.
    for (uint64_t back = 0; back < KEPT_FRAMES && back <= frame; ++back) {
        const Slot& slot = slots_[(frame - back) % KEPT_FRAMES];
        // The walk ends at the first frame not kept, so the history has no hidden gap, for
        // instance after a seek.
        if (!slot.valid || slot.number != frame - back)
            break;
        // Only the newest showing of an index counts: 7, 7, 3, 7 going back gives 7, 3.
        if (std::find(shown.begin(), shown.end(), slot.vram[p]) == shown.end())
            shown.push_back(slot.vram[p]);
    }
}

std::vector<std::array<uint8_t, VGA_DAC_BYTES>> StudyRecorder::palette_history(uint64_t frame, size_t rows,
                                                                               size_t step) const
{
    std::vector<std::array<uint8_t, VGA_DAC_BYTES>> out;
    palette_history(frame, rows, step, out);
    return out;
}

void StudyRecorder::palette_history(uint64_t frame, size_t rows, size_t step,
                                    std::vector<std::array<uint8_t, VGA_DAC_BYTES>>& out) const
{
    out.clear();
    std::lock_guard lock(mutex_);
    // For frame 20 and step 8 the rows are frames 20, 12 and 4; the next would lie before frame 0.
    for (size_t r = 0; r < rows && r * step <= frame; ++r) {
        const uint64_t n = frame - r * step;
        const PaletteSlot& slot = palettes_[n % PALETTE_FRAMES];
        // The first missing palette ends the strip, so the caller may get fewer than `rows`
        // entries, or none.
        if (!slot.valid || slot.number != n)
            break;
        out.push_back(slot.dac);
    }
}
