// Sharing a moment from the window, as a person does it on a virtual X
// server: the pointer on the timeline shows the exact frame under it as a
// thumbnail (the headless frame, scaled as the thumbnail scales), and C
// saves the A-B loop set with l as a clip that decodes to exactly the
// loop's frames.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo/timeline.h"
#include "displays/window/overlay.h"
#include "displays/window/thumbnail_tooltip.h"
#include "run/thumbnail_cache.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x_display.h"
#if defined(DEMO_HAVE_VIDEO)
#include "support/decoded_frame.h"
#include "tools/video_reader.h"
#endif

namespace {

const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";

std::string paused_title(uint64_t frame)
{
    const TimelineScene* scene = timeline_scene_of(frame);
    return std::string(scene->name) + " " + std::to_string(timeline_scene_number(*scene, frame)) +
           "/" + std::to_string(scene->frames) + " \u2014 paused";
}

class WindowShare : public ::testing::Test {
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
        return "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XAUTHORITY -C '" + dir_ + "' XDG_STATE_HOME='" +
               dir_ + "/state' DISPLAY=" + x_->display() + " '" + demo + "'" + data + " " + options;
    }
    std::optional<xtest::RgbImage> headless_frame(uint64_t frame) const
    {
        const ProcessResult r = run_process(demo + data + " --frames '" + dir_ + "/frames' --only " +
                                            std::to_string(frame));
        EXPECT_EQ(r.exit_status, 0) << r.err;
        char name[32];
        std::snprintf(name, sizeof name, "/frames/frame-%05llu.png", static_cast<unsigned long long>(frame));
        return xtest::read_picture("png:'" + dir_ + name + "'", dir_);
    }

    const TempDir temp_;
    const std::string dir_ = temp_.path();
    std::unique_ptr<xtest::VirtualX> x_;
};

// The thumbnail's pixels that differ from the frame's (each thumbnail pixel
// against the frame's pixel under its centre; the DAC's 6 bits widened the
// same way on both sides, so 1 of slack).
int thumbnail_differences(const xtest::RgbImage& shot, const PictureRect& at, const xtest::RgbImage& frame)
{
    int differ = 0;
    for (int y = 0; y < at.h; ++y)
        for (int x = 0; x < at.w; ++x) {
            const unsigned char* got = shot.at(at.x + x, at.y + y);
            const unsigned char* want = frame.at(thumbnail_source(x, at.w, 320), thumbnail_source(y, at.h, 200));
            for (int c = 0; c < 3; ++c)
                if (std::abs(got[c] - want[c]) > 1) {
                    ++differ;
                    break;
                }
        }
    return differ;
}

}  // namespace

TEST_F(WindowShare, TheTimelineTooltipShowsTheExactFrameUnderThePointer)
{
    xtest::Background run(command("--start-at 1290 --pause-at 1300"), dir_);
    const xtest::DemoWindow window(x_->display());
    ASSERT_TRUE(window.wait_for_title(paused_title(1300), 60)) << run.err();
    const xtest::Geometry g = window.geometry();
    ASSERT_EQ(g.width, 1152);
    const PictureRect picture{0, 0, g.width, g.height};
    const OsdLayout osd = osd_layout(picture);
    const int y = osd.bar.y + osd.bar.h / 2;
    // Two points in other scenes than the one paused in, and a scene's mark
    // (whose click, and so whose thumbnail, is the scene's first frame).
    for (const int x : {osd.bar.x + osd.bar.w * 2 / 3 + 1, osd.bar.x + osd.bar.w * 9 / 10 + 3,
                        timeline_x_of(osd.bar, TIMELINE_SCENES[1].first_frame)}) {
        const uint64_t frame = timeline_click_frame(osd, x);
        SCOPED_TRACE("x " + std::to_string(x) + ", frame " + std::to_string(frame));
        const std::optional<xtest::RgbImage> reference = headless_frame(frame);
        ASSERT_TRUE(reference);
        // Onto the bar from just above it, as a hand moves.
        ASSERT_EQ(window.xdotool("mousemove --window %w " + std::to_string(x) + " " + std::to_string(y - 40))
                      .exit_status, 0);
        ASSERT_EQ(window.xdotool("mousemove --window %w " + std::to_string(x) + " " + std::to_string(y))
                      .exit_status, 0);
        const ThumbnailPlace place = thumbnail_place(osd, picture, x);
        ASSERT_EQ(place.picture.w, thumbnail_size(picture).w);
        // The thumbnails come while the window plays on: the screen is
        // looked at until the right one is there.
        int differ = place.picture.w * place.picture.h;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (differ != 0 && std::chrono::steady_clock::now() < end) {
            const std::optional<xtest::RgbImage> shot = window.screenshot(dir_);
            ASSERT_TRUE(shot);
            differ = thumbnail_differences(*shot, place.picture, *reference);
        }
        EXPECT_EQ(differ, 0);
    }
    EXPECT_EQ(run.stop(SIGINT), 130);
}

