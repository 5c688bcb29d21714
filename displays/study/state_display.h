// `--state FRAMES`: one JSON object a line on standard output for each frame
// asked for, taken from the logic's records while the frame is captured.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "displays/headless/frame_selection.h"
#include "run/display_registry.h"

class StateDisplay final : public RunDisplay {
public:
    StateDisplay(FrameSelection selection, std::FILE* out);

    void vga_frame(const VgaFrame& frame) override;
    bool vga_ok() const override { return error_.empty(); }
    std::string vga_finish(bool complete) override;

private:
    FrameSelection selection_;
    std::FILE* out_;
    std::array<uint8_t, VGA_DAC_BYTES> previous_dac_;
    std::string error_;
};
