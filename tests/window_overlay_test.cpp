// What the window shows over the picture and around it: the on-screen
// display's texts and timeline bar, the title, the help, the text screen at
// the end, the CRT mask.
#include <gtest/gtest.h>

#include <optional>
#include <span>

#include <algorithm>
#include <set>
#include <sstream>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "displays/window/overlay.h"
#include "displays/window/pixel_font.h"
#include "displays/window/text_screen.h"
#include "host/options.h"
#include "platform/realtime_clock.h"
#include "run/commands.h"

namespace {

// A session that has shown `frame`. have_frame must be set as well as the frame number, since a
// default SessionState stands for nothing shown yet and gets the bare title. The A-B points keep
// their defaults, and tests that need them set them on the result.
SessionState state_at(uint64_t frame, bool paused = false, double speed = 1.0, bool loop = false)
{
    SessionState s;
    s.frame = frame;
    s.have_frame = true;
    s.paused = paused;
    s.speed = speed;
    s.loop = loop;
    return s;
}

}  // namespace

TEST(Overlay, TextsNameFrameTimeSceneFrameSpeedAndState)
{
    // Cloud frame 3 is frame 4402 (the cloud counts from 1).
    auto lines = osd_lines(state_at(4402, true, 0.5, true));
    EXPECT_EQ(lines[0], "frame 4402  " + timeline_clock_text(4402) + " of 1:41.389");
    EXPECT_EQ(lines[1], "cloud frame 3 of 1025  speed 1/2x  paused  loop");
    // The swarm counts from 0, unlike the cloud, so frame 0 of the timeline is also swarm frame 0.
    // The display names the speed even at 1x, while paused and loop appear only when on.
    lines = osd_lines(state_at(0));
    EXPECT_EQ(lines[0], "frame 0  0:00.000 of 1:41.389");
    EXPECT_EQ(lines[1], "swarm frame 0 of 4400  speed 1x");

    // The lens starts at timeline frame 5425 and counts from 0, so 5425 + 812 reads 812. The title
    // leaves the speed out at 1x.
    EXPECT_EQ(window_title(state_at(5425 + 812, true)), "vgademo \u2014 lens 812/1681 \u2014 paused");
    // The last frame: 7105 - 5425 = 1680, one less than the scene's 1681 frames because the count
    // starts at 0.
    EXPECT_EQ(window_title(state_at(7105, false, 4.0, true)),
              "vgademo \u2014 lens 1680/1681 \u2014 4x \u2014 loop");
    EXPECT_EQ(window_title(SessionState{}), "vgademo");  // nothing shown yet

    // Halvings below 1 read as fractions; other speeds are rounded to two decimals without
    // trailing zeros. So 1.1 * 1.1 gives 1.21x despite its floating-point error, 1 / 1.1 =
    // 0.909... gives 0.91x, and 2.2 stays 2.2x.
    for (const auto& [speed, text] : std::vector<std::pair<double, std::string>>{
             {0.125, "1/8x"}, {0.25, "1/4x"}, {0.5, "1/2x"}, {1, "1x"}, {2, "2x"}, {4, "4x"},
             {1.1, "1.1x"}, {1.1 * 1.1, "1.21x"}, {1 / 1.1, "0.91x"}, {2.2, "2.2x"}})
        EXPECT_EQ(speed_text(speed), text);

    // The status line is terser than the on-screen display: "cloud 3/1025" and a bare "1.1x". With
    // both points set, the A-B range comes last.
    SessionState ab = state_at(4402, true, 1.1, true);
    ab.ab_a = 100;
    ab.ab_b = 200;
    EXPECT_EQ(status_line_text(ab), "V: " + timeline_clock_text(4402) +
                                        " / 1:41.389  frame 4402  cloud 3/1025  1.1x  paused  loop  A-B 100-200");
}

TEST(Overlay, EveryCharacterShownHasAGlyph)
{
    // '?' is what a missing glyph looks like: no text the window shows may
    // fall back to it.
    const auto& unknown = font_glyph('\x01');
    std::string all = DEMO_CREDIT_LINE;
    for (const std::string& line : player_help_lines())
        all += line;
    // The messages the commands show.
    all += "A-B loop start: frame 12 go to frame: 345_ cancelled speed 1.21x CRT look: on (from 3x up) "
           "square pixels (16:10) 4:3 picture whole-factor scale: off saved demo-view-00012.png";
    // One frame from each scene, so that each scene's name is checked, with the pause, a
    // fractional speed and the loop on to bring in their words and the slash.
    for (const uint64_t frame : {0, 4402, 7105}) {
        const auto lines = osd_lines(state_at(frame, true, 0.125, true));
        all += lines[0] + lines[1];
    }
    for (const char c : all) {
        // A real '?' has the same shape as the fallback and would fail the comparison, and a
        // newline ends a line rather than being drawn, so both are left out.
        if (c != '?' && c != '\n') {
            EXPECT_NE(font_glyph(c), unknown) << "no glyph for '" << c << "'";
        }
    }
}

