// The picture checksum of a frame decoded from a recording, as in the
// checksum lines: the CRC-32 of 6-bit red, green and blue, every 8-bit
// component reduced back to the DAC's 6 bits first; and the golden file's
// picture checksum of every frame, to compare with.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

inline std::string picture_checksum_of(const std::vector<uint8_t>& rgb8)
{
    std::vector<uint8_t> rgb6(rgb8.size());
    for (size_t i = 0; i < rgb8.size(); ++i)
        rgb6[i] = static_cast<uint8_t>(rgb8[i] >> 2);
    const auto crc = crc32(crc32(0L, Z_NULL, 0), rgb6.data(), static_cast<uInt>(rgb6.size()));
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
    return text;
}

// The picture checksum of every frame, from the committed golden file.
inline std::vector<std::string> golden_pictures()
{
    std::vector<std::string> result;
    std::istringstream lines(read_file(std::string(DEMO_DATA_DIR) + "/../tests/golden/checksums.txt"));
    for (std::string number, vram, picture; lines >> number >> vram >> picture;)
        result.push_back(picture);
    return result;
}
