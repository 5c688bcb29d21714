// The checksum line of a frame: "N VVVVVVVV PPPPPPPP", the frame number, the
// CRC-32 of the 64000 video memory bytes and the CRC-32 of the 192000 bytes
// of 6-bit red, green and blue that those bytes show. Shared with the web
// build.
#pragma once

#include <string>

#include "platform/vga_device.h"

// The line without the newline. Safe to call from several threads at once.
std::string checksum_line(const VgaFrame& frame);