TEST(Overlay, TimelineBarMapsFramesBothWaysAndStaysInsideTheBox)
{
    // Two of the pictures are offset, as when centred on a 1920 x 1080 screen: 312 + 1296 + 312 =
    // 1920. A layout that forgot the picture's own x or y would pass with the first picture alone.
    for (const PictureRect picture :
         {PictureRect{0, 0, 320, 240}, PictureRect{312, 54, 1296, 972}, PictureRect{240, 0, 1440, 1080}}) {
        SCOPED_TRACE(picture.w);
        const OsdLayout osd = osd_layout(picture);
        // Box along the bottom of the picture, bar and click area inside it.
        EXPECT_EQ(osd.box.y + osd.box.h, picture.y + picture.h);
        EXPECT_GE(osd.bar.x, osd.box.x);
        EXPECT_LE(osd.bar.x + osd.bar.w, osd.box.x + osd.box.w);
        EXPECT_LE(osd.bar.y + osd.bar.h, osd.box.y + osd.box.h);
        EXPECT_GE(osd.hit.y, osd.box.y);
        // Ends of the bar are the first and last frame; every x round-trips.
        EXPECT_EQ(timeline_frame_at(osd.bar, osd.bar.x - 50), 0u);
        // Positions 50 pixels past either end are clamped, so a drag beyond the bar still gives a
        // valid frame. The highest is TIMELINE_FRAMES - 1, not TIMELINE_FRAMES.
        EXPECT_EQ(timeline_frame_at(osd.bar, osd.bar.x + osd.bar.w + 50), TIMELINE_FRAMES - 1);
        // The round trip is checked from x to frame and back, not the other way: with 7106 frames
        // on a bar of fewer pixels, several frames share one x, and going from a frame to x and
        // back may land on a neighbour.
        for (int x = osd.bar.x; x < osd.bar.x + osd.bar.w; ++x)
            EXPECT_EQ(timeline_x_of(osd.bar, timeline_frame_at(osd.bar, x)), x);
    }
}

// Without the snap to a mark, a click could hardly hit a scene's exact first frame, as one pixel
// of the bar covers several frames.
TEST(Overlay, AClickOnASceneMarkGoesToTheSceneStart)
{
    for (const PictureRect picture : {PictureRect{0, 0, 320, 240}, PictureRect{240, 0, 1440, 1080}}) {
        const OsdLayout osd = osd_layout(picture);
        for (const TimelineScene& scene : TIMELINE_SCENES) {
            // The mark is osd.scale pixels wide starting here, so the loop covers three font
            // pixels. With a scale of 2 and a mark at 100, that is x 98 to 103.
            const int mark = timeline_x_of(osd.bar, scene.first_frame);
            // Every pixel of the mark as drawn, and one font pixel either side.
            for (int x = mark - osd.scale; x < mark + 2 * osd.scale; ++x)
                EXPECT_EQ(timeline_click_frame(osd, x), scene.first_frame) << scene.name << " " << x;
        }
        // Frame 3000 lies well inside the swarm, away from the scene starts, so here a click must
        // give the same frame as the plain mapping.
        const int between = timeline_x_of(osd.bar, 3000);
        EXPECT_EQ(timeline_click_frame(osd, between), timeline_frame_at(osd.bar, between));
    }
}

TEST(Overlay, AMessageStaysInItsBoxEvenWhenTooLong)
{
    const PictureRect picture{0, 0, 320, 240};
    // The buffer starts at zero and the canvas stores instead of blending, so any nonzero pixel
    // was painted. 200 characters cannot fit one 320-pixel line, which forces the message to be
    // broken or cut.
    std::vector<uint32_t> pixels(320 * 240, 0);
    OverlayCanvas canvas{pixels.data(), 320, picture, false};
    const PictureRect box = paint_message(canvas, picture, std::string(200, 'x'));
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // The comparison works both ways: a pixel painted outside the returned box fails, and
            // so does one left unpainted inside it. Callers can therefore rely on the box as the
            // exact area covered.
            const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
            ASSERT_EQ(pixels[static_cast<size_t>(y) * 320 + x] != 0, inside) << x << "," << y;
        }
}

