// The picture checksum of a frame decoded from a recording, as in the
// checksum lines: the CRC-32 of 6-bit red, green and blue, every 8-bit
// component reduced back to the DAC's 6 bits first.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
