// The window player remembering between runs, on a virtual X server as a
// person would use it: the window moved and resized with xdotool is where
// the next run opens it, fullscreen too; a damaged state file is one warning
// and the usual place; --resume starts at the frame the last run was quit
// at; and the timeline's tooltip is drawn over the picture only. Each test
// has a state folder of its own (XDG_STATE_HOME).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "demo/timeline.h"
#include "displays/window/overlay.h"
#include "displays/window/thumbnail_tooltip.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

using xtest::Background;
using xtest::DemoWindow;
using xtest::Geometry;
using xtest::RgbImage;

namespace {

const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";

// The usual window on a 1280 x 1024 screen: the largest 4:3 picture within
// 90 % of it, centred.
constexpr Geometry DEFAULT_WINDOW{64, 80, 1152, 864};

class WindowMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string tool = xtest::missing_tool(); !tool.empty())
            FAIL() << tool << " is missing: scripts/install-deps.sh test installs it";
        x_ = std::make_unique<xtest::VirtualX>("1280x1024");
        ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
        window_.emplace(x_->display());
    }
    // The program in the test's folder (where F12 saves), on the virtual X
    // server only, with the test's own state folder.
    std::string command(const std::string& options) const
    {
        return "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XAUTHORITY -C '" + dir_ +
               "' XDG_STATE_HOME='" + state_home_ + "' DISPLAY=" + x_->display() + " '" + demo + "'" +
               data + " " + options;
    }
    // Runs until paused at `frame`, then hands the run to `then`, which must
    // end it; the run's standard error.
    std::string paused_run(const std::string& options, uint64_t frame,
                           const std::function<void(Background&)>& then)
    {
        EXPECT_TRUE(window_->wait_gone(30)) << "the last run's window is still there";
        Background run(command(options), dir_);
        EXPECT_TRUE(window_->wait_for_title(paused_title(frame), 60)) << run.err();
        then(run);
        return run.err();
    }
    // q, as the last key of a run: the window is gone before xdotool lets
    // go of the key, which the X server then holds down into the next run
    // (whose first q would repeat it, not press it): it is let go here.
    void quit(Background& run)
    {
        window_->xdotool("key --window %w q");
        EXPECT_EQ(run.wait_exit(30), 0) << run.err();
        run_process("DISPLAY=" + x_->display() + " xdotool keyup q");
    }
    static std::string paused_title(uint64_t frame)
    {
        const TimelineScene* scene = timeline_scene_of(frame);
        return std::string(scene->name) + " " + std::to_string(timeline_scene_number(*scene, frame)) + "/" +
               std::to_string(scene->frames) + " \u2014 paused";
    }
    std::string state_file(const char* name) const { return state_home_ + "/vgademo/" + name; }
    // F12: the frame saved is the headless one, byte for byte.
    void expect_saved_frame(Background& run, uint64_t frame)
    {
        char name[32];
        std::snprintf(name, sizeof name, "demo-frame-%05llu.png", static_cast<unsigned long long>(frame));
        window_->xdotool("key --window %w F12");
        ASSERT_TRUE(run.wait_for_stderr(std::string("to ") + dir_ + "/" + name, 20)) << run.err();
        const ProcessResult headless = run_process(demo + data + " --frames '" + dir_ + "/ref' --only " +
                                                   std::to_string(frame));
        ASSERT_EQ(headless.exit_status, 0) << headless.err;
        const auto saved = xtest::read_picture("png:'" + dir_ + "/" + name + "'", dir_);
        const auto reference = xtest::read_picture("png:'" + dir_ + "/ref/" + std::string(name).substr(5) + "'", dir_);
        ASSERT_TRUE(saved && reference);
        EXPECT_EQ(saved->rgb, reference->rgb) << "frame " << frame;
    }

    const TempDir temp_;
    const std::string dir_ = temp_.path();
    const std::string state_home_ = temp_.file("state");
    std::unique_ptr<xtest::VirtualX> x_;
    std::optional<DemoWindow> window_;
};

}  // namespace

