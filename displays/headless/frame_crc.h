// The CRC-32 of the checksum lines: CRC-32/ISO-HDLC (reflected polynomial
// 0xEDB88320), the values of zlib's crc32(). Two implementations behind this
// one function: libdeflate's, which uses the processor's carry-less multiply
// (frame_crc_libdeflate.cpp, the native build when libdeflate is there), and
// zlib's (frame_crc_zlib.cpp: the web build, or a system without libdeflate).
#pragma once

#include <cstdint>
#include <span>

uint32_t frame_crc32(std::span<const uint8_t> bytes);
