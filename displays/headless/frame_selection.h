// A set of frame numbers given as "0,100,4400-4410".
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

// Parses a comma-separated list of numbers and ranges. On a malformed list
// returns nullopt and sets error to a description.
std::optional<FrameSelection> frame_selection_parse(const std::string& text, std::string& error);
