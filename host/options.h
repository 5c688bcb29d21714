// The command line of the demo program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "displays/headless/frame_selection.h"
#include "displays/window/window_settings.h"

struct HostOptions {
    bool help = false;
    bool version = false;
    bool headless = false;              // virtual clock, no window
    std::string checksums_path;         // --checksums FILE
    std::string frames_dir;             // --frames DIR
    FrameSelection only;                // --only LIST (with --frames)
    std::string record_path;            // --record FILE (implies headless)
    int record_width = 0;               // --record-size WxH; 0: the format's default
    int record_height = 0;
    std::string data_dir;               // --data DIR
    WindowSettings window;              // the window player's options

    // ---- Recording: range, rate and quality (with --record) ----
    // The range starts at the window's start frame (--start-at, --scene).
    std::optional<uint64_t> end_at;     // --end-at N: the last frame, included
    int record_rate = 0;                // --record-rate N; 0: the native 125875/1796
    int record_crf = -1;                // --crf N; -1: the format's default
    std::string record_preset;          // --preset NAME; "": the format's default
    bool record_chroma444 = false;      // --chroma 444 (H.264 High 4:4:4)
    // ---- end of the recording block ----
};

// Parses argv. On an error returns nullopt and sets error to a one-line
// description.
std::optional<HostOptions> host_parse_options(const std::vector<std::string>& args,
                                              std::string& error);

// The --help text.
std::string host_usage();
