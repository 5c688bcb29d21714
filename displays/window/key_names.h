// The window's keys and mouse actions under the bindings' names
// (run/commands.h): SDL's events in, "Shift+Left", "{", "Ctrl+s", "wheel up"
// out. A key that types a character is named by the character it types in
// the user's layout, as mpv does: the key press only says that a character
// is coming, and SDL's text event that follows names it (so "." is "." on
// a French keyboard's Shift+; and "[" is "[" on a German one's AltGr+8).
#pragma once

#include <SDL.h>

#include <string>

// True when the press types a character that a text event will bring (a
// printable key without Ctrl or the left Alt); then the press itself is not
// a binding's key.
bool window_key_types_text(const SDL_Keysym& key);
// The table's name of a key press that types no text: "Left", "Shift+Left",
// "Ctrl+s", "Alt+Enter"; "" for a key it has no name for (a modifier
// alone, an unnamed key).
std::string window_key_name(const SDL_Keysym& key);
// The table's name of a typed text: the character itself ("{", "?", "é");
// "" for a blank or a control character (Space and Tab are named keys).
std::string window_text_name(const char* utf8);
// The table's name of a mouse wheel turn: "wheel up" or "wheel down" ("" for
// a sideways turn).
std::string window_wheel_name(const SDL_MouseWheelEvent& wheel);
