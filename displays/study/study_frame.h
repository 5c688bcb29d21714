// What one paint of a study view shows of the frame on the screen, made
// from the frames a StudyRecorder kept: the frame, its state, the state
// whose positions its picture shows, the frame before, the pixel under the
// pointer with what it showed, and the palette strip. Its lines of text,
// and the study properties (frame-state, palette, pixel/X/Y) of the frame
// on the screen, the same in the window and the page.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "displays/study/study_recorder.h"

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

// The storage a StudyFrame points into, filled from the recorder for the
// frame `shown` (its pointers stay valid while this lives and is not moved).
// Read again for every paint, it keeps its vectors' room: a player that
// keeps one allocates nothing a frame.
struct StudyFrameParts {
    FrameState state, before;
    CapturedFrame previous;
    StudyFrame in;

    StudyFrameParts() = default;
    StudyFrameParts(const StudyRecorder& recorder, const CapturedFrame& shown,
                    std::optional<std::pair<int, int>> pixel)
    {
        read(recorder, shown, pixel);
    }
    StudyFrameParts(const StudyFrameParts&) = delete;
    StudyFrameParts& operator=(const StudyFrameParts&) = delete;

    void read(const StudyRecorder& recorder, const CapturedFrame& shown, std::optional<std::pair<int, int>> pixel);
};

inline constexpr size_t STUDY_TEXT_LINES = 6;
// The lines of text (the scene, its phase, the pixel under the pointer).
std::array<std::string, STUDY_TEXT_LINES> study_lines(const StudyFrame& in, StudyMode mode);

// The study property `name` (frame-state, palette, pixel/X/Y) of the frame
// `shown`; nullopt: unavailable (a pixel outside the picture).
std::optional<nlohmann::json> study_property(const StudyRecorder& recorder, const CapturedFrame& shown,
                                             std::string_view name);
