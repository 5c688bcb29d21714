// The palette library on the emulated DAC: single entries, runs, whole
// palettes, rotation and the blocking fades with their passes and waits.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/palette.h"
#include "platform/platform.h"
#include "support/headless.h"

namespace {

// Counts the waits and their milliseconds; no retraces are needed here.
class CountingClock final : public VgaClock {
public:
    uint8_t read_input_status(VgaDevice&) override { return 0; }
    void delay_ms(uint32_t milliseconds) override
    {
        // Calls are counted apart from the time, so passes can still be counted when the delay is
        // zero.
        ++calls;
        total_ms += milliseconds;
    }
    int calls = 0;
    uint64_t total_ms = 0;
};

bool same(const Rgb& a, const Rgb& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Compares raw bytes, which matches comparing components as long as Rgb has no padding.
bool same(const Palette& a, const Palette& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Palette filled(uint8_t r, uint8_t g, uint8_t b)
{
    Palette p;
    for (Rgb& e : p.entries)
        e = {r, g, b};
    return p;
}

// Mode 13h with the BIOS palette in the DAC and the shadow read from it, as
// video_init leaves them, and a clock that counts the waits.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mode set loads the DAC, so it has to come before the shadow is read from it.
        set_video_mode(0x13);
        shadow_palette = palette_get_all();
        // The device gets the address of the member. Tests reset the counts by assigning a new
        // value to clock, which keeps that address valid.
        vga_device().set_clock(&clock);
    }
    HeadlessSession session;
    CountingClock clock;
};

}  // namespace

TEST_F(PaletteTest, SetWritesDacAndShadowSetDacOnlyTheDac)
{
    palette_set(5, 10, 20, 30);
    EXPECT_TRUE(same(palette_get(5), Rgb{10, 20, 30}));
    EXPECT_TRUE(same(shadow_palette.entries[5], Rgb{10, 20, 30}));

    const Rgb before = shadow_palette.entries[6];
    // The DAC-only call must leave the shadow at the colour saved just before.
    palette_set_dac(6, 1, 2, 3);
    EXPECT_TRUE(same(palette_get(6), Rgb{1, 2, 3}));
    EXPECT_TRUE(same(shadow_palette.entries[6], before));

    // Above 63 the DAC keeps the low 6 bits, the shadow the whole byte.
    palette_set(7, 64 + 9, 200, 63);
    // 64 + 9 = 73 keeps 9 in its low six bits, and 200 keeps 8.
    EXPECT_TRUE(same(palette_get(7), Rgb{9, 200 & 63, 63}));
    EXPECT_TRUE(same(shadow_palette.entries[7], Rgb{73, 200, 63}));
}

TEST_F(PaletteTest, RangesWriteFirstToLastAndNothingWhenReversedOrEndingAt255)
{
    struct Case {
        uint8_t first, last;
        int written_from, written_to;  // written_from > written_to: none
    };
    // 1, 0 stands for an empty run, as no i is both at least 1 and at most 0. A run up to 254 is
    // written in full, but one ending at 255 writes no entry, even 255..255.
    const Case cases[] = {{10, 12, 10, 12}, {40, 40, 40, 40}, {0, 254, 0, 254},
                          {12, 10, 1, 0}, {200, 255, 1, 0}, {255, 255, 1, 0}};
    for (const bool with_shadow : {true, false}) {
        for (const Case& c : cases) {
            // Setting the mode again brings back the starting colours, so no case sees what an
            // earlier one wrote.
            set_video_mode(0x13);
            shadow_palette = palette_get_all();
            const Palette dac_before = palette_get_all();
            const Palette shadow_before = shadow_palette;
            if (with_shadow)
                palette_set_range(c.first, c.last, 1, 2, 3);
            else
                palette_set_range_dac(c.first, c.last, 1, 2, 3);
            const Palette dac = palette_get_all();
            for (int i = 0; i < 256; ++i) {
                const bool inside = i >= c.written_from && i <= c.written_to;
                const Rgb want = inside ? Rgb{1, 2, 3} : dac_before.entries[i];
                ASSERT_TRUE(same(dac.entries[i], want))
                    << int{c.first} << ".." << int{c.last} << " entry " << i;
                // The shadow changes only for entries inside the run and only in the variant that
                // writes it.
                const Rgb want_shadow =
                    inside && with_shadow ? Rgb{1, 2, 3} : shadow_before.entries[i];
                ASSERT_TRUE(same(shadow_palette.entries[i], want_shadow))
                    << int{c.first} << ".." << int{c.last} << " shadow entry " << i;
            }
            // The write index is sent even when no entry follows: the next
            // data bytes land in entry first.
            if (c.written_from > c.written_to) {
                // Three data bytes, red, green and blue, complete one entry. The whole DAC was
                // read since the range call, so this also relies on reads leaving the write index
                // alone.
                port_write(0x3C9, 33);
                port_write(0x3C9, 34);
                port_write(0x3C9, 35);
                EXPECT_TRUE(same(palette_get(c.first), Rgb{33, 34, 35})) << int{c.first};
            }
        }
    }
}

