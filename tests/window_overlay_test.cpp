// What the window shows over the picture and around it: the on-screen
// display's texts and timeline bar, the title, the help, the text screen at
// the end, the CRT mask.
#include <gtest/gtest.h>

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

// have_frame is set here because a default SessionState counts as nothing shown yet, and its title
// is then the bare program name. The A-B ends keep their defaults, so a test that needs them sets
// them itself.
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
    // The time of frame 4402 comes from timeline_clock_text itself, so this line checks only how
    // the text is put together. The literal 0:00.000 for frame 0 below checks a time as well.
    EXPECT_EQ(lines[0], "frame 4402  " + timeline_clock_text(4402) + " of 1:41.389");
    EXPECT_EQ(lines[1], "cloud frame 3 of 1025  speed 1/2x  paused  loop");
    lines = osd_lines(state_at(0));
    EXPECT_EQ(lines[0], "frame 0  0:00.000 of 1:41.389");
    EXPECT_EQ(lines[1], "swarm frame 0 of 4400  speed 1x");

    // The lens counts from 0, unlike the cloud: frame 5425 + 812 is lens 812, and the last frame,
    // 7105, is 7105 - 5425 = 1680 of 1681. The title leaves the speed out at 1x, while the
    // on-screen lines show it even then.
    EXPECT_EQ(window_title(state_at(5425 + 812, true)), "vgademo \u2014 lens 812/1681 \u2014 paused");
    EXPECT_EQ(window_title(state_at(7105, false, 4.0, true)),
              "vgademo \u2014 lens 1680/1681 \u2014 4x \u2014 loop");
    EXPECT_EQ(window_title(SessionState{}), "vgademo");  // nothing shown yet

    // Halvings and doublings read as fractions or whole numbers. Other speeds are rounded to two
    // decimals without trailing zeros: 1 / 1.1 = 0.90909... gives 0.91x, and 1.1 stays 1.1x.
    for (const auto& [speed, text] : std::vector<std::pair<double, std::string>>{
             {0.125, "1/8x"}, {0.25, "1/4x"}, {0.5, "1/2x"}, {1, "1x"}, {2, "2x"}, {4, "4x"},
             {1.1, "1.1x"}, {1.1 * 1.1, "1.21x"}, {1 / 1.1, "0.91x"}, {2.2, "2.2x"}})
        EXPECT_EQ(speed_text(speed), text);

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
    // One frame from each scene, so the letters of all three scene names are covered; speed 0.125
    // brings in the slash of 1/8x.
    for (const uint64_t frame : {0, 4402, 7105}) {
        const auto lines = osd_lines(state_at(frame, true, 0.125, true));
        all += lines[0] + lines[1];
    }
    for (const char c : all) {
        // A real '?' has the fallback's own glyph and would fail the comparison, and a newline is
        // not drawn as a character, so both are left out.
        if (c != '?' && c != '\n') {
            EXPECT_NE(font_glyph(c), unknown) << "no glyph for '" << c << "'";
        }
    }
}

TEST(Overlay, TimelineBarMapsFramesBothWaysAndStaysInsideTheBox)
{
    // Two of the pictures do not start at x 0, so a mapping that forgets the bar's own offset
    // fails on them.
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
        EXPECT_EQ(timeline_frame_at(osd.bar, osd.bar.x + osd.bar.w + 50), TIMELINE_FRAMES - 1);
        // The round trip starts from x because the timeline has more frames than the bar has
        // pixels: several frames share one x, so going from frame to x and back need not return
        // the same frame.
        for (int x = osd.bar.x; x < osd.bar.x + osd.bar.w; ++x)
            EXPECT_EQ(timeline_x_of(osd.bar, timeline_frame_at(osd.bar, x)), x);
    }
}

TEST(Overlay, AClickOnASceneMarkGoesToTheSceneStart)
{
    for (const PictureRect picture : {PictureRect{0, 0, 320, 240}, PictureRect{240, 0, 1440, 1080}}) {
        const OsdLayout osd = osd_layout(picture);
        for (const TimelineScene& scene : TIMELINE_SCENES) {
            // A mark is drawn osd.scale pixels wide from this x. With a mark at 100 and a scale of
            // 2, the loop tries 98 to 103.
            const int mark = timeline_x_of(osd.bar, scene.first_frame);
            // Every pixel of the mark as drawn, and one font pixel either side.
            for (int x = mark - osd.scale; x < mark + 2 * osd.scale; ++x)
                EXPECT_EQ(timeline_click_frame(osd, x), scene.first_frame) << scene.name << " " << x;
        }
        // Frame 3000 is far from any scene start, so the click must not snap. The expected frame
        // is worked out from the pixel, not taken as 3000, since that pixel stands for several
        // frames.
        const int between = timeline_x_of(osd.bar, 3000);
        EXPECT_EQ(timeline_click_frame(osd, between), timeline_frame_at(osd.bar, between));
    }
}

TEST(Overlay, AMessageStaysInItsBoxEvenWhenTooLong)
{
    const PictureRect picture{0, 0, 320, 240};
    std::vector<uint32_t> pixels(320 * 240, 0);
    // With blending off the colours are stored as they are, so on a zeroed buffer any non-zero
    // pixel is one the message painted.
    OverlayCanvas canvas{pixels.data(), 320, picture, false};
    const PictureRect box = paint_message(canvas, picture, std::string(200, 'x'));
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
            // Equality checks both directions: text running past the box fails, and so does a gap
            // left unpainted within it.
            ASSERT_EQ(pixels[static_cast<size_t>(y) * 320 + x] != 0, inside) << x << "," << y;
        }
}

TEST(Overlay, PaintsOnlyInsideItsBoxAndBlendsOrStores)
{
    const PictureRect picture{0, 0, 640, 480};
    const OsdLayout osd = osd_layout(picture);
    // A mid grey shows both darker and lighter paint. On black, the darkening panel would change
    // nothing and the count at the end could not work.
    const uint32_t grey = 0xFF808080u;
    std::vector<uint32_t> blended(640 * 480, grey);
    OverlayCanvas onto{blended.data(), 640, picture, true};
    paint_osd(onto, osd, state_at(5000, true));
    std::vector<uint32_t> stored(640 * 480, 0);
    OverlayCanvas texture{stored.data(), 640, picture, false};
    paint_osd(texture, osd, state_at(5000, true));
    int changed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const size_t i = static_cast<size_t>(y) * 640 + x;
            // No lower limit for y is needed, as the box ends at the bottom edge of the picture,
            // which here is the whole canvas.
            const bool inside = x >= osd.box.x && x < osd.box.x + osd.box.w && y >= osd.box.y;
            if (!inside) {
                ASSERT_EQ(blended[i], grey) << x << "," << y;
                ASSERT_EQ(stored[i], 0u) << x << "," << y;
            } else {
                changed += blended[i] != grey;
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
    // Comparing the whole set requires both colours to occur and rules out any shade between them,
    // such as smoothed letter edges.
    EXPECT_EQ(colours, (std::set<uint32_t>{0xFF000000u, 0xFFAAAAAAu}));
    // Only the first of the 25 rows holds text, and only its 77 cells.
    for (size_t y = 0; y < TEXT_SCREEN_H; ++y)
        for (size_t x = 0; x < TEXT_SCREEN_W; ++x)
            if (pixels[y * TEXT_SCREEN_W + x] != 0xFF000000u) {
                // Cells are 8 x 16 pixels, so the text must end before x = 77 * 8 = 616 and y =
                // 16.
                ASSERT_TRUE(y < 16 && x < 76 * 8 + 8) << x << "," << y;
            }
}
