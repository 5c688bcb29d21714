// The --checksums display hands frames to worker threads: whoever computes a
// line (no worker, one worker that falls behind so that the demo thread takes
// frames itself, several at once), the file holds every frame's line once,
// in the order shown, also when the run stops early.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "displays/headless/checksum_display.h"
#include "displays/headless/checksum_line.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Frame n: its own picture and palette, so that a line in the wrong place
// or computed from another frame's bytes differs.
void make_frame(uint64_t n, std::array<uint8_t, VGA_VRAM_BYTES>& vram,
                std::array<uint8_t, VGA_DAC_BYTES>& dac)
{
    for (size_t i = 0; i < vram.size(); ++i)
        vram[i] = static_cast<uint8_t>((i * 7 + n * 13 + (i >> 8) * n) & 0xFF);
    for (size_t i = 0; i < dac.size(); ++i)
        dac[i] = static_cast<uint8_t>((i + n * 5) & 63);
}

}  // namespace

TEST(ChecksumDisplay, EveryLineOnceInFrameOrderWhoeverComputesIt)
{
    // 300 frames given faster than one worker computes their lines: more
    // than the frames allowed in flight, so the demo thread computes some.
    constexpr uint64_t FRAMES = 300;
    std::array<uint8_t, VGA_VRAM_BYTES> vram{};
    std::array<uint8_t, VGA_DAC_BYTES> dac{};
    std::string expected;
    for (uint64_t n = 0; n < FRAMES; ++n) {
        make_frame(n, vram, dac);
        expected += checksum_line(VgaFrame{n, vram, dac}) + '\n';
    }
    const TempDir temp;
    for (const unsigned workers : {0u, 1u, 3u}) {
        for (const uint64_t shown : {FRAMES, uint64_t{37}}) {  // the whole run, or stopped early
            SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(shown) + " frames");
            const std::string path = temp.file("sums-" + std::to_string(workers) + "-" +
                                               std::to_string(shown) + ".txt");
            AtomicFile out;
            ASSERT_EQ(out.open(path), "");
            ChecksumDisplay display(std::move(out), workers);
            for (uint64_t n = 0; n < shown; ++n) {
                make_frame(n, vram, dac);
                display.vga_frame(VgaFrame{n, vram, dac});
                // The display copied the frame: the bytes are the demo's
                // again at once.
                vram.fill(0xEE);
                dac.fill(0x3F);
            }
            EXPECT_EQ(display.vga_finish(shown == FRAMES), "");
            const size_t end = shown == FRAMES ? expected.size()
                                               : expected.find('\n', expected.find("\n36 ") + 1) + 1;
            EXPECT_EQ(read_file(path), expected.substr(0, end));
        }
    }
}