#if defined(DEMO_HAVE_VIDEO)
TEST_F(WindowShare, AClipOfTheLoopDecodesToExactlyItsFrames)
{
    const std::vector<std::string> golden = golden_pictures();
    ASSERT_EQ(golden.size(), 7106u);
    // A loop across the cloud's start (frame 4400), set as a person does:
    // l at its first frame, frame steps, l at its last; then C.
    constexpr uint64_t a = 4395, b = 4405;
    xtest::Background run(command("--clip-format mkv --start-at 4390 --pause-at 4395"), dir_);
    const xtest::DemoWindow window(x_->display());
    ASSERT_TRUE(window.wait_for_title(paused_title(a), 60)) << run.err();
    window.xdotool("key --window %w l");
    for (uint64_t f = a + 1; f <= b; ++f) {
        window.xdotool("key --window %w period");
        ASSERT_TRUE(window.wait_for_title(paused_title(f), 30)) << run.err();
    }
    window.xdotool("key --window %w l");
    window.xdotool("key --window %w C");
    ASSERT_TRUE(run.wait_for_stderr("saved clip", 120)) << run.err();
    const std::string path = dir_ + "/demo-clip-04395-04405.mkv";
    EXPECT_NE(run.err().find("saved clip " + path), std::string::npos) << run.err();
    // Play went on meanwhile: the window still answers.
    window.xdotool("key --window %w comma");
    EXPECT_TRUE(window.wait_for_title(paused_title(b - 1), 30)) << run.err();
    EXPECT_EQ(run.stop(SIGINT), 130);

    std::string error;
    auto reader = VideoReader::open(path, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->info().codec, "ffv1");
    ASSERT_EQ(reader->info().width, 320);
    std::vector<uint8_t> rgb;
    std::vector<std::string> pictures;
    for (int64_t pts = 0; reader->next_frame(rgb, pts);)
        pictures.push_back(picture_checksum_of(rgb));
    EXPECT_EQ(reader->error(), "");
    EXPECT_EQ(pictures, std::vector<std::string>(golden.begin() + a, golden.begin() + b + 1));
}

TEST_F(WindowShare, WithoutALoopTheClipIsTheFiveSecondsUpToTheFrameShown)
{
    const std::vector<std::string> golden = golden_pictures();
    ASSERT_EQ(golden.size(), 7106u);
    xtest::Background run(command("--start-at 1290 --pause-at 1300"), dir_);
    const xtest::DemoWindow window(x_->display());
    ASSERT_TRUE(window.wait_for_title(paused_title(1300), 60)) << run.err();
    window.xdotool("key --window %w C");
    ASSERT_TRUE(run.wait_for_stderr("saved clip", 120)) << run.err();
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/demo-clip-00951-01300.gif")) << run.err();
    EXPECT_EQ(run.stop(SIGINT), 130);
    std::string error;
    auto reader = VideoReader::open(dir_ + "/demo-clip-00951-01300.gif", error);
    ASSERT_TRUE(reader) << error;
    ASSERT_EQ(reader->info().width, 640);
    ASSERT_EQ(reader->info().height, 480);
    // A picture each 1/50 s: picture k shows frame 951 + floor(k * 125875 /
    // 89800), each VGA pixel a block of rows of 2 or 3 (its first pixel read).
    std::vector<uint8_t> rgb, native(320 * 200 * 3);
    size_t k = 0;
    for (int64_t pts = 0; reader->next_frame(rgb, pts); ++k) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                for (int i = 0; i < 3; ++i)
                    native[(y * 320 + x) * 3 + i] = rgb[((((y * 480) + 199) / 200) * 640 + x * 2) * 3 + i];
        const size_t shown = 951 + k * 125875 / 89800;
        ASSERT_LE(shown, 1300u) << "picture " << k;
        EXPECT_EQ(picture_checksum_of(native), golden[shown]) << "picture " << k;
    }
    EXPECT_EQ(reader->error(), "");
    EXPECT_EQ(951 + (k - 1) * 125875 / 89800, 1300u) << "the last picture shows the frame on the screen";
}

