// Writes the selected captured frames as frame-NNNNN.png into a directory.
#pragma once

#include <string>

#include "displays/headless/frame_selection.h"
#include "platform/vga_device.h"
#include "run/display_registry.h"

class PngDisplay final : public RunDisplay {
public:
    // directory: where the files go, as the user gave it (relative to the
    // directory the program was started in).
    PngDisplay(std::string directory, FrameSelection selection)
        : directory_(std::move(directory)), selection_(std::move(selection)) {}

    void vga_frame(const VgaFrame& frame) override;
    bool vga_ok() const override { return error_.empty(); }
    // The first write error, or empty; the frames written stay (each whole).
    std::string vga_finish(bool /*complete*/) override { return error_; }
    uint64_t written() const { return written_; }

private:
    std::string directory_;
    FrameSelection selection_;
    std::string error_;
    uint64_t written_ = 0;
};
