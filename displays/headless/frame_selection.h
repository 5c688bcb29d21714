// A set of frames given as "0,100,4400-4410" (each N a frame number or a
// time, as run/frame_text.h reads them: "1:02-1:03.5").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct FrameSelection {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;  // inclusive; empty = every frame

    bool contains(uint64_t frame) const;
    // The last frame selected; nullopt when every frame is.
    std::optional<uint64_t> last() const;
};

// Parses a comma-separated list of frames and ranges, each within the run.
// On a malformed or out-of-range list returns nullopt and sets error to a
// description.
std::optional<FrameSelection> frame_selection_parse(const std::string& text, std::string& error);
