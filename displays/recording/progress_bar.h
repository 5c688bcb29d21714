// A one-line progress bar for standard error: frames done of the total,
// frames per second and the time left, redrawn in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>

// The bar's text for `done` of `total` frames after `seconds` of work,
// without the carriage return, at most `columns` characters wide. The rate
// and the time left follow `recent_fps` when given (>= 0), else the
// average; 0 leaves them out.
std::string progress_line(uint64_t done, uint64_t total, double seconds, int columns = 80,
                          double recent_fps = -1);

class ProgressBar {
public:
    // Draws on `out` only when `enabled` (standard error is a terminal).
    ProgressBar(std::FILE* out, bool enabled, uint64_t total);
    // Counts one frame; redraws at most ten times a second.
    void frame_done();
    // Draws the final state and ends the line.
    void end();

private:
    using Clock = std::chrono::steady_clock;
    void draw();

    std::FILE* out_;
    bool enabled_;
    bool drawn_ = false;
    uint64_t total_;
    uint64_t done_ = 0;
    Clock::time_point start_;
    Clock::time_point last_draw_;
    // (time, frames done) at each draw over the last seconds: the rate of
    // the time left. The first seconds are left out, as they mostly fill
    // the encoders' queues and look ahead.
    std::deque<std::pair<Clock::time_point, uint64_t>> samples_;
};

// True when the stream is a terminal.
bool progress_is_terminal(std::FILE* stream);
