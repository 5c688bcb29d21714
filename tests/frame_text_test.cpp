// Frames as the command line names them: numbers and times, and the lists of
// --only built from them.
#include <gtest/gtest.h>

#include <string>

#include "demo/timeline.h"
#include "displays/headless/frame_selection.h"
#include "run/frame_text.h"

TEST(FrameText, NumbersAndTimesNameTheFrameOnTheScreen)
{
    struct Case {
        const char* text;
        uint64_t frame;
    };
    const Case cases[] = {
        {"0", 0},
        {"4400", 4400},
        {"7105", 7105},
        {"0s", 0},
        {"62.5s", 4380},      // 62.5 x 70.086 = 4380.4
        {"1:02", 4345},       // 62 x 70.086 = 4345.3
        {"1:02.5", 4380},
        // Frame 4402 is on the screen from 62.8082781 s: the clock text of
        // its start (rounded down to the millisecond) still shows 4401.
        {"1:02.808", 4401},
        {"1:02.809", 4402},
        {"62.808278s", 4401},
        {"62.808279s", 4402},
        // The last frame lasts until 101.3892830 s.
        {"1:41.389", 7105},
        {"101.389283s", 7105},
    };
    for (const Case& c : cases) {
        uint64_t frame = 99999;
        std::string error;
        EXPECT_TRUE(frame_from_text(c.text, frame, error)) << c.text << ": " << error;
        EXPECT_EQ(frame, c.frame) << c.text;
    }
    // Each frame's exact start, written to nine decimals and rounded up,
    // names that frame; a nanosecond earlier names the one before.
    for (uint64_t f = 1; f < TIMELINE_FRAMES; f += 97) {
        const uint64_t ns_num = f * TIMELINE_RATE_DEN * 1000000000;
        const uint64_t ns = (ns_num + TIMELINE_RATE_NUM - 1) / TIMELINE_RATE_NUM;
        const auto text = [](uint64_t t) {
            char s[32];
            std::snprintf(s, sizeof s, "%llu.%09llus", static_cast<unsigned long long>(t / 1000000000),
                          static_cast<unsigned long long>(t % 1000000000));
            return std::string(s);
        };
        uint64_t at = 0;
        uint64_t before = 0;
        std::string error;
        ASSERT_TRUE(frame_from_text(text(ns), at, error)) << error;
        ASSERT_TRUE(frame_from_text(text(ns - 1), before, error)) << error;
        EXPECT_EQ(at, f) << text(ns);
        EXPECT_EQ(before, f - 1) << text(ns - 1);
    }
}

TEST(FrameText, MalformedAndOutOfRangeTextsAreRefused)
{
    for (const char* text :
         {"", "7106", "9999", "18446744073709551616", "-1", "+5", "1e3", "62.5", "62,5s", "s", ".5s",
          "5.s", "1:2", "1:60", "1:02s", ":02", "1:", "1:02:03", "1:41.390", "101.389284s",
          "0.0000000001s", "99999999999:00", "99999999999999999999s", " 5", "5 "}) {
        uint64_t frame = 0;
        std::string error;
        EXPECT_FALSE(frame_from_text(text, frame, error)) << "'" << text << "' gave " << frame;
        EXPECT_NE(error.find("0 to 7105"), std::string::npos) << error;
        EXPECT_NE(error.find("1:41.389"), std::string::npos) << error;
    }
}

TEST(FrameText, OnlyListsTakeTimesAndStayInsideTheRun)
{
    std::string error;
    const auto list = frame_selection_parse("0,1:02-1:02.05,7105", error);
    ASSERT_TRUE(list) << error;
    EXPECT_TRUE(list->contains(0));
    EXPECT_FALSE(list->contains(4344));
    EXPECT_TRUE(list->contains(4345));
    EXPECT_TRUE(list->contains(4348));
    EXPECT_FALSE(list->contains(4349));
    EXPECT_EQ(list->last(), 7105u);

    for (const char* bad : {"7106", "9000-9999", "7000-7106", "5-3", "1:03-1:02", "1,,2", "1-2-3"}) {
        error.clear();
        EXPECT_FALSE(frame_selection_parse(bad, error)) << bad;
        EXPECT_NE(error.find(std::string("'") + (std::string(bad) == "1,,2" ? "" : bad) + "'"),
                  std::string::npos)
            << bad << ": " << error;
    }
}