TEST_F(WindowMemory, TheWindowOpensWhereAndAsItWasLastClosed)
{
    const std::string options = "--start-at 1295 --pause-at 1300";
    const Geometry moved{37, 55, 700, 500};
    paused_run(options, 1300, [&](Background& run) {
        EXPECT_EQ(window_->geometry(), DEFAULT_WINDOW);
        window_->xdotool("windowmove %w 37 55 windowsize %w 700 500");
        EXPECT_EQ(window_->wait_for_geometry(moved, 10), moved);
        quit(run);
    });
    // Where it was; fullscreen there, and quit fullscreen.
    paused_run(options, 1300, [&](Background& run) {
        EXPECT_EQ(window_->geometry(), moved);
        window_->xdotool("key --window %w f");
        EXPECT_EQ(window_->wait_for_geometry({0, 0, 1280, 1024}, 10), (Geometry{0, 0, 1280, 1024}));
        quit(run);
    });
    // Fullscreen again, and out of it back where it was.
    paused_run(options, 1300, [&](Background& run) {
        EXPECT_EQ(window_->wait_for_geometry({0, 0, 1280, 1024}, 10), (Geometry{0, 0, 1280, 1024}));
        window_->xdotool("key --window %w f");
        EXPECT_EQ(window_->wait_for_geometry(moved, 10), moved);
        quit(run);
    });
    // A size on the command line wins; --no-remember neither uses nor keeps
    // anything.
    paused_run(options + " --scale 1", 1300, [&](Background& run) {
        EXPECT_EQ(window_->geometry(), (Geometry{480, 392, 320, 240}));
        quit(run);
    });
    const std::string kept = read_file(state_file("window"));
    paused_run(options + " --no-remember", 1300, [&](Background& run) {
        EXPECT_EQ(window_->geometry(), DEFAULT_WINDOW);
        window_->xdotool("windowmove %w 5 5");
        EXPECT_EQ(window_->wait_for_geometry({5, 5, 1152, 864}, 10), (Geometry{5, 5, 1152, 864}));
        quit(run);
    });
    EXPECT_EQ(read_file(state_file("window")), kept);
    paused_run(options, 1300, [&](Background& run) {
        EXPECT_EQ(window_->geometry(), (Geometry{480, 392, 320, 240}));
        quit(run);
    });
}

TEST_F(WindowMemory, ADamagedOrOffScreenPlaceIsIgnored)
{
    std::filesystem::create_directories(state_home_ + "/vgademo");
    std::ofstream(state_file("window")) << "x=12\ny=banana\nwidth=640\nheight=480\nfullscreen=no\n";
    const std::string err = paused_run("--start-at 1295 --pause-at 1300", 1300, [&](Background& run) {
        EXPECT_EQ(window_->geometry(), DEFAULT_WINDOW);
        quit(run);
    });
    EXPECT_NE(err.find("vgademo: ignoring the saved window place in '" + state_file("window") +
                       "': line 2: bad y 'banana'\n"),
              std::string::npos)
        << err;
    // That one line only (a sanitizer's report after it is not ours).
    EXPECT_EQ(err.find("vgademo: ", err.find("vgademo: ") + 1), std::string::npos) << err;
    // Written anew at the quit.
    EXPECT_NE(read_file(state_file("window")).find("\nx=64\ny=80\nwidth=1152\nheight=864\n"), std::string::npos);

    // A monitor unplugged since, or a window with less than a third of it
    // on the screen (here 180 x 124 of 640 x 480): the size stays, the
    // window is centred. Two thirds on the screen: it stays there.
    const struct {
        const char* place;
        Geometry opens;
    } places[] = {
        {"x=3000\ny=40\n", {320, 272, 640, 480}},
        {"x=1100\ny=900\n", {320, 272, 640, 480}},
        {"x=700\ny=600\n", {700, 600, 640, 480}},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        std::ofstream(state_file("window"), std::ios::trunc) << p.place << "width=640\nheight=480\nfullscreen=no\n";
        paused_run("--start-at 1295 --pause-at 1300", 1300, [&](Background& run) {
            EXPECT_EQ(window_->geometry(), p.opens);
            quit(run);
        });
    }
}

