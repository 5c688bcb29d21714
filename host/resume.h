// --resume and the end of a window run: which frame to start at, and what
// to keep of the run for the next one (host/player_state.h keeps it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/options.h"
#include "host/player_state.h"

// The name a data folder is remembered by: its absolute path, links resolved.
std::string resume_key(const std::string& data_dir);

// Where --resume starts: the saved frame of this data folder when the other
// options allow it (not after --end-at, --pause-at or an A-B point), else
// frame 0. `line` says which, for standard error.
uint64_t resume_frame(const PlayerState& state, const std::string& key, const HostOptions& options,
                      std::string& line);

// What a window run leaves for the next --resume: the frame on the screen
// when it was quit; nothing (the entry removed) when it played to its end.
// Nullopt when the run showed no frame (nothing to change).
struct RunEnd {
    bool showed_frame = false;
    uint64_t frame = 0;
    bool completed = false;
};
std::optional<std::vector<LeftOff>> resume_after_run(const PlayerState& state, const std::string& key,
                                                     const RunEnd& end);