TEST(Overlay, PaintsOnlyInsideItsBoxAndBlendsOrStores)
{
    const PictureRect picture{0, 0, 640, 480};
    const OsdLayout osd = osd_layout(picture);
    const uint32_t grey = 0xFF808080u;
    std::vector<uint32_t> blended(640 * 480, grey);
    // The last field picks the mode. True mixes the panel into the pixels already there; false,
    // used for the second canvas, writes colour and alpha as they are, for a texture to be blended
    // later.
    OverlayCanvas onto{blended.data(), 640, picture, true};
    paint_osd(onto, osd, state_at(5000, true));
    std::vector<uint32_t> stored(640 * 480, 0);
    OverlayCanvas texture{stored.data(), 640, picture, false};
    paint_osd(texture, osd, state_at(5000, true));
    int changed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const size_t i = static_cast<size_t>(y) * 640 + x;
            // There is no test for the lower edge because the box ends at the picture's bottom,
            // where the loop stops too.
            const bool inside = x >= osd.box.x && x < osd.box.x + osd.box.w && y >= osd.box.y;
            if (!inside) {
                ASSERT_EQ(blended[i], grey) << x << "," << y;
                ASSERT_EQ(stored[i], 0u) << x << "," << y;
            } else {
                changed += blended[i] != grey;
                // The alpha is the top byte of the pixel: at least 0xB0 of 0xFF, about 69 %, so
                // even the panel's background hides most of the picture behind it.
                ASSERT_GE(stored[i] >> 24, 0xB0u);  // the panel's alpha or opaque text
            }
        }
    EXPECT_EQ(changed, osd.box.w * osd.box.h);  // the panel darkens all of its box
}

TEST(TextScreen, CreditLineAtTheTopLeftInGreyOnBlack)
{
    const std::vector<uint32_t> pixels = text_screen_pixels(DEMO_CREDIT_LINE);
    ASSERT_EQ(pixels.size(), size_t{TEXT_SCREEN_W} * TEXT_SCREEN_H);
    const std::set<uint32_t> colours(pixels.begin(), pixels.end());
    // Exactly these two colours: a third would mean smoothed glyph edges, and black alone would
    // mean that no text was drawn.
    EXPECT_EQ(colours, (std::set<uint32_t>{0xFF000000u, 0xFFAAAAAAu}));
    // Only the first of the 25 rows holds text, and only its 77 cells.
    for (size_t y = 0; y < TEXT_SCREEN_H; ++y)
        for (size_t x = 0; x < TEXT_SCREEN_W; ++x)
            if (pixels[y * TEXT_SCREEN_W + x] != 0xFF000000u) {
                // The last of the 77 cells has index 76 and starts at x = 608, so lit pixels end
                // before 616. Rows are 16 pixels high, hence y < 16.
                ASSERT_TRUE(y < 16 && x < 76 * 8 + 8) << x << "," << y;
            }
}

TEST(Overlay, TheKeyListShowsEveryLineInTheDefaultWindowAndLarger)
{
    const std::span<const std::string> lines = player_help_lines();
    size_t longest = 0;
    for (const std::string& line : lines)
        longest = std::max(longest, line.size());
    // The default window (90 % of a 1440x1080 screen), a small one and full HD.
    for (const PictureRect picture : {PictureRect{0, 0, 1296, 972}, PictureRect{0, 0, 640, 480},
                                      PictureRect{0, 0, 1920, 1080}, PictureRect{0, 0, 1440, 300}}) {
        SCOPED_TRACE(std::to_string(picture.w) + "x" + std::to_string(picture.h));
        const HelpLayout layout = help_layout(picture);
        const int s = layout.scale;
        // Rows times columns is the room for lines; with less than the number of lines, the last
        // keys would be missing from the list.
        EXPECT_GE(layout.rows * layout.columns, static_cast<int>(lines.size()));
        // Every row inside the box, every column's longest line too.
        EXPECT_LE(layout.rows * FONT_CELL_H * s + 5 * s, layout.box.h);
        // Only the columns before the last take the full column_w, gap included. The last one
        // needs just its longest line, and the 6 * s is the margin.
        EXPECT_LE((layout.columns - 1) * layout.column_w + static_cast<int>(longest) * FONT_CELL_W * s + 6 * s,
                  layout.box.w);
        EXPECT_GE(layout.box.x, picture.x);
        EXPECT_GE(layout.box.y, picture.y);
        EXPECT_LE(layout.box.x + layout.box.w, picture.x + picture.w);
        EXPECT_LE(layout.box.y + layout.box.h, picture.y + picture.h);
    }
    // At 972 pixels high the list fits in one column; at 300 it has to fold into two, which the
    // 1440-pixel width allows.
    EXPECT_EQ(help_layout({0, 0, 1296, 972}).columns, 1);
    EXPECT_EQ(help_layout({0, 0, 1440, 300}).columns, 2);
}