TEST_F(WindowMemory, UnderAWindowManagerThePlaceStaysPutRunAfterRun)
{
    // A window manager frames the window (openbox: a title bar of 19
    // pixels and a border of 1): the place came back one frame lower and to
    // the right on every run, (102,190) -> (103,210) -> (104,230).
    if (run_process("command -v openbox >/dev/null").exit_status != 0)
        GTEST_SKIP() << "openbox is missing (apt-get install openbox): no window manager to test under";
    const std::string started = temp_.file("openbox-started");
    Background wm("env DISPLAY=" + x_->display() + " openbox --startup 'touch " + started + "'", dir_);
    for (int i = 0; i < 300 && !std::filesystem::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(started)) << "openbox did not start: " << wm.err() << wm.out();
    const std::string options = "--start-at 1295 --pause-at 1300";
    auto saved_place = [&] {
        const std::string text = read_file(state_file("window"));
        return text.substr(text.find("\nx="), text.find("\nwidth=") - text.find("\nx="));
    };
    paused_run(options, 1300, [&](Background& run) {
        const Geometry before = window_->geometry();
        window_->xdotool("windowmove %w 102 190");
        // The window manager moves it in its own time.
        for (int i = 0; i < 100 && window_->geometry() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_NE(window_->geometry(), before);
        quit(run);
    });
    const std::string first = saved_place();
    for (const char* then : {"", "key --window %w f", "key --window %w f", ""}) {
        SCOPED_TRACE(std::string("after a run with '") + then + "'");
        paused_run(options, 1300, [&](Background& run) {
            if (*then != 0)
                window_->xdotool(then);
            quit(run);
        });
        EXPECT_EQ(saved_place(), first);
    }
}

TEST_F(WindowMemory, ResumeStartsAtTheFrameTheLastRunWasQuitAt)
{
    // Nothing saved: from frame 0, saying so.
    std::string err = paused_run("--resume --pause-at 2", 2, [&](Background& run) {
        window_->xdotool("type --window %w 1301");
        window_->xdotool("key --window %w Return");
        EXPECT_TRUE(window_->wait_for_title(paused_title(1301), 60)) << run.err();
        quit(run);
    });
    EXPECT_NE(err.find("vgademo: no place saved for the data in '"), std::string::npos) << err;
    EXPECT_NE(err.find("starting at frame 0\n"), std::string::npos) << err;
    // There, playing (mpv's way): --pause-at holds it for the frame's check.
    err = paused_run("--resume --pause-at 1301", 1301, [&](Background& run) {
        expect_saved_frame(run, 1301);
        quit(run);
    });
    EXPECT_NE(err.find("vgademo: resuming at frame 1301 (swarm frame 1301), 0:18.562, where the last run "
                       "of the data in '"),
              std::string::npos)
        << err;
    // A run that plays to its end (here --end-at's) leaves no place.
    EXPECT_TRUE(window_->wait_gone(30));
    Background ended(command("--resume --end-at 1303"), dir_);
    EXPECT_EQ(ended.wait_exit(60), 0) << ended.err();
    EXPECT_NE(read_file(state_file("left-off")).find("# where"), std::string::npos);
    EXPECT_EQ(read_file(state_file("left-off")).find(DEMO_DATA_DIR), std::string::npos)
        << read_file(state_file("left-off"));
    // Quit at the last frame: the window and its end screen again.
    std::ofstream(state_file("left-off"), std::ios::trunc) << "7105 " << DEMO_DATA_DIR << "\n";
    Background last(command("--resume"), dir_);
    EXPECT_TRUE(window_->wait_for_title("the end", 60)) << last.err();
    window_->xdotool("key --window %w space");
    EXPECT_EQ(last.wait_exit(30), 0) << last.err();
    EXPECT_NE(last.err().find("resuming at frame 7105"), std::string::npos) << last.err();
}

TEST_F(WindowMemory, TheTimelineTooltipIsDrawnOverThePictureOnly)
{
    paused_run("--start-at 1295 --pause-at 1300 --osd", 1300, [&](Background& run) {
        const std::optional<RgbImage> plain = window_->screenshot(dir_);
        ASSERT_TRUE(plain);
        ASSERT_EQ(plain->width, DEFAULT_WINDOW.width);
        const PictureRect picture{0, 0, plain->width, plain->height};
        const OsdLayout osd = osd_layout(picture);
        const int x = osd.bar.x + osd.bar.w / 5, y = osd.bar.y + osd.bar.h / 2;
        window_->xdotool("mousemove --window %w " + std::to_string(x) + " " + std::to_string(y));
        const PictureRect box = tooltip_box(osd, picture, x);
        const PictureRect thumbnail = thumbnail_place(osd, picture, x).box;
        auto in = [](const PictureRect& r, int px, int py) {
            return px >= r.x && py >= r.y && px < r.x + r.w && py < r.y + r.h;
        };
        // Waits for the tooltip; then every changed pixel lies in its box
        // or its thumbnail's.
        std::optional<RgbImage> hovered;
        int inside = 0, outside = 0;
        for (int tries = 0; tries < 100 && inside == 0; ++tries) {
            hovered = window_->screenshot(dir_);
            ASSERT_TRUE(hovered);
            inside = outside = 0;
            for (int py = 0; py < plain->height; ++py)
                for (int px = 0; px < plain->width; ++px)
                    if (std::memcmp(plain->at(px, py), hovered->at(px, py), 3) != 0)
                        (in(box, px, py) || in(thumbnail, px, py) ? inside : outside)++;
        }
        EXPECT_GT(inside, 0) << "no tooltip";
        EXPECT_EQ(outside, 0);
        // The frame itself has none of it.
        expect_saved_frame(run, 1300);
        // Off the bar it goes, leaving the picture as it was.
        window_->xdotool("mousemove --window %w 400 300");
        bool gone = false;
        for (int tries = 0; tries < 100 && !gone; ++tries) {
            const std::optional<RgbImage> after = window_->screenshot(dir_);
            ASSERT_TRUE(after);
            gone = after->rgb == plain->rgb;
        }
        EXPECT_TRUE(gone) << "the tooltip stayed";
        quit(run);
    });
}
