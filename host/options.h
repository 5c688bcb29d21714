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
};

// Parses argv. On an error returns nullopt and sets error to a one-line
// description.
std::optional<HostOptions> host_parse_options(const std::vector<std::string>& args,
                                              std::string& error);

// The --help text.
std::string host_usage();