TEST_F(WindowShare, AQuitFinishesTheClipAndCtrlCLeavesNothingOfIt)
{
    // An H.264 clip at 1600x1200 takes seconds: long enough to quit during.
    {
        xtest::Background run(command("--clip-format mp4 --start-at 1290 --pause-at 1300"), dir_);
        const xtest::DemoWindow window(x_->display());
        ASSERT_TRUE(window.wait_for_title(paused_title(1300), 60)) << run.err();
        window.xdotool("key --window %w C");
        ASSERT_TRUE(run.wait_for_stderr("writing clip", 60)) << run.err();
        EXPECT_EQ(run.stop(SIGINT), 130);
        EXPECT_EQ(run.err().find("saved clip"), std::string::npos) << run.err();
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().find("demo-clip"), std::string::npos)
                << entry.path() << " was left";
    }
    xtest::Background run(command("--clip-format mp4 --start-at 1290 --pause-at 1300"), dir_);
    const xtest::DemoWindow window(x_->display());
    ASSERT_TRUE(window.wait_for_title(paused_title(1300), 60)) << run.err();
    window.xdotool("key --window %w C");
    ASSERT_TRUE(run.wait_for_stderr("writing clip", 60)) << run.err();
    window.xdotool("key --window %w q");
    EXPECT_EQ(run.wait_exit(120), 0) << run.err();
    EXPECT_NE(run.err().find("saved clip"), std::string::npos) << run.err();
    std::string error;
    auto reader = VideoReader::open(dir_ + "/demo-clip-00951-01300.mp4", error);
    ASSERT_TRUE(reader) << error;
    std::vector<uint8_t> rgb;
    int frames = 0;
    for (int64_t pts = 0; reader->next_frame(rgb, pts);)
        ++frames;
    EXPECT_EQ(frames, 350);
}
TEST_F(WindowShare, TheBarsClipButtonNamesItsKeyAndSavesTheClip)
{
    EXPECT_EQ(osd_button_tip(OSD_BUTTONS[0]), "save the A-B loop (else the last 5 s) as a clip (C)");
    xtest::Background run(command("--start-at 1290 --pause-at 1300"), dir_);
    const xtest::DemoWindow window(x_->display());
    ASSERT_TRUE(window.wait_for_title(paused_title(1300), 60)) << run.err();
    const xtest::Geometry g = window.geometry();
    const PictureRect picture{0, 0, g.width, g.height};
    const OsdLayout osd = osd_layout(picture);
    const PictureRect& button = osd.buttons[0];
    const int x = button.x + button.w / 2, y = button.y + button.h / 2;
    // Onto the button from above, as a hand moves: the bar shows, and over
    // the button its tooltip, whose text is the window's white.
    ASSERT_EQ(window.xdotool("mousemove --window %w " + std::to_string(x) + " " + std::to_string(y - 40))
                  .exit_status, 0);
    ASSERT_EQ(window.xdotool("mousemove --window %w " + std::to_string(x) + " " + std::to_string(y))
                  .exit_status, 0);
    const PictureRect tip = button_tooltip_box(osd, picture, 0);
    std::vector<uint32_t> painted(static_cast<size_t>(tip.w) * tip.h, 0);
    OverlayCanvas canvas{painted.data(), tip.w, tip, false};
    paint_button_tooltip(canvas, osd, picture, 0);
    int text_pixels = 0, wrong = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (wrong != 0 && std::chrono::steady_clock::now() < end) {
        const std::optional<xtest::RgbImage> shot = window.screenshot(dir_);
        ASSERT_TRUE(shot);
        wrong = text_pixels = 0;
        for (int ty = 0; ty < tip.h; ++ty)
            for (int tx = 0; tx < tip.w; ++tx) {
                if (painted[static_cast<size_t>(ty) * tip.w + tx] != 0xFFFFFFFFu)
                    continue;
                ++text_pixels;
                const unsigned char* got = shot->at(tip.x + tx, tip.y + ty);
                wrong += got[0] != 255 || got[1] != 255 || got[2] != 255;
            }
    }
    EXPECT_GT(text_pixels, 0);
    EXPECT_EQ(wrong, 0) << "the button's tooltip is not on the screen";
    // A click: the command of the table, as C would.
    ASSERT_EQ(window.xdotool("click --window %w 1").exit_status, 0);
    ASSERT_TRUE(run.wait_for_stderr("saved clip", 120)) << run.err();
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/demo-clip-00951-01300.gif")) << run.err();
    EXPECT_EQ(run.stop(SIGINT), 130);
}

#endif
