// The command line of the program: the run's own options here, each
// display's options in the display's registration (run/display_registry.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run/display_registry.h"

struct HostOptions {
    bool help = false;
    bool version = false;
    bool timeline = false;              // --timeline: print the scenes and exit
    bool input_keylist = false;         // --input-keylist: print the key bindings and exit
    bool input_keylist_page = false;    // --input-keylist-page: the page's, and exit
    bool input_cmdlist = false;         // --input-cmdlist: print the commands and exit
    std::string ipc_server;             // --input-ipc-server PATH: mpv's JSON IPC there
    bool headless = false;              // virtual clock; set by any headless display too
    std::string data_dir;               // --data DIR
    uint64_t start_at = 0;              // --start-at N / --scene NAME
    bool start_given = false;
    const char* start_at_option = "";   // which of the two gave it
    std::optional<uint64_t> pause_at;   // --pause-at N
    std::optional<uint64_t> end_at;     // --end-at N
    bool loop = false;                  // --loop
    std::optional<uint64_t> ab_loop_a;  // --ab-loop-a N
    std::optional<uint64_t> ab_loop_b;  // --ab-loop-b N
    bool resume = false;                // --resume: start where the last window run left off
    bool remember = true;               // --no-remember: the window's place and the run's end are not kept
    // The options given for each display kind, by its name.
    std::map<std::string, DisplayArgs, std::less<>> displays;
};

// Parses argv. On an error returns nullopt and sets error to a one-line
// description.
std::optional<HostOptions> host_parse_options(const std::vector<std::string>& args,
                                              std::string& error);

// The --help text.
std::string host_usage();
