// What the viewer chose for the window player on the command line.
#pragma once

#include <cstdint>
#include <string>

#include "demo/timeline.h"

class CommandInbox;

struct WindowSettings {
    bool fullscreen = false;      // --fullscreen
    int scale = 0;                // --scale N: window N times the picture size; 0 = fit the screen
    bool square_pixels = false;   // --square-pixels: 320 x 200 shown as 16:10
    bool integer_scale = false;   // --integer-scale: whole multiples only, no smoothing
    bool vsync = true;            // --no-vsync turns it off
    bool stats = false;           // --stats
    unsigned processors = 0;      // the program's (DisplayContext::processors), for clips
    std::string pacing_file;      // --pacing FILE: each frame's grid slot and fate, at the end
    bool osd = false;             // --osd: start with the on-screen display shown
    double speed = 1.0;           // --speed X: 1/8 to 4
    bool host_rate = false;       // --host-rate: one retrace per refresh of the monitor
    bool study = false;           // --study: start with the study view (I)
    bool crt = false;             // --crt: scanlines and aperture mask at 3x and larger
    std::string clip_format = "gif";  // --clip-format: the type clip-to-file writes
    bool status_line = false;     // standard error is a terminal: one status line, redrawn
    uint64_t last_frame = TIMELINE_FRAMES - 1;  // the run's last frame (--end-at)
    std::string data_dir;         // the data folder (the data-dir property)
    CommandInbox* commands = nullptr;  // other programs' commands (--input-ipc-server)
};