TEST(Overlay, ALongMessageGoesOnAsManyLinesAsItNeeds)
{
    const std::string statistics =
        "accelerated renderer (opengl), 1296x972, lateness 0.12 ms, presented 123456, dropped 7";
    for (const int width : {320, 640, 1296}) {
        const PictureRect picture{0, 0, width, width * 3 / 4};
        std::vector<uint32_t> pixels(static_cast<size_t>(picture.w) * picture.h, 0);
        OverlayCanvas canvas{pixels.data(), picture.w, picture, false};
        const PictureRect box = paint_message(canvas, picture, statistics);
        EXPECT_LE(box.x + box.w, picture.w);
        // The line length is worked out again from the returned box, in whole character cells, so
        // the breaking below follows the width that paint_message chose.
        const size_t per_line = static_cast<size_t>((box.w - 8) / FONT_CELL_W);
        std::string shown;
        for (const std::string& line : message_lines(statistics, per_line)) {
            EXPECT_LE(line.size(), per_line);
            // A break at a space drops that space, so joining the lines with one restores the
            // text. This holds only while no single word is longer than per_line, since a word cut
            // in two would gain a space here.
            shown += (shown.empty() ? "" : " ") + line;
        }
        EXPECT_EQ(shown, statistics) << width;  // nothing cut, the dropped count included
    }
    // "ab cd" is exactly 5 characters and still fits, so the limit is inclusive. The next case has
    // no space to break at and is cut hard, 3 + 3 + 2.
    EXPECT_EQ(message_lines("ab cd ef", 5), (std::vector<std::string>{"ab cd", "ef"}));
    EXPECT_EQ(message_lines("abcdefgh", 3), (std::vector<std::string>{"abc", "def", "gh"}));
}

TEST(Overlay, AnActiveABLoopIsDrawnOnTheBar)
{
    const PictureRect picture{0, 0, 640, 480};
    const OsdLayout osd = osd_layout(picture);
    // Paints the same paused frame 100 each time with only the A-B points changed, so a pixel that
    // differs between two results comes from the loop's drawing.
    auto painted = [&](std::optional<uint64_t> a, std::optional<uint64_t> b) {
        SessionState state = state_at(100, true);
        state.ab_a = a;
        state.ab_b = b;
        std::vector<uint32_t> pixels(640 * 480, 0);
        OverlayCanvas canvas{pixels.data(), 640, picture, false};
        paint_osd(canvas, osd, state);
        return pixels;
    };
    const std::vector<uint32_t> none = painted(std::nullopt, std::nullopt);
    const std::vector<uint32_t> loop = painted(2000, 5000);
    const int a = timeline_x_of(osd.bar, 2000), b = timeline_x_of(osd.bar, 5000);
    const int below = osd.bar.y + osd.bar.h;  // the points reach under the bar
    auto at = [](const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y) * 640 + x]; };
    EXPECT_NE(at(loop, a, below), at(none, a, below));
    EXPECT_NE(at(loop, b, below), at(none, b, below));
    // Midway between the points and on the bar's last row, far from the position at frame 100, so
    // neither a point nor the played part can account for a change here.
    const int middle = (a + b) / 2, lower = osd.bar.y + osd.bar.h - 1;
    EXPECT_NE(at(loop, middle, lower), at(none, middle, lower));   // the range along the bar
    // Under the bar only the points are drawn; the range itself stays within the bar's height.
    EXPECT_EQ(at(loop, middle, below), at(none, middle, below));
    // A alone: its point, no range.
    const std::vector<uint32_t> only_a = painted(2000, std::nullopt);
    EXPECT_NE(at(only_a, a, below), at(none, a, below));
    // Without B there is no end to draw to, so the pixel that the full loop changed must stay as
    // it was.
    EXPECT_EQ(at(only_a, middle, lower), at(none, middle, lower));
    EXPECT_NE(osd_lines(state_at(0)).at(1).find("speed"), std::string::npos);
}
