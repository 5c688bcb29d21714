// Which VGA frame each frame of a file at a monitor's rate shows. The VGA
// frame n of a recording starts n * 1796/125875 s after its first frame; a
// monitor refreshing rate_num/rate_den times a second shows at each refresh
// the newest frame whole by then, so at 60 Hz about one frame in seven is
// never shown, and at 70.086 Hz or more none is. All arithmetic is exact.
#pragma once

#include <cstdint>

// The VGA frame (counted from the recording's first) that output frame k
// shows: the last one that started at or before k * rate_den / rate_num s.
uint64_t video_shown_frame(uint64_t k, int rate_num, int rate_den);

// How many output frames a recording of `frames` VGA frames has: every
// refresh before the end of the last VGA frame.
uint64_t video_output_frames(uint64_t frames, int rate_num, int rate_den);

// The first output frame that shows VGA frame n (counted from the
// recording's first) or a later one: the first refresh at or after its start.
uint64_t video_first_output_frame(uint64_t n, int rate_num, int rate_den);
