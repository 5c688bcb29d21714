// The one zlib function that the frame checksum lines call, crc32(), for the
// WebAssembly build: emscripten's zlib is a port that would be downloaded.
// Same results as zlib's crc32 (CRC-32/ISO-HDLC, reflected polynomial
// 0xEDB88320); web/zlib_crc.cpp implements it.
#pragma once

using uLong = unsigned long;
using uInt = unsigned int;
using Bytef = unsigned char;

#define Z_NULL 0

// Continues the CRC crc over len bytes at buf; with buf null returns the
// initial value 0, as zlib does.
uLong crc32(uLong crc, const Bytef* buf, uInt len);
