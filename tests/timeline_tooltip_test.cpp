// The tooltip the window draws over the timeline: the page's text for the
// frame a click there goes to, and nothing painted outside its box, which
// stays inside the picture wherever the pointer is.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "demo/timeline.h"
#include "displays/window/overlay.h"

// Checks the tooltip's wording for chosen frames, then paints it into a plain pixel buffer at
// several picture sizes and pointer positions and counts the changed pixels inside and outside the
// rectangle that the paint call returns.
TEST(TimelineTooltip, SaysTimeFrameAndSceneAsThePageDoes)
{
    const struct {
        uint64_t frame;
        // Milliseconds are cut, not rounded: frame 4400 at 1796/125875 s per frame is 62.7797 s
        // and reads 1:02.779.
        const char* text;
    } cases[] = {
        {0, "0:00.000 \u00b7 frame 0 \u00b7 swarm"},
        {4400, "1:02.779 \u00b7 frame 4400 \u00b7 cloud"},
        {7105, "1:41.375 \u00b7 frame 7105 \u00b7 lens"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeline_tooltip_text(c.frame), c.text);
}

TEST(TimelineTooltip, PaintsOnlyInsideItsBoxWhichStaysOnThePicture)
{
    // A pixel painted in exactly this value would count as unpainted.
    constexpr uint32_t UNTOUCHED = 0x12345678u;
    for (const PictureRect picture : {PictureRect{0, 0, 1152, 864}, PictureRect{100, 40, 320, 240},
                                      PictureRect{0, 0, 160, 100}}) {
        // Ten spare pixels right of and below the picture give stray painting somewhere to land;
        // the picture at 100,40 also has room to its left and above.
        const int w = picture.x + picture.w + 10, h = picture.y + picture.h + 10;
        const OsdLayout osd = osd_layout(picture);
        for (const int x : {osd.bar.x, osd.bar.x + osd.bar.w / 2, osd.bar.x + osd.bar.w - 1,
                            timeline_x_of(osd.bar, TIMELINE_SCENES[2].first_frame)}) {
            SCOPED_TRACE(std::to_string(picture.w) + "x" + std::to_string(picture.h) + " at " +
                         std::to_string(x));
            std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, UNTOUCHED);
            // The rectangle spans the whole buffer, not just the picture, so the margin can be
            // painted too.
            OverlayCanvas canvas{pixels.data(), w, {0, 0, w, h}, false};
            const PictureRect box = paint_tooltip(canvas, osd, picture, x);
            EXPECT_EQ(box, tooltip_box(osd, picture, x));
            EXPECT_GE(box.x, picture.x);
            EXPECT_GE(box.y, picture.y);
            EXPECT_LE(box.x + box.w, picture.x + picture.w);
            EXPECT_LE(box.y + box.h, osd.box.y);  // above the bar, not over it
            int outside = 0, inside = 0;
            for (int y = 0; y < h; ++y)
                for (int px = 0; px < w; ++px) {
                    // Right and bottom edges are exclusive, matching the w * h area expected
                    // below.
                    const bool in = px >= box.x && y >= box.y && px < box.x + box.w && y < box.y + box.h;
                    (in ? inside : outside) += pixels[static_cast<size_t>(y) * w + px] != UNTOUCHED;
                }
            EXPECT_EQ(outside, 0);
            // Equality also demands a box without gaps: one unpainted pixel fails.
            EXPECT_EQ(inside, box.w * box.h);
        }
    }
}
