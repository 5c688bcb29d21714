// Writes the selected captured frames as frame-NNNNN.png into a directory.
#pragma once

#include <string>

#include "displays/headless/frame_selection.h"
#include "platform/vga_device.h"

class PngDisplay final : public VgaDisplay {
public:
    PngDisplay(std::string directory, FrameSelection selection)
        : directory_(std::move(directory)), selection_(std::move(selection)) {}

    void vga_frame(const VgaFrame& frame) override;
    // The first write error, or empty.
    const std::string& error() const { return error_; }
    uint64_t written() const { return written_; }

private:
    std::string directory_;
    FrameSelection selection_;
    std::string error_;
    uint64_t written_ = 0;
};
