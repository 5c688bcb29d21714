// The checksums' two CRC-32s against zlib's crc32 of the same bytes: the
// video memory through frame_crc32, the 6-bit RGB through rgb6_crc32, which
// never writes those bytes out.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "core/bsd_random.h"
#include "displays/frame_pixels.h"
#include "displays/headless/frame_crc.h"
#include "displays/headless/rgb6_crc.h"

namespace {

uint32_t zlib_crc(const uint8_t* data, size_t size)
{
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

}  // namespace

TEST(ChecksumCrc, BothCrcsAreZlibsOnFramesOfEveryKind)
{
    std::array<uint8_t, VGA_VRAM_BYTES> vram{};
    std::array<uint8_t, VGA_DAC_BYTES> dac{};
    std::array<uint8_t, VGA_VRAM_BYTES * 3> rgb{};
    const BsdRandomState saved = bsd_random_state();  // the sequence is the demo's: left as found
    for (int kind = 0; kind < 5; ++kind) {
        for (size_t i = 0; i < vram.size(); ++i) {
            switch (kind) {
            case 0: vram[i] = 0; break;                                    // one colour
            case 1: vram[i] = static_cast<uint8_t>(i); break;              // every index in turn
            case 2: vram[i] = static_cast<uint8_t>(bsd_random()); break;   // noise
            case 3: vram[i] = i < vram.size() / 2 ? 255 : 1; break;        // the halves differ
            default: vram[i] = i == vram.size() - 1 ? 200 : 3; break;      // only the last pixel
            }
        }
        for (size_t i = 0; i < dac.size(); ++i)
            dac[i] = kind == 0 ? 0 : static_cast<uint8_t>(bsd_random() & 63);
        const VgaFrame frame{static_cast<uint64_t>(kind), vram, dac};
        frame_to_rgb6(frame, rgb);
        EXPECT_EQ(rgb6_crc32(frame), zlib_crc(rgb.data(), rgb.size())) << "kind " << kind;
        EXPECT_EQ(frame_crc32(vram), zlib_crc(vram.data(), vram.size())) << "kind " << kind;
    }
    bsd_random_restore(saved);
}
