// The window's study view on a virtual X server, as a person sees it: a
// 1:1 window paused at a frame of each scene with the view on (--study).
// The picture stays the captured frame, pixel for pixel, wherever the view
// does not cover it, and the palette grid's cells have the frame's colours.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <png.h>

#include "demo/timeline.h"
#include "displays/window/study_view.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace {

using nlohmann::json;

const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";

class WindowStudy : public ::testing::Test {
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
    // The 1:1 window with the study view, paused at frame after the ten
    // frames before it played (so that the view has the frame before).
    std::optional<xtest::RgbImage> studied(uint64_t frame)
    {
        xtest::Background run(command("--scale 1 --square-pixels --integer-scale --study --start-at " +
                                      std::to_string(frame - 10) + " --pause-at " + std::to_string(frame)),
                              dir_);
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

// --state's objects, by frame.
std::vector<json> states(const std::string& frames)
{
    const ProcessResult run = run_process(demo + data + " --state " + frames);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::vector<json> out;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
        out.push_back(json::parse(line));
    return out;
}

// Where the marks of a state may be drawn, a pixel of margin around each.
void mark_areas(const json& state, std::vector<PictureRect>& out)
{
    auto around = [&](int x, int y) { out.push_back({x - 2, y - 2, 5, 5}); };
    for (const json& p : state.value("particles", json::array()))
        around(p["x"].get<int>() + 8, p["y"].get<int>() + 8);
    for (const json& p : state.value("points", json::array()))
        around(p["screen"][0], p["screen"][1]);
    for (const json& l : state.value("lenses", json::array())) {
        around(static_cast<int>(l["centre"][0].get<double>()), static_cast<int>(l["centre"][1].get<double>()));
        const int x = l["box"][0], y = l["box"][1], w = l["box"][2], h = l["box"][3];
        out.push_back({x - 1, y - 1, w + 2, 3});
        out.push_back({x - 1, y + h - 2, w + 2, 3});
        out.push_back({x - 1, y - 1, 3, h + 2});
        out.push_back({x + w - 2, y - 1, 3, h + 2});
    }
}

bool inside(const std::vector<PictureRect>& areas, int x, int y)
{
    for (const PictureRect& r : areas)
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
            return true;
    return false;
}

}  // namespace

TEST_F(WindowStudy, ThePictureIsTheFrameWhereTheViewIsNotAndTheGridHasItsColours)
{
    for (const uint64_t frame : {uint64_t{1250}, uint64_t{4800}, uint64_t{6000}}) {
        SCOPED_TRACE(timeline_frame_name(frame));
        const std::string n = std::to_string(frame);
        const ProcessResult png = run_process(demo + data + " --frames '" + dir_ + "' --only " + n);
        ASSERT_EQ(png.exit_status, 0) << png.err;
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05llu.png", static_cast<unsigned long long>(frame));
        const std::optional<xtest::RgbImage> headless = xtest::read_picture("png:" + dir_ + name, dir_);
        ASSERT_TRUE(headless);
        const std::optional<xtest::RgbImage> shot = studied(frame);
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->width, 320);
        ASSERT_EQ(shot->height, 200);

        // What the view covers: its panel and its lines, a command's message
        // above them, and the marks of this frame's and the frame before's
        // positions.
        const StudyLayout layout = study_layout({0, 0, 320, 200});
        std::vector<PictureRect> covered{layout.panel, layout.text, {0, 0, layout.panel.x, layout.text.y}};
        for (const json& state : states(std::to_string(frame - 1) + "," + n))
            mark_areas(state, covered);
        int compared = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if (inside(covered, x, y))
                    continue;
                ++compared;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(shot->at(x, y)[c], headless->at(x, y)[c]) << "pixel " << x << "," << y;
            }
        EXPECT_GT(compared, 320 * 200 / 3);

        // Each cell's inside is its palette entry's colour, widened to 8 bits.
        const json palette = states(n).at(0)["palette"];
        for (int e = 0; e < 256; ++e) {
            const int x = layout.grid.x + (e % 16) * layout.cell + layout.cell / 2;
            const int y = layout.grid.y + (e / 16) * layout.cell + layout.cell / 2;
            for (int c = 0; c < 3; ++c) {
                const int six = palette[e][c];
                ASSERT_EQ(shot->at(x, y)[c], (six << 2) | (six >> 4)) << "entry " << e;
            }
        }
    }
}

TEST_F(WindowStudy, EveryModePlaysOnWithMarksAtThePicturesEdges)
{
    // The swarm wanders, then glides into its first shape: marks of
    // particles at the picture's edges reach past it (a box sent to the
    // screen outside the window was an X error that ended the run). The
    // window is scaled; each mode in turn, a step back and a step on, play
    // again: the run ends at --end-at, with no error on standard error.
    xtest::Background run(command("--study --start-at 1150 --end-at 1450"), dir_);
    const xtest::DemoWindow window(x_->display());
    ASSERT_TRUE(window.wait_for_title("swarm", 60)) << run.err();
    for (const char* keys : {"I", "I", "comma period", "I", "space"})
        EXPECT_EQ(window.xdotool(std::string("key --window %w ") + keys).exit_status, 0);
    EXPECT_EQ(run.wait_exit(120), 0) << run.err();
    // (A sanitizer build adds its leak checker's summary of suppressions.)
    EXPECT_EQ(run.err().find("Error"), std::string::npos) << run.err();
    EXPECT_EQ(run.err().find("vgademo:"), std::string::npos) << run.err();
}
