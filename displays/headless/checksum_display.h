// Writes one line per captured frame: "N VVVVVVVV PPPPPPPP", the frame
// number, the CRC-32 of the 64000 video memory bytes and the CRC-32 of the
// 192000 bytes of 6-bit red, green and blue that those bytes show.
#pragma once

#include <string>

#include "platform/vga_device.h"
#include "run/atomic_file.h"
#include "run/display_registry.h"

// The checksum line of one frame, without the newline.
std::string checksum_line(const VgaFrame& frame);

class ChecksumDisplay final : public RunDisplay {
public:
    // Writes into an opened AtomicFile: the target is replaced when the run
    // ends, or left as it was when a write fails.
    explicit ChecksumDisplay(AtomicFile out) : out_(std::move(out)) {}

    void vga_frame(const VgaFrame& frame) override;
    bool vga_ok() const override { return !out_.failed(); }
    // Commits the file: the lines of the frames shown, also when the run
    // was stopped. Returns "" or the one line saying why it was not written.
    std::string vga_finish(bool complete) override;

private:
    AtomicFile out_;
    std::string error_;
    bool finished_ = false;
};
