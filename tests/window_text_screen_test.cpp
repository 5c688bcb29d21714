// The end screen's font and where the screen goes in the window.
#include <gtest/gtest.h>

#include <set>

#include "displays/window/text_font.h"
#include "displays/window/text_screen.h"

TEST(TextFont, EveryGlyphIsItsOwnAndLeavesTheGapsToItsNeighbours)
{
    std::set<TextGlyph> seen;
    for (int i = 0; i < TEXT_FONT_GLYPHS; ++i) {
        const char c = static_cast<char>(TEXT_FONT_FIRST + i);
        SCOPED_TRACE(std::string(1, c));
        const TextGlyph& glyph = text_font()[static_cast<size_t>(i)];
        EXPECT_EQ(&text_font_glyph(c), &glyph);
        EXPECT_TRUE(seen.insert(glyph).second) << "the same as another glyph";
        // Dark in the top row, the bottom row and the rightmost column: two
        // lines or two neighbours never touch.
        EXPECT_EQ(glyph[0], 0);
        EXPECT_EQ(glyph[TEXT_FONT_H - 1], 0);
        int lit = 0;
        for (const uint8_t row : glyph) {
            EXPECT_EQ(row & 1, 0);
            lit += __builtin_popcount(row);
        }
        EXPECT_EQ(lit == 0, c == ' ');
    }
    for (const char outside : {'\x01', '\x7F', '\n', static_cast<char>(0xE9)})
        EXPECT_EQ(&text_font_glyph(outside), &text_font_glyph('?'));
}

TEST(TextScreen, GoesAtTheLargestWholeScaleCentred)
{
    const struct {
        int w, h;
        PictureRect want;
    } cases[] = {
        {1152, 864, {256, 232, 640, 400}},    // the default window on 1280 x 1024: 1x
        {1280, 1024, {0, 112, 1280, 800}},    // 2x, the width the limit
        {1920, 1080, {320, 140, 1280, 800}},  // 2x, the height the limit
        {3840, 2160, {320, 80, 3200, 2000}},  // 5x
        {640, 400, {0, 0, 640, 400}},
        {320, 240, {0, 20, 320, 200}},        // smaller than 1x: shrunk to fit
        {1, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const PictureRect got = text_screen_rect(c.w, c.h);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.w, c.want.w);
        EXPECT_EQ(got.h, c.want.h);
    }
}
