// The frame operations on the emulated VGA: colour ramps, palette read-back,
// retrace pacing and what a captured frame holds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/video.h"
#include "platform/platform.h"
#include "support/headless.h"

namespace {

// Drives the emulated VGA through the video functions and its raw ports, then checks the DAC, the
// shadow palette, the screen buffer and the captured frames. Every test that touches the device
// first opens a headless session and sets a mode, directly or through video_init. Ramp results are
// read back from the DAC, not from the shadow palette, which a ramp leaves alone. The retrace
// tests attach a recording display and count what each status read or wait delivers to it.
struct RampCase {
    uint8_t first, last, r0, g0, b0, r1, g1, b1;
    std::vector<Rgb> expected;  // entries first..last
};

std::vector<Rgb> grey(std::initializer_list<uint8_t> levels)
{
    std::vector<Rgb> out;
    for (uint8_t v : levels)
        out.push_back({v, v, v});
    return out;
}

}  // namespace

// The first entry is already one step past the start colour and the last one lands on the end
// colour. For 8..31 from 0 to 63 the step is 63 / 24 = 2.625, giving 2.625, 5.25, 7.875 and so on,
// cut to 2, 5, 7. A single entry therefore takes the end colour.
TEST(DacRamp, WritesTheDocumentedEntries)
{
    const RampCase cases[] = {
        {8, 31, 0, 0, 0, 63, 63, 63,
         grey({2, 5, 7, 10, 13, 15, 18, 21, 23, 26, 28, 31, 34, 36, 39, 42, 44, 47, 49, 52, 55, 57,
               60, 63})},
        {0, 7, 63, 63, 63, 0, 0, 0, grey({55, 47, 39, 31, 23, 15, 7, 0})},
        {0, 7, 0, 0, 0, 0, 0, 0, grey({0, 0, 0, 0, 0, 0, 0, 0})},
        {40, 40, 0, 0, 0, 10, 20, 30, {{10, 20, 30}}},
    };
    for (const RampCase& c : cases) {
        // A new session for each case, so no ramp sees entries written by the one before.
        HeadlessSession session;
        set_video_mode(0x13);
        dac_ramp(c.first, c.last, c.r0, c.g0, c.b0, c.r1, c.g1, c.b1);
        const Palette p = palette_get_all();
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Rgb& got = p.entries[c.first + i];
            EXPECT_EQ(got.r, c.expected[i].r) << "entry " << c.first + i;
            EXPECT_EQ(got.g, c.expected[i].g) << "entry " << c.first + i;
            EXPECT_EQ(got.b, c.expected[i].b) << "entry " << c.first + i;
        }
    }
}

TEST(DacRamp, RedSumsFallingShortOfTheEndTruncate)
{
    HeadlessSession session;
    set_video_mode(0x13);
    // Ten steps of 6.3 make 63 exactly, yet red must end at 62: values are cut, not rounded, and
    // the end colour isn't simply stored in the last entry. Green, with a step of 1, and blue,
    // with 0.1, do reach their ends.
    dac_ramp(0, 9, 0, 0, 0, 63, 10, 1);
    const Rgb last = palette_get_all().entries[9];
    EXPECT_EQ(last.r, 62);
    EXPECT_EQ(last.g, 10);
    EXPECT_EQ(last.b, 1);
}

TEST(DacRamp, FirstAboveLastWritesNothingAndShadowIsUntouched)
{
    HeadlessSession session;
    // video_init rather than a bare mode set, because the shadow palette is compared below and
    // must be filled first.
    video_init();
    const Palette before = palette_get_all();
    dac_ramp(20, 10, 63, 63, 63, 63, 63, 63);
    const Palette unchanged = palette_get_all();
    EXPECT_EQ(std::memcmp(&before, &unchanged, sizeof before), 0);

    // A valid ramp must change the DAC, which shows that the shadow comparison below isn't passing
    // merely because nothing was written.
    dac_ramp(8, 31, 0, 0, 0, 63, 63, 63);
    const Palette after = palette_get_all();
    EXPECT_EQ(after.entries[8].r, 2);
    EXPECT_EQ(after.entries[31].b, 63);
    EXPECT_EQ(std::memcmp(&shadow_palette, &before, sizeof before), 0)
        << "dac_ramp must not touch the shadow palette";
    video_shutdown();
}

TEST(VideoInit, ShadowHoldsTheBiosPaletteAndScreenStartsBlack)
{
    HeadlessSession session;
    video_init();
    // 768 bytes are 256 entries of three channels, so the shadow must match the BIOS table in
    // layout as well as in values.
    EXPECT_EQ(std::memcmp(&shadow_palette, vga_bios_palette().data(), 768), 0);
    const Rgb white = shadow_palette.entries[15];
    EXPECT_EQ(white.r + white.g + white.b, 3 * 63);
    const Rgb black = shadow_palette.entries[0];
    EXPECT_EQ(black.r + black.g + black.b, 0);
    for (int i = 0; i < screen_buffer->pixel_count; ++i)
        ASSERT_EQ(screen_buffer->pixels[i], 0);
    video_shutdown();
}

