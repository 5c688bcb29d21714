// The window's keys and mouse actions under the command table's names
// (run/commands.h): SDL's events in, "Shift+Left", "{", "Ctrl+s", "wheel up"
// out. Shifted punctuation follows the US layout, as SDL reports the key
// without its shift.
#pragma once

#include <SDL.h>

#include <string>

// The table's name of a key press; "" for a key it has no name for (a
// modifier alone, an unnamed key).
std::string window_key_name(const SDL_Keysym& key);
// The table's name of a mouse wheel turn: "wheel up" or "wheel down" ("" for
// a sideways turn).
std::string window_wheel_name(const SDL_MouseWheelEvent& wheel);
