// What a player remembers between runs: the window's place (size, position,
// fullscreen) and, per data folder, the frame where a run left off. These
// are the files' texts and the values in them; the host reads and writes
// the files (host/player_state.h), a player reads the place when it opens
// its window and tells where it was when it closes it.
//
// Both files are small line-based texts written by the program. Anything
// else in them (a hand-edited or damaged file) is refused as a whole with a
// reason, never half taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A window's place in screen coordinates, as the window system gives it.
struct WindowPlace {
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool fullscreen = false;  // x, y, width, height: where it goes back to

    bool operator==(const WindowPlace&) const = default;
};

// The largest width or height taken back (any screen of today is smaller).
constexpr int WINDOW_PLACE_MAX_SIZE = 16384;

std::string window_place_text(const WindowPlace& place);
// Nullopt, with the reason in `why` ("line 3: ..."), for anything but the
// text window_place_text writes (the keys in any order, each once).
std::optional<WindowPlace> window_place_from_text(std::string_view text, std::string& why);

// Where a run of the data in `data_dir` left off.
struct LeftOff {
    std::string data_dir;  // absolute, as the host resolved it
    uint64_t frame = 0;

    bool operator==(const LeftOff&) const = default;
};

// The newest first; at most this many data folders are kept.
constexpr size_t LEFT_OFF_MAX_ENTRIES = 64;

std::string left_off_text(const std::vector<LeftOff>& places);
// Frames must lie in the demo (0 to its last frame); nullopt with the
// reason otherwise.
std::optional<std::vector<LeftOff>> left_off_from_text(std::string_view text, std::string& why);
// The list with `data_dir` at `frame` first (nullopt: removed), the others
// after it, cut to LEFT_OFF_MAX_ENTRIES.
std::vector<LeftOff> left_off_updated(std::vector<LeftOff> places, const std::string& data_dir,
                                      std::optional<uint64_t> frame);

// A player's share of it for one run: the place to open the window at
// (nullopt: none saved, or not to be used), and where the window was when
// it closed, set by the player.
struct WindowMemory {
    std::optional<WindowPlace> saved;
    std::optional<WindowPlace> at_close;
};
