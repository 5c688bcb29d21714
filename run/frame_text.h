// A frame as a person names one on a command line: its number ("4400"), or a
// time of the run, in seconds ("62.5s") or minutes and seconds ("1:02",
// "1:02.5"). A time names the frame on the screen then: frame
// floor(t x 125875 / 1796), the mode 13h refresh of demo/timeline.h: frame
// 4402 is shown from 62.8081 s on, so "1:02.809" names it and "1:02.808"
// still names 4401.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Parses `text` into a frame of the run (0 .. TIMELINE_FRAMES - 1). On a
// malformed or out-of-range text returns false and sets error to what to give
// instead (without the option's name: "give a frame number ... or a time ...").
bool frame_from_text(std::string_view text, uint64_t& frame, std::string& error);

// What frame_from_text accepts, for messages and --help.
std::string frame_text_hint();
