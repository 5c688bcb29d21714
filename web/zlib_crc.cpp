#include "zlib_crc/zlib.h"

#include <array>
#include <cstdint>

namespace {

// Slicing by sixteen: table[k][b] is the CRC of byte b followed by k zero
// bytes, so sixteen bytes are folded in with sixteen independent lookups.
// WebAssembly has no carry-less multiply; this is the fastest table method
// here (the ?checksums run takes a CRC of every frame's 64,000 bytes).
constexpr int SLICES = 16;
using Tables = std::array<std::array<uint32_t, 256>, SLICES>;

constexpr Tables make_tables()
{
    Tables tables{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][b] = c;
    }
    for (uint32_t b = 0; b < 256; ++b)
        for (int k = 1; k < SLICES; ++k)
            tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFF];
    return tables;
}

constexpr Tables CRC_TABLES = make_tables();
static_assert(CRC_TABLES[0][1] == 0x77073096u);

uint32_t load32(const Bytef* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The four bytes of word w, the first at place `first` of a slice.
uint32_t fold(uint32_t w, int first)
{
    return CRC_TABLES[SLICES - 1 - first][w & 0xFF] ^ CRC_TABLES[SLICES - 2 - first][(w >> 8) & 0xFF] ^
           CRC_TABLES[SLICES - 3 - first][(w >> 16) & 0xFF] ^ CRC_TABLES[SLICES - 4 - first][w >> 24];
}

}  // namespace

uLong crc32(uLong crc, const Bytef* buf, uInt len)
{
    if (buf == nullptr)
        return 0;
    uint32_t c = ~static_cast<uint32_t>(crc);
    for (; len >= SLICES; len -= SLICES, buf += SLICES)
        c = fold(load32(buf) ^ c, 0) ^ fold(load32(buf + 4), 4) ^ fold(load32(buf + 8), 8) ^
            fold(load32(buf + 12), 12);
    for (; len > 0; --len, ++buf)
        c = CRC_TABLES[0][(c ^ *buf) & 0xFF] ^ (c >> 8);
    return ~c;
}
