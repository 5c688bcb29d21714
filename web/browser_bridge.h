// The calls between the WebAssembly demo and its page (web/worker.js, which
// hands them to web/page/). The worker puts the receiving functions on the
// module object; the module calls them through these functions only. The
// page's keys and commands call back through the exported browser_press,
// browser_command and browser_state (web/browser_player.cpp).
#pragma once

#include <cstdint>

// The emulated adapter changed mode (0x13 picture, 0x03 text).
void bridge_mode(int mode);
// A captured frame as 320 x 200 RGBA bytes (ImageData layout); the page
// copies them at once and presents the newest at its next refresh.
void bridge_frame(const uint8_t* rgba, int number);
// A batch of checksum lines, each ending in a newline.
void bridge_checksum_lines(const char* text);
// The clock holds this frame (paused), or -1 (held at the end).
void bridge_held(int frame);
// The preroll is over (browser_main.cpp's --preroll): every scene start up
// to the last scene's is known, unless the page started first.
void bridge_prerolled();
// The demo logic returned with this status.
void bridge_finished(int status);
// What only the page can do, as JSON ({"action": "help"}, {"flag":
// "fullscreen", "on": true}, {"message": "speed 2x"}): the page does it.
void bridge_view(const char* json);

// The study view of the frame on the screen (browser_study.cpp): its JSON
// (lines, changed entries, marks), the palette as 256 RGBA, the
// strip as `rows` rows of 256 RGBA, and the picture drawn over the frame's
// (320 x 200 RGBA; null: none). The page copies them at once.
void bridge_study(const char* json, const uint8_t* palette, const uint8_t* strip, int rows,
                  const uint8_t* picture);

// Milliseconds on the page's monotonic clock (performance.now()).
double bridge_now_ms();
// Gives the browser its turn: returns after about the given time, having let
// the page handle its events and refreshes (Asyncify unwinds the stack).
void bridge_sleep_ms(double milliseconds);
// The same, returning as soon as a control from the page has been called
// (web/worker.js wakes it), at the latest after the given time.
void bridge_wait_ms(double milliseconds);
// Lets the events already queued run, then returns at once: no timer, so
// none of the timers' minimum delay for callbacks nested deeply.
void bridge_yield();