TEST(DacPorts, IndexDataProtocolAutoIncrementsAndWraps)
{
    HeadlessSession session;
    set_video_mode(0x13);
    // Port 0x3C8 sets the write index. Three writes to 0x3C9 fill red, green and blue of one
    // entry, then the index moves on by itself, from 255 to 0.
    port_write(0x3C8, 255);
    for (uint8_t v : {70, 1, 2, 3, 4, 5})  // entry 255 then entry 0; 70 keeps its low 6 bits
        port_write(0x3C9, v);
    // Reading has its own index port, 0x3C7. The first value comes back as 6, since 70 - 64 = 6.
    port_write(0x3C7, 255);
    EXPECT_EQ(port_read(0x3C9), 70 & 63);
    EXPECT_EQ(port_read(0x3C9), 1);
    EXPECT_EQ(port_read(0x3C9), 2);
    EXPECT_EQ(port_read(0x3C9), 3);  // read index wrapped to entry 0
    EXPECT_EQ(port_read(0x3C9), 4);
    EXPECT_EQ(port_read(0x3C9), 5);
}

TEST(WaitRetrace, EachWaitCapturesOneFrameAtItsEntry)
{
    RecordingDisplay display(true);
    HeadlessSession session(&display);
    set_video_mode(0x13);
    // Bit 3 of the status port is the vertical retrace flag. Reading the port also advances the
    // emulated phase, so this read captures picture 0 and the next one returns to display.
    EXPECT_EQ(port_read(0x3DA), 8) << "display phase: the read starts a retrace";
    EXPECT_EQ(display.pictures.size(), 1u);
    EXPECT_EQ(port_read(0x3DA), 0) << "retrace phase: the read ends it";

    Bitmap* b = bitmap_create_screen();
    b->pixels[0] = 5;
    screen_present(b);
    wait_retrace();
    port_write(0x3C8, 5);  // recolour entry 5 after the capture
    port_write(0x3C9, 63);
    port_write(0x3C9, 0);
    port_write(0x3C9, 0);
    wait_retrace();
    ASSERT_EQ(display.pictures.size(), 3u);
    EXPECT_EQ(display.pictures[1].vram[0], 5);
    // Byte 15 is the red of entry 5 (5 * 3). The recolouring came after this capture, so the
    // picture must still hold the BIOS value, as a copy and not a view of the live DAC.
    EXPECT_EQ(display.pictures[1].dac[15], vga_bios_palette()[15]) << "DAC at capture time";
    EXPECT_EQ(display.pictures[2].dac[15], 63) << "a DAC change shows without a new present";
    bitmap_destroy(b);
}

TEST(WaitRetrace, CalledDuringRetraceReturnsWhenItEnds)
{
    RecordingDisplay display;
    HeadlessSession session(&display);
    set_video_mode(0x13);
    port_read(0x3DA);  // now in retrace, one frame captured
    wait_retrace();    // sees the retrace, then its end: captures one more
    EXPECT_EQ(display.lines.size(), 2u);
    // The wait ends with the retrace over, not inside it, so the next wait starts in the display
    // phase.
    EXPECT_EQ(vga_device().phase(), VgaPhase::display);
}

TEST(ChecksumLine, HoldsFrameNumberAndBothCrcsInLowerCaseHex)
{
    // All-zero memory pins the simplest line: frame number, then the checksum of the pixels, then
    // that of the DAC.
    std::array<uint8_t, VGA_VRAM_BYTES> vram{};
    std::array<uint8_t, VGA_DAC_BYTES> dac{};
    EXPECT_EQ(checksum_line(VgaFrame{0, vram, dac}), "0 7dc291ab 91875ccc");

    for (uint32_t i = 0; i < VGA_VRAM_BYTES; ++i)
        vram[i] = static_cast<uint8_t>(i % 256);
    // Each channel runs at its own speed and stays within 6 bits: entry 70 holds 6, 12, 18.
    // Swapped channels or entries would change the checksum.
    for (uint32_t i = 0; i < 256; ++i) {
        dac[i * 3] = i % 64;
        dac[i * 3 + 1] = (i * 2) % 64;
        dac[i * 3 + 2] = (i * 3) % 64;
    }
    // The frame number stays decimal, although the two checksums beside it are hexadecimal.
    EXPECT_EQ(checksum_line(VgaFrame{7105, vram, dac}), "7105 8a334f06 92e70328");
}
