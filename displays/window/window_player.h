// The window player: the demo in an SDL2 window at the VGA refresh.
//
// The demo logic runs unchanged on one thread of its own, paced by the
// real-time VGA clock. The main thread owns the window: it presents the
// newest complete captured frame (vsync on by default, so a monitor at
// another rate repeats or drops whole frames), and turns the viewer's keys
// into holds and releases of the clock. Nothing the viewer does reaches the
// demo logic.
//
// Mode 0x13 opens the window and mode 0x03 closes it, before the credit line
// is printed. Esc or closing the window ends the run at once with exit
// status 0, Ctrl-C with 130: the process exits from the main thread after
// closing the window, since the demo logic cannot be left half way.
#pragma once

#include <string>

#include "displays/window/window_settings.h"

// Plays the demo with the data files of data_dir. Returns the exit status:
// the demo's own when it ran to its end, 1 when there is no display (one line
// on standard error). Does not return when the viewer ends the run.
int window_play(const WindowSettings& settings, const std::string& data_dir);
