#include "zlib_crc/zlib.h"

#include <array>
#include <cstdint>

namespace {

// Slicing by four: table[k][b] is the CRC of byte b followed by k zero bytes,
// so four bytes are folded in with four lookups.
constexpr std::array<std::array<uint32_t, 256>, 4> make_tables()
{
    std::array<std::array<uint32_t, 256>, 4> tables{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][b] = c;
    }
    for (uint32_t b = 0; b < 256; ++b)
        for (int k = 1; k < 4; ++k)
            tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFF];
    return tables;
}

constexpr auto CRC_TABLES = make_tables();
static_assert(CRC_TABLES[0][1] == 0x77073096u);

}  // namespace

uLong crc32(uLong crc, const Bytef* buf, uInt len)
{
    if (buf == nullptr)
        return 0;
    uint32_t c = ~static_cast<uint32_t>(crc);
    for (; len >= 4; len -= 4, buf += 4) {
        c ^= uint32_t{buf[0]} | uint32_t{buf[1]} << 8 | uint32_t{buf[2]} << 16 |
             uint32_t{buf[3]} << 24;
        c = CRC_TABLES[3][c & 0xFF] ^ CRC_TABLES[2][(c >> 8) & 0xFF] ^
            CRC_TABLES[1][(c >> 16) & 0xFF] ^ CRC_TABLES[0][c >> 24];
    }
    for (; len > 0; --len, ++buf)
        c = CRC_TABLES[0][(c ^ *buf) & 0xFF] ^ (c >> 8);
    return ~c;
}
