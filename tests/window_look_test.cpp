// The window's looks on a virtual X server, as a person sees them: the CRT
// look keeps the picture's brightness, and the end screen is PC text in
// the window's own 8 x 16 font at a whole scale.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <memory>
#include <string>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "displays/window/text_font.h"
#include "displays/window/text_screen.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace {

const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";

class WindowLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = xtest::missing_tool();
        ASSERT_EQ(missing, "") << missing << " is missing: scripts/install-deps.sh test installs it";
        x_ = std::make_unique<xtest::VirtualX>("1280x1024");
        ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
    }
    std::string command(const std::string& options) const
    {
        // A state folder of the test's own: no remembered window size.
        return "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XAUTHORITY -C '" + dir_ + "' XDG_STATE_HOME='" +
               dir_ + "/state' DISPLAY=" + x_->display() + " '" + demo + "'" + data + " " + options;
    }
    // The window paused at frame with options: its screenshot.
    std::optional<xtest::RgbImage> paused_at(uint64_t frame, const std::string& options)
    {
        const std::string n = std::to_string(frame);
        xtest::Background run(command(options + " --start-at " + n + " --pause-at " + n), dir_);
        const TimelineScene* scene = timeline_scene_of(frame);
        const std::string title = std::string(scene->name) + " " +
                                  std::to_string(timeline_scene_number(*scene, frame)) + "/" +
                                  std::to_string(scene->frames) + " \u2014 paused";
        EXPECT_TRUE(xtest::DemoWindow(x_->display()).wait_for_title(title, 60)) << run.err();
        std::optional<xtest::RgbImage> shot = xtest::DemoWindow(x_->display()).screenshot(dir_);
        EXPECT_EQ(run.stop(SIGINT), 130);
        return shot;
    }

    const TempDir temp_;
    const std::string dir_ = temp_.path();
    std::unique_ptr<xtest::VirtualX> x_;
};

double mean_of(const xtest::RgbImage& image)
{
    double sum = 0;
    for (const char c : image.rgb)
        sum += static_cast<unsigned char>(c);
    return sum / (255.0 * static_cast<double>(image.rgb.size()));
}

}  // namespace

TEST_F(WindowLook, TheCrtLookKeepsThePicturesBrightnessInEveryScene)
{
    for (const uint64_t frame : {uint64_t{1300}, uint64_t{4800}, uint64_t{6000}}) {
        SCOPED_TRACE(frame);
        const std::optional<xtest::RgbImage> plain = paused_at(frame, "");
        const std::optional<xtest::RgbImage> crt = paused_at(frame, "--crt");
        ASSERT_TRUE(plain && crt);
        ASSERT_EQ(plain->width, crt->width);
        ASSERT_EQ(plain->height, crt->height);
        ASSERT_GE(crt->height, 600);  // large enough for the look
        const double before = mean_of(*plain), after = mean_of(*crt);
        std::printf("frame %llu: mean %.4f plain, %.4f with the CRT look\n",
                    static_cast<unsigned long long>(frame), before, after);
        EXPECT_GT(before, 0.02);
        EXPECT_NEAR(after / before, 1.0, 0.05);
        // The look is on: scanline gaps make neighbouring rows differ.
        EXPECT_NE(plain->rgb, crt->rgb);
    }
}

TEST_F(WindowLook, TheEndScreenIsTheCreditLineInTheTextFontAtAWholeScale)
{
    const struct {
        const char* options;
        int scale;  // on the 1280 x 1024 screen
    } cases[] = {{"", 1}, {"--fullscreen", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        xtest::Background run(command(std::string(c.options) + " --start-at 7100"), dir_);
        ASSERT_TRUE(xtest::DemoWindow(x_->display()).wait_for_title("the end", 60)) << run.err();
        const std::optional<xtest::RgbImage> shot = xtest::DemoWindow(x_->display()).screenshot(dir_);
        ASSERT_TRUE(shot);
        const PictureRect at = text_screen_rect(shot->width, shot->height);
        ASSERT_EQ(at.w, 640 * c.scale);
        ASSERT_EQ(at.h, 400 * c.scale);
        // The credit line drawn here from the font's table, each glyph
        // pixel a scale x scale block of grey, the rest of the window black.
        std::string expected(shot->rgb.size(), '\0');
        const std::string line = DEMO_CREDIT_LINE;
        ASSERT_EQ(line.back(), '\n');
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const TextGlyph& glyph = text_font_glyph(line[i]);
            for (int gy = 0; gy < TEXT_FONT_H; ++gy)
                for (int gx = 0; gx < TEXT_FONT_W; ++gx) {
                    if (((glyph[static_cast<size_t>(gy)] >> (7 - gx)) & 1) == 0)
                        continue;
                    for (int dy = 0; dy < c.scale; ++dy) {
                        const int x = at.x + (static_cast<int>(i) * TEXT_FONT_W + gx) * c.scale;
                        const int y = at.y + gy * c.scale + dy;
                        std::memset(&expected[(static_cast<size_t>(y) * shot->width + x) * 3], 0xAA,
                                    static_cast<size_t>(c.scale) * 3);
                    }
                }
        }
        int bad = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            bad += expected[i] != shot->rgb[i];
        EXPECT_EQ(bad, 0);
        // (The key ends the program before xdotool's key release arrives:
        // the exit says it came.)
        xtest::DemoWindow(x_->display()).xdotool("key --window %w space");
        EXPECT_EQ(run.wait_exit(30), 0) << run.err();
    }
}
