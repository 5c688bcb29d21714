// The files in which the window player remembers things between runs, in
// host_state_dir(): "window" (the window's place when it last closed) and
// "left-off" (per data folder, the frame where a run stopped). Read at the
// start and written at the end, each whole or not at all; a file that is
// missing is nothing to remember, one that cannot be read or makes no sense
// is ignored with one warning line, and the next run writes it anew.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run/player_memory.h"

struct PlayerState {
    std::filesystem::path dir;  // empty: the system names no folder for it
    std::optional<WindowPlace> window;
    std::vector<LeftOff> left_off;
};

// Reads both files; each problem is one line in `warnings`.
PlayerState player_state_load(const std::filesystem::path& dir, std::vector<std::string>& warnings);

// Write one file (making the folder first); "" or one line saying why not.
// A state file that is a symbolic link is replaced by a file (what the
// link leads to is never written); one that is a FIFO, device or socket is
// skipped ("": the load warned about it) and never opened.
std::string player_state_save_window(const std::filesystem::path& dir, const WindowPlace& place);
std::string player_state_save_left_off(const std::filesystem::path& dir,
                                       const std::vector<LeftOff>& places);
