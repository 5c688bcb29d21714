// Writes one line per captured frame: "N VVVVVVVV PPPPPPPP", the frame
// number, the CRC-32 of the 64000 video memory bytes and the CRC-32 of the
// 192000 bytes of 6-bit red, green and blue that those bytes show.
#pragma once

#include <cstdio>
#include <string>

#include "platform/vga_device.h"
#include "run/display_registry.h"

// The checksum line of one frame, without the newline.
std::string checksum_line(const VgaFrame& frame);

class ChecksumDisplay final : public RunDisplay {
public:
    // Takes ownership of an open stream; closes it on destruction. path
    // names it in messages.
    ChecksumDisplay(std::FILE* out, std::string path) : out_(out), path_(std::move(path)) {}
    ~ChecksumDisplay() override;
    ChecksumDisplay(const ChecksumDisplay&) = delete;
    ChecksumDisplay& operator=(const ChecksumDisplay&) = delete;

    void vga_frame(const VgaFrame& frame) override;
    bool vga_ok() const override { return !failed_; }
    // Flushes and closes the stream; the lines written so far stay, also
    // when the run was stopped.
    std::string vga_finish(bool complete) override;

private:
    std::FILE* out_;
    std::string path_;
    bool failed_ = false;
};
