// Writes one line per captured frame: "N VVVVVVVV PPPPPPPP", the frame
// number, the CRC-32 of the 64000 video memory bytes and the CRC-32 of the
// 192000 bytes of 6-bit red, green and blue that those bytes show.
#pragma once

#include <cstdio>
#include <string>

#include "platform/vga_device.h"

// The checksum line of one frame, without the newline.
std::string checksum_line(const VgaFrame& frame);

class ChecksumDisplay final : public VgaDisplay {
public:
    // Takes ownership of an open stream; closes it on destruction.
    explicit ChecksumDisplay(std::FILE* out) : out_(out) {}
    ~ChecksumDisplay() override;
    ChecksumDisplay(const ChecksumDisplay&) = delete;
    ChecksumDisplay& operator=(const ChecksumDisplay&) = delete;

    void vga_frame(const VgaFrame& frame) override;
    // Flushes and closes the stream; false when any write failed.
    bool finish();

private:
    std::FILE* out_;
    bool failed_ = false;
};
