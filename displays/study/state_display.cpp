/*
 * Prints a JSON line for each selected frame as it is played, and holds the first write error
 * until the run finishes.
 */
#include "displays/study/state_display.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "displays/study/frame_state_json.h"
#include "run/frame_state.h"

StateDisplay::StateDisplay(FrameSelection selection, std::FILE* out)
    : selection_(std::move(selection)), out_(out), previous_dac_(vga_bios_palette())
{
}

void StateDisplay::vga_frame(const VgaFrame& frame)
{
    // After a write error no more lines are tried, so error_ keeps the first cause.
    if (error_.empty() && selection_.contains(frame.number)) {
        const FrameState state = frame_state_capture(frame.number);
        const std::string line =
            frame_state_json(state, frame, previous_dac_).dump() + "\n";
        if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() ||
            std::fflush(out_) != 0)
            error_ = std::string("cannot write the frame states to standard output: ") +
                     std::strerror(errno);
    }
    // This runs for unselected frames too, so palette_changed compares with the frame played just
    // before, not with the last one printed.
    std::copy(frame.dac.begin(), frame.dac.end(), previous_dac_.begin());
}

std::string StateDisplay::vga_finish(bool /*complete*/)
{
    return error_;
}
