#include "displays/headless/rgb6_crc.h"

#include <array>

namespace {

constexpr int PIXELS_PER_BLOCK = 8;
constexpr int BLOCK_BYTES = PIXELS_PER_BLOCK * 3;
static_assert(VGA_VRAM_BYTES % PIXELS_PER_BLOCK == 0);

using Table = std::array<uint32_t, 256>;

// advance[k][x]: the CRC register after the byte x and then k zero bytes,
// from a zero register (reflected polynomial 0xEDB88320). Each is linear in
// x, which is what lets a block's bytes be looked up one by one and xored.
constexpr std::array<Table, BLOCK_BYTES> make_advance_tables()
{
    std::array<Table, BLOCK_BYTES> t{};
    for (uint32_t x = 0; x < 256; ++x) {
        uint32_t c = x;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][x] = c;
    }
    for (int k = 1; k < BLOCK_BYTES; ++k)
        for (uint32_t x = 0; x < 256; ++x)
            t[k][x] = (t[k - 1][x] >> 8) ^ t[0][t[k - 1][x] & 0xFF];
    return t;
}

constexpr std::array<Table, BLOCK_BYTES> advance = make_advance_tables();

// A linear map of the 32-bit register, as the images of its 32 bits.
using Matrix = std::array<uint32_t, 32>;

uint32_t apply(const Matrix& m, uint32_t v)
{
    uint32_t r = 0;
    for (int i = 0; v != 0; ++i, v >>= 1)
        if ((v & 1) != 0)
            r ^= m[i];
    return r;
}

Matrix compose(const Matrix& a, const Matrix& b)  // a after b
{
    Matrix r{};
    for (int i = 0; i < 32; ++i)
        r[i] = apply(a, b[i]);
    return r;
}

// What `bytes` zero bytes do to the register: it carries one part's CRC
// across the next part, whose CRC is taken from a zero register.
Matrix zero_bytes(uint64_t bytes)
{
    Matrix step{};
    for (int i = 0; i < 32; ++i) {
        const uint32_t bit = 1u << i;
        step[i] = (bit >> 8) ^ advance[0][bit & 0xFF];
    }
    Matrix result{};
    for (int i = 0; i < 32; ++i)
        result[i] = 1u << i;
    for (; bytes != 0; bytes >>= 1, step = compose(step, step))
        if ((bytes & 1) != 0)
            result = compose(step, result);
    return result;
}

// Runs the blocks of pixels [begin, end) through the register.
inline uint32_t run_blocks(uint32_t crc, const uint8_t* vram, const uint8_t* end,
                           const std::array<Table, PIXELS_PER_BLOCK>& pixel)
{
    for (; vram != end; vram += PIXELS_PER_BLOCK) {
        // The register's four bytes pass through the block's first four.
        uint32_t next = advance[BLOCK_BYTES - 1][crc & 0xFF] ^
                        advance[BLOCK_BYTES - 2][(crc >> 8) & 0xFF] ^
                        advance[BLOCK_BYTES - 3][(crc >> 16) & 0xFF] ^
                        advance[BLOCK_BYTES - 4][crc >> 24];
        for (int j = 0; j < PIXELS_PER_BLOCK; ++j)
            next ^= pixel[j][vram[j]];
        crc = next;
    }
    return crc;
}

}  // namespace

uint32_t rgb6_crc32(const VgaFrame& frame)
{
    // pixel[j][c]: what a pixel of colour c at place j of a block adds to
    // the register at the block's end (its bytes are at 3j, 3j+1, 3j+2).
    std::array<Table, PIXELS_PER_BLOCK> pixel;
    for (int j = 0; j < PIXELS_PER_BLOCK; ++j) {
        const Table& red = advance[BLOCK_BYTES - 1 - 3 * j];
        const Table& green = advance[BLOCK_BYTES - 2 - 3 * j];
        const Table& blue = advance[BLOCK_BYTES - 3 - 3 * j];
        for (int c = 0; c < 256; ++c)
            pixel[j][c] = red[frame.dac[c * 3]] ^ green[frame.dac[c * 3 + 1]] ^
                          blue[frame.dac[c * 3 + 2]];
    }
    // The frame's four quarters as four independent chains, which the
    // processor overlaps (each block waits on the one before), then joined:
    // each chain's register carried across the next quarter, xored with it.
    constexpr int CHAINS = 4;
    constexpr uint32_t PART = VGA_VRAM_BYTES / CHAINS;
    static_assert(PART % PIXELS_PER_BLOCK == 0);
    static const Matrix across_a_part = zero_bytes(uint64_t{PART} * 3);
    const uint8_t* vram = frame.vram.data();
    std::array<uint32_t, CHAINS> chain{0xFFFFFFFFu, 0, 0, 0};
    for (uint32_t i = 0; i < PART; i += PIXELS_PER_BLOCK)
        for (int c = 0; c < CHAINS; ++c)
            chain[c] = run_blocks(chain[c], vram + c * PART + i, vram + c * PART + i + PIXELS_PER_BLOCK,
                                  pixel);
    uint32_t crc = chain[0];
    for (int c = 1; c < CHAINS; ++c)
        crc = apply(across_a_part, crc) ^ chain[c];
    return ~crc;
}