TEST_F(PaletteTest, SetAllWritesEveryEntryAndCopiesTheShadow)
{
    Palette p;
    // All components stay within 0..63, so the DAC returns them unchanged. Entry 100, for example,
    // gets 36, 44 and 27.
    for (int i = 0; i < 256; ++i)
        p.entries[i] = {static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i * 3) & 63),
                        static_cast<uint8_t>(63 - (i & 63))};
    palette_set_all(p);
    EXPECT_TRUE(same(palette_get_all(), p));
    EXPECT_TRUE(same(shadow_palette, p));
}

TEST_F(PaletteTest, RotateMovesTheRunBothWays)
{
    const Rgb P{1, 2, 3}, Q{4, 5, 6}, R{7, 8, 9};
    struct Case {
        int32_t direction;
        Rgb e1, e2, e3;
    };
    // Any nonzero direction, even -5, moves the run up by one place, with the last colour wrapping
    // to the front; 0 moves it down by one.
    for (const Case& c : {Case{1, R, P, Q}, Case{-5, R, P, Q}, Case{0, Q, R, P}}) {
        // Entries 0 and 4 border the run 1..3 and show whether the rotation strays outside it.
        palette_set(0, 60, 60, 60);
        palette_set(1, P.r, P.g, P.b);
        palette_set(2, Q.r, Q.g, Q.b);
        palette_set(3, R.r, R.g, R.b);
        palette_set(4, 61, 61, 61);
        palette_rotate(1, 3, c.direction);
        const Palette dac = palette_get_all();
        EXPECT_TRUE(same(shadow_palette.entries[1], c.e1)) << c.direction;
        EXPECT_TRUE(same(shadow_palette.entries[2], c.e2)) << c.direction;
        EXPECT_TRUE(same(shadow_palette.entries[3], c.e3)) << c.direction;
        for (int i = 0; i <= 4; ++i)
            EXPECT_TRUE(same(dac.entries[i], shadow_palette.entries[i])) << "entry " << i;
        EXPECT_TRUE(same(dac.entries[0], Rgb{60, 60, 60}));
        EXPECT_TRUE(same(dac.entries[4], Rgb{61, 61, 61}));
    }

    // The whole palette round: 255 places up equals one place down.
    const Palette start = shadow_palette;
    // One step up brings entry 255 round to entry 0, and the step down that follows must restore
    // every colour.
    palette_rotate(0, 255, 1);
    EXPECT_TRUE(same(shadow_palette.entries[0], start.entries[255]));
    palette_rotate(0, 255, 0);
    EXPECT_TRUE(same(shadow_palette, start));
    EXPECT_TRUE(same(palette_get_all(), start));
}

TEST_F(PaletteTest, RotateOfOneEntryOrAnInvalidRunDoesNothing)
{
    // With the two unequal, a call that merely copied the shadow to the DAC would be noticed.
    palette_set_dac(9, 1, 1, 1);  // DAC and shadow differ in entry 9
    const Palette dac_before = palette_get_all();
    const Palette shadow_before = shadow_palette;
    // The runs are a single entry, a reversed one, one starting below 0, one ending past 255, and
    // one whose length last - first would overflow 32 bits.
    for (const auto& [first, last] : {std::pair{9, 9}, std::pair{3, 1}, std::pair{-1, 5},
                                      std::pair{250, 256}, std::pair{INT32_MIN, INT32_MAX}}) {
        palette_rotate(first, last, 1);
        palette_rotate(first, last, 0);
        EXPECT_TRUE(same(palette_get_all(), dac_before)) << first << ".." << last;
        EXPECT_TRUE(same(shadow_palette, shadow_before)) << first << ".." << last;
    }
}

