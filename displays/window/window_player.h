// The window player: the demo in an SDL2 window at the VGA refresh.
//
// The session runs the demo logic on a thread of its own, paced by the
// real-time VGA clock. The main thread owns the window: it presents the
// newest complete captured frame (vsync on by default, so a monitor at
// another rate repeats or drops whole frames), and turns the viewer's keys
// into the command table's commands (run/commands.h). Nothing the viewer
// does reaches the demo logic.
//
// Mode 0x13 opens the window and mode 0x03 closes it, before the credit line
// is printed. q, Esc (when not fullscreen) or closing the window stops the
// session (exit status 0);
// a signal stops it too (128 + its number), and the main loop goes on serving
// the demo thread until the session has ended.
#pragma once

#include <memory>
#include <string>

#include "displays/window/window_settings.h"
#include "run/display_registry.h"
#include "run/player_memory.h"

// The window display; its screenshots go to the current directory, where
// the program was started. It drives the session from the main thread.
// With a memory, the window opens where it was last (unless the settings
// give a size or fullscreen) and says where it was when it closes.
std::unique_ptr<RunDisplay> window_display_make(const WindowSettings& settings,
                                                WindowMemory* memory = nullptr);