TEST_F(PaletteTest, FadeToTakesOnePassPerStepOfTheLargestDifference)
{
    struct Case {
        Palette start, target;
        int passes;
    };
    Palette mixed = filled(10, 40, 63);
    // From 10, 40, 63 the components differ by 10, 23 and 43. The largest sets the 43 passes, and
    // components that arrive earlier stay at their target.
    mixed.entries[77] = {0, 63, 20};
    const Case cases[] = {
        {filled(0, 0, 0), filled(63, 0, 0), 63},
        {filled(63, 63, 63), filled(0, 0, 0), 63},
        {filled(10, 40, 63), mixed, 43},
        {mixed, mixed, 0},
    };
    for (const Case& c : cases) {
        palette_set_all(c.start);
        // Reset after the start palette is set, so only the fade's own waits count.
        clock = CountingClock{};
        palette_fade_to(c.target, 7);
        EXPECT_EQ(clock.calls, c.passes);
        EXPECT_EQ(clock.total_ms, 7u * c.passes);
        EXPECT_TRUE(same(palette_get_all(), c.target));
        EXPECT_TRUE(same(shadow_palette, c.target));
    }
}

TEST_F(PaletteTest, FadeToStartsFromTheShadowAndStepsEveryComponent)
{
    palette_set_all(filled(20, 20, 20));
    // Starting from the DAC would take 63 - 18 = 45 passes; from the shadow's 20 the largest
    // difference is 2.
    palette_set_dac(3, 63, 63, 63);  // the DAC disagrees; the shadow counts
    Palette target = filled(20, 20, 20);
    target.entries[3] = {22, 18, 20};
    clock = CountingClock{};
    palette_fade_to(target, 1);
    EXPECT_EQ(clock.calls, 2);
    EXPECT_TRUE(same(palette_get(3), Rgb{22, 18, 20}));
}

TEST_F(PaletteTest, FadeOutBlackensTheDacAndRestoresTheShadow)
{
    Palette p = filled(5, 0, 17);
    p.entries[200] = {40, 1, 0};
    palette_set_all(p);
    clock = CountingClock{};
    palette_fade_out(3);
    // The brightest component anywhere in the palette is 40, so black takes 40 passes, and 40
    // waits of 3 ms make 120.
    EXPECT_EQ(clock.calls, 40);
    EXPECT_EQ(clock.total_ms, 120u);
    EXPECT_TRUE(same(palette_get_all(), filled(0, 0, 0)));
    // The shadow keeps the colours although the screen is black.
    EXPECT_TRUE(same(shadow_palette, p));

    // Fading in brings the DAC from black back to the colours.
    clock = CountingClock{};
    // The shadow already equals p here, so the 40 passes show that the fade in begins at black and
    // not at the shadow.
    palette_fade_in(p, 2);
    EXPECT_EQ(clock.calls, 40);
    EXPECT_TRUE(same(palette_get_all(), p));
    EXPECT_TRUE(same(shadow_palette, p));
}

TEST_F(PaletteTest, FadeOutOfBlackWritesNothingAndDoesNotWait)
{
    palette_set_all(filled(0, 0, 0));
    // Only the DAC is lit. The passes are counted from the black shadow, so there are none and
    // this entry keeps its colour.
    palette_set_dac(1, 9, 9, 9);
    clock = CountingClock{};
    palette_fade_out(10);
    EXPECT_EQ(clock.calls, 0);
    EXPECT_TRUE(same(palette_get(1), Rgb{9, 9, 9})) << "no pass wrote the DAC";
}

TEST_F(PaletteTest, NegativeDelayWaitsNothing)
{
    palette_set_all(filled(0, 0, 0));
    clock = CountingClock{};
    // The fade still makes its two passes and calls the clock for each, but with 0 ms: the
    // negative delay must not turn into a huge unsigned one.
    palette_fade_to(filled(2, 2, 2), -100);
    EXPECT_EQ(clock.calls, 2);
    EXPECT_EQ(clock.total_ms, 0u);
}
