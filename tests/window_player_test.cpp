// The window player as a viewer sees it, on a virtual X server (Xvfb): the
// window shows the same picture as the headless frame, Ctrl-C ends the run,
// --stats reports; and without any display the program says what to use.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "demo/timeline.h"
#include "displays/window/crt_mask.h"
#include "displays/window/overlay.h"
#include "displays/window/picture_layout.h"
#include "displays/window/sharp_scaler.h"
#include "displays/window/text_screen.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace {

const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";
// The environment of a program that should use the virtual X server only.
const std::string clean_env = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XAUTHORITY ";

bool have_program(const std::string& name)
{
    return run_process("command -v " + name + " >/dev/null").exit_status == 0;
}

using xtest::Background;
using xtest::read_picture;
using xtest::RgbImage;
using xtest::VirtualX;

std::optional<RgbImage> headless_frame(int frame, const std::string& dir)
{
    const ProcessResult r =
        run_process(demo + data + " --frames '" + dir + "/frames' --only " + std::to_string(frame));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    char name[32];
    std::snprintf(name, sizeof name, "/frames/frame-%05d.png", frame);
    if (!std::filesystem::exists(dir + name))
        return std::nullopt;
    return read_picture("png:'" + dir + name + "'", dir);
}

// The X window id of the demo's window (its title starts with "vgademo").
std::string window_id(const std::string& display)
{
    std::string id = run_process("DISPLAY=" + display + " xdotool search --name '^vgademo'").out;
    id = id.substr(0, id.find('\n'));
    return id;
}

// The window's title while the clock holds `frame` on the screen:
// "swarm 1300/4400 — paused" (the title says paused only then).
std::string paused_title(uint64_t frame)
{
    const TimelineScene* scene = timeline_scene_of(frame);
    return std::string(scene->name) + " " + std::to_string(timeline_scene_number(*scene, frame)) +
           "/" + std::to_string(scene->frames) + " \u2014 paused";
}

// Waits until the window's title holds text.
bool wait_for_title(const std::string& display, const std::string& text, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::string id = window_id(display);
        if (!id.empty() &&
            run_process("DISPLAY=" + display + " xdotool getwindowname " + id).out.find(text) !=
                std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Waits until the window's title no longer holds text.
bool wait_for_title_without(const std::string& display, const std::string& text, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::string id = window_id(display);
        const ProcessResult r = run_process("DISPLAY=" + display + " xdotool getwindowname " + id);
        if (!id.empty() && r.exit_status == 0 && r.out.find(text) == std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool wait_for_paused(const std::string& display, uint64_t frame, int seconds)
{
    return wait_for_title(display, paused_title(frame), seconds);
}

// A screenshot of the demo's window, as the X server shows it.
std::optional<RgbImage> screenshot(const std::string& display, const std::string& dir)
{
    const std::string xwd = dir + "/window.xwd";
    const std::string id = window_id(display);
    if (id.empty() ||
        run_process("xwd -display " + display + " -id " + id + " -silent -out '" + xwd + "'")
                .exit_status != 0)
        return std::nullopt;
    return read_picture("xwd:'" + xwd + "'", dir);
}

// xdotool on the demo's window: "key period", "getwindowname", ...
ProcessResult on_window(const std::string& display, const std::string& command)
{
    return run_process("DISPLAY=" + display + " xdotool " + command);
}
void press(const std::string& display, const std::string& key)
{
    const std::string id = window_id(display);
    ASSERT_FALSE(id.empty()) << "no window to press " << key << " in";
    const int status = on_window(display, "key --window " + id + " " + key).exit_status;
    // A key that ends the program closes the window before xdotool's key
    // release reaches it.
    if (key != "Escape" && key != "space" && key != "q") {
        EXPECT_EQ(status, 0) << key;
    }
}

// Samples the middle of each of the 320 x 200 pixels in the rectangle and
// counts those that differ from the reference by more than 2 in a component.
// (Rows above skip_above are left out: a message there.)
int mismatches(const RgbImage& shot, int x0, int y0, int w, int h, const RgbImage& ref,
               int skip_above = 0)
{
    int bad = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int sx = x0 + static_cast<int>((x + 0.5) * w / 320);
            const int sy = y0 + static_cast<int>((y + 0.5) * h / 200);
            if (sy < skip_above)
                continue;
            const unsigned char* a = shot.at(sx, sy);
            const unsigned char* b = ref.at(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(a[c] - b[c]) > 2) {
                    ++bad;
                    break;
                }
        }
    }
    return bad;
}

// Where a command's message ends, at the bottom of its box in the top left
// corner of a picture filling the window.
int message_bottom(int w, int h)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    OverlayCanvas canvas{pixels.data(), w, {0, 0, w, h}, false};
    const PictureRect box = paint_message(canvas, {0, 0, w, h}, "x");
    return box.y + box.h;
}

// The reference frame as the window's view shows it: scaled by the
// layout's rule, with the CRT look when asked.
std::vector<uint32_t> scaled_view(const RgbImage& reference, const PictureLayout& layout, bool crt)
{
    std::vector<uint32_t> frame(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const unsigned char* p = reference.at(x, y);
            frame[static_cast<size_t>(y) * 320 + x] = 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
        }
    const int w = layout.dest.w, h = layout.dest.h;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    SharpScaler scaler;
    scaler.configure(layout);
    scaler.scale(frame, out.data(), w);
    if (crt) {
        CrtMask mask;
        mask.configure(w, h);
        mask.apply(out.data(), w);
    }
    return out;
}

class WindowPlayer : public ::testing::Test {
protected:
    void SetUp() override { start("1280x1024"); }
    void start(const std::string& screen)
    {
        for (const char* tool : {"Xvfb", "xwd", "convert", "xdotool"})
            ASSERT_TRUE(have_program(tool))
                << tool << " is missing: scripts/install-deps.sh test installs it";
        reference_ = headless_frame(1300, dir_);
        if (!reference_)
            GTEST_SKIP() << "the demo has fewer than 1301 frames";
        ASSERT_EQ(reference_->width, 320);
        ASSERT_EQ(reference_->height, 200);
        x_ = std::make_unique<VirtualX>(screen);
        ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
    }
    void TearDown() override
    {
        x_.reset();
    }
    std::string command(const std::string& options, const std::string& env = "") const
    {
        // Started in the test's directory, where F12 saves frames; what the
        // player remembers between runs stays there too.
        return clean_env + "-C '" + dir_ + "' XDG_STATE_HOME='" + dir_ + "/state' " + env +
               " DISPLAY=" + x_->display() + " '" + demo + "'" + data + " " + options;
    }

    const TempDir temp_;
    const std::string dir_ = temp_.path();
    std::optional<RgbImage> reference_;
    std::unique_ptr<VirtualX> x_;
};

}  // namespace

namespace {

// The headless frames as reference pictures, all from one run.
std::map<uint64_t, RgbImage> headless_frames(const std::vector<uint64_t>& frames, const std::string& dir)
{
    std::string only;
    for (const uint64_t f : frames)
        only += (only.empty() ? "" : ",") + std::to_string(f);
    const ProcessResult r = run_process(demo + data + " --frames '" + dir + "/ref' --only " + only);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::map<uint64_t, RgbImage> out;
    for (const uint64_t f : frames) {
        char name[32];
        std::snprintf(name, sizeof name, "/ref/frame-%05llu.png", static_cast<unsigned long long>(f));
        if (auto picture = read_picture("png:'" + dir + name + "'", dir))
            out[f] = *picture;
    }
    return out;
}

// F12 in the window; the frame it saved is the headless one, pixel for pixel.
void expect_saved_frame(Background& run, const std::string& display, const std::string& dir,
                        uint64_t frame, const RgbImage& reference, const char* key = "F12")
{
    press(display, key);
    char name[32];
    std::snprintf(name, sizeof name, "demo-frame-%05llu.png", static_cast<unsigned long long>(frame));
    ASSERT_TRUE(run.wait_for_stderr(std::string("to ") + dir + "/" + name, 20)) << run.err();
    const std::optional<RgbImage> saved = read_picture("png:'" + dir + "/" + name + "'", dir);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->rgb, reference.rgb) << "frame " << frame;
}

// The window's pacing record (--pacing FILE): one line a frame.
struct PacingLine {
    uint64_t frame = 0;
    int64_t slot = -1;  // -1: not from the clock
    uint64_t missed = 0;
    std::string fate;   // presented, dropped or hidden
};
struct PacingRecord {
    uint64_t clock_missed = 0;  // the clock's count of missed refreshes
    std::vector<PacingLine> lines;
};

std::optional<PacingRecord> read_pacing(const std::string& path)
{
    std::ifstream in(path);
    std::string header;
    if (!std::getline(in, header))
        return std::nullopt;
    PacingRecord record;
    const std::string said = "the clock missed ";
    const size_t at = header.find(said);
    if (header.rfind("# vgademo pacing:", 0) != 0 || at == std::string::npos)
        return std::nullopt;
    record.clock_missed = std::stoull(header.substr(at + said.size()));
    std::string slot;
    PacingLine line;
    while (in >> line.frame >> slot >> line.missed >> line.fate) {
        line.slot = slot == "-" ? -1 : std::stoll(slot);
        record.lines.push_back(line);
    }
    return record;
}

// The record from frame first to last, exactly: each frame once and in
// order, shown at a slot of the clock's grid; the slots strictly increasing,
// each by one plus the refreshes the clock counted missed just before that
// frame, which add up to the clock's count; each frame presented, dropped
// or hidden. No wall time comes into it.
void expect_exact_pacing(const PacingRecord& record, uint64_t first, uint64_t last)
{
    std::vector<PacingLine> lines;
    for (const PacingLine& line : record.lines)
        if (line.frame >= first && line.frame <= last)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), last - first + 1) << "frames " << first << " to " << last << " in the record";
    uint64_t missed = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const PacingLine& line = lines[i];
        ASSERT_EQ(line.frame, first + i) << "out of order in the record";
        ASSERT_GE(line.slot, 0) << "frame " << line.frame << " not from the clock";
        EXPECT_TRUE(line.fate == "presented" || line.fate == "dropped" || line.fate == "hidden")
            << line.fate;
        if (i > 0) {
            EXPECT_EQ(line.slot, lines[i - 1].slot + 1 + static_cast<int64_t>(line.missed))
                << "frame " << line.frame << " after frame " << lines[i - 1].frame << " at slot "
                << lines[i - 1].slot;
        }
        missed += line.missed;
    }
    // (The record from the run's first frame: it holds every miss.)
    if (record.lines.front().frame == first) {
        EXPECT_EQ(missed, record.clock_missed);
    }
}

PictureRect window_geometry(const std::string& display)
{
    const std::string out =
        on_window(display, "getwindowgeometry --shell " + window_id(display)).out;
    auto value = [&](const std::string& key) {
        const size_t at = out.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 1);
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

}  // namespace

// Sizes and places as numbers in failure messages (found by argument-dependent
// lookup: the types are in the global namespace).
static void PrintTo(const PictureSize& s, std::ostream* out)
{
    *out << s.w << "x" << s.h;
}
static void PrintTo(const PictureRect& r, std::ostream* out)
{
    *out << r.w << "x" << r.h << " at " << r.x << "," << r.y;
}

namespace {

// How a screenshot's picture must match the headless frame.
enum class Match {
    Sampled,      // the middle of each of the frame's 320 x 200 pixels, within 2 a component
    WholeFactor,  // every pixel exactly its frame pixel: an integer scale
    CrtView,      // every pixel the frame scaled by the layout's rule under the CRT mask, exactly
};

// A window paused at frame 1300, one case of the table below.
struct PausedWindow {
    const char* name;
    const char* screen;                   // the virtual X server's
    const char* options;                  // --pause-at 1300 is added
    const char* env;                      // set for the program, e.g. a renderer
    PictureSize shot;                     // the screenshot's size
    std::optional<PictureRect> geometry;  // the window's place on the screen, when checked
    Match match;
    PictureRect picture;                  // where the frame lies in the screenshot (w 0: all of it)
    std::vector<std::string> said;        // what standard error holds at the end
    bool quit_by_escape = false;          // Escape (exit 0), else Ctrl-C (130)
    // With --pacing: the pacing record from this frame to 1300 is exact.
    std::optional<uint64_t> pacing_from = std::nullopt;
};

void PrintTo(const PausedWindow& c, std::ostream* out)
{
    *out << c.name;
}

// The pixels of the screenshot's picture that differ from the frame as the
// case's match requires.
int picture_mismatches(const RgbImage& shot, const PausedWindow& c, const RgbImage& frame)
{
    const PictureRect r = c.picture.w != 0 ? c.picture : PictureRect{0, 0, shot.width, shot.height};
    int bad = 0;
    switch (c.match) {
    case Match::Sampled:
        return mismatches(shot, r.x, r.y, r.w, r.h, frame);
    case Match::WholeFactor: {
        EXPECT_EQ(r.w % 320, 0);
        EXPECT_EQ(r.h % 200, 0);
        const int fx = r.w / 320, fy = r.h / 200;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                bad += std::memcmp(shot.at(r.x + x, r.y + y), frame.at(x / fx, y / fy), 3) != 0;
        return bad;
    }
    case Match::CrtView: {
        const PictureLayout layout = picture_layout(shot.width, shot.height, PictureMode{});
        EXPECT_TRUE(CrtMask::applies(layout.dest));
        const std::vector<uint32_t> expected = scaled_view(frame, layout, true);
        const int w = layout.dest.w, h = layout.dest.h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* got = shot.at(layout.dest.x + x, layout.dest.y + y);
                const uint32_t want = expected[static_cast<size_t>(y) * w + x];
                for (int k = 0; k < 3; ++k)
                    if (got[k] != ((want >> (16 - 8 * k)) & 0xFF)) {
                        ++bad;
                        break;
                    }
            }
        return bad;
    }
    }
    return -1;
}

const std::vector<std::string> stats_lines = {
    "emulated frames", "mean refresh interval", "worst retrace lateness", "frames presented",
    "repeated", "dropped", "process CPU time",
    // Xvfb has no vsync and no known refresh rate: the stats say how the
    // frames were shown instead.
    "no vsync: software rendering shows the newest frame at each refresh of 60 Hz (rate unknown, assumed)"};

const PausedWindow paused_windows[] = {
    // From frame 0 in real time (18.5 s to frame 1300); the default window
    // is the largest 4:3 picture within 90 % of the screen.
    {"FromTheStartWithStats", "1280x1024", "--stats", "", {1152, 864}, std::nullopt, Match::Sampled,
     {}, stats_lines, false, 0},
    // OpenGL asked for by name scales through its target texture (here on
    // Mesa's software rasterizer), the way it does on a GPU.
    {"TwoPassScaleOfAGpuRenderer", "1280x1024", "--start-at 1290 --scale 3 --stats",
     "SDL_RENDER_DRIVER=opengl", {960, 720}, std::nullopt, Match::Sampled, {}, {"opengl renderer)"}},
    {"IntegerScaleAfterAFastForward", "1280x1024", "--start-at 1295 --integer-scale --scale 2", "",
     {640, 400}, std::nullopt, Match::WholeFactor, {}, {}},
    // Ten frames played into the window first: each is scaled only where it
    // changed, and the mask must still be on every pixel exactly once.
    {"CrtLookOnceOverTheScaledFrame", "1280x1024", "--crt --start-at 1290", "", {1152, 864},
     std::nullopt, Match::CrtView, {}, {}, true},
    // The player paces the clock itself with --host-rate, and still pauses
    // where asked.
    {"HostRatePacesTheClockItself", "1280x1024", "--host-rate --start-at 1290", "", {1152, 864},
     std::nullopt, Match::Sampled, {}, {}, true, 1290},
    // On a 1920 x 1080 screen, as a new user's.
    {"LargerThanTheScreenIsLimitedToIt", "1920x1080", "--scale 5 --start-at 1295", "", {1280, 960},
     PictureRect{320, 60, 1280, 960}, Match::Sampled, {},
     {"vgademo: --scale 5 (1600x1200) is larger than the screen (1920x1080); the window is 1280x960\n"}},
    // Without a window manager the window itself covers the screen, the
    // 4:3 picture in its middle.
    {"FullscreenWithoutAWindowManager", "1920x1080", "--fullscreen --start-at 1295", "", {1920, 1080},
     PictureRect{0, 0, 1920, 1080}, Match::Sampled, {240, 0, 1440, 1080}, {}},
};

class WindowPlayerPaused : public WindowPlayer, public ::testing::WithParamInterface<PausedWindow> {
protected:
    void SetUp() override { start(GetParam().screen); }
};

}  // namespace

// Start, wait for the pause, screenshot, compare, stop: one path for every
// case of the table.
TEST_P(WindowPlayerPaused, ShowsTheHeadlessFrame)
{
    const PausedWindow& c = GetParam();
    const std::string pacing = dir_ + "/pacing.txt";
    Background run(command(std::string(c.options) + " --pause-at 1300" +
                               (c.pacing_from ? " --pacing '" + pacing + "'" : std::string()),
                           c.env),
                   dir_);
    ASSERT_TRUE(wait_for_paused(x_->display(), 1300, 120)) << run.err();
    if (c.geometry) {
        EXPECT_EQ(window_geometry(x_->display()), *c.geometry);
    }
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    ASSERT_EQ((PictureSize{shot->width, shot->height}), c.shot);
    EXPECT_EQ(picture_mismatches(*shot, c, *reference_), 0);

    if (c.quit_by_escape) {
        press(x_->display(), "Escape");  // not fullscreen: quits
        EXPECT_EQ(run.wait_exit(30), 0);
    } else {
        EXPECT_EQ(run.stop(SIGINT), 130);  // Ctrl-C
    }
    EXPECT_EQ(run.out(), "");  // ended before the credit line
    const std::string err = run.err();
    for (const std::string& line : c.said)
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    if (c.pacing_from) {
        const std::optional<PacingRecord> record = read_pacing(pacing);
        ASSERT_TRUE(record) << err;
        expect_exact_pacing(*record, *c.pacing_from, 1300);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlayerPaused, ::testing::ValuesIn(paused_windows),
                         [](const ::testing::TestParamInfo<PausedWindow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WindowPlayer, EveryCommandByItsMpvKeyShowsTheGoldenFrame)
{
    // key, the frame it leads to (all paused, so every frame is exact).
    const struct Step {
        const char* key;
        uint64_t frame;
    } steps[] = {
        {"comma", 5429},            // one frame back
        {"Next", 4400},             // PgDn within 5 s of the lens start: the scene before
        {"Prior", 5425},            // PgUp: the next scene
        {"period", 5426},           // one frame on
        {"shift+Right", 5496},      // 1 s on
        {"Left", 5146},             // 5 s back
        {"shift+BackSpace", 5496},  // undo that seek
        {"Down", 1291},             // 60 s back
        {"Up", 5496},               // 60 s on
        {"shift+Up", 5846},         // 5 s on
        {"shift+Down", 5496},       // 5 s back
        {"5 4 2 8 Return", 5428},   // a typed frame number
        {"Home", 0},                // frame 0
    };
    std::vector<uint64_t> frames;
    for (const Step& step : steps)
        frames.push_back(step.frame);
    const auto refs = headless_frames(frames, dir_);
    ASSERT_EQ(refs.size(), std::set<uint64_t>(frames.begin(), frames.end()).size());
    Background run(command("--start-at 5420 --pause-at 5430"), dir_);
    ASSERT_TRUE(wait_for_paused(x_->display(), 5430, 60)) << run.err();
    bool raw_key = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        press(x_->display(), step.key);
        ASSERT_TRUE(wait_for_paused(x_->display(), step.frame, 60)) << run.err();
        // F12 and s both save the raw frame.
        expect_saved_frame(run, x_->display(), dir_, step.frame, refs.at(step.frame),
                           (raw_key = !raw_key) ? "F12" : "s");
    }
    // The picture on the screen is the frame too (below the message in its
    // top left corner).
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    EXPECT_EQ(mismatches(*shot, 0, 0, shot->width, shot->height, refs.at(0),
                         message_bottom(shot->width, shot->height)),
              0);
    press(x_->display(), "q");
    EXPECT_EQ(run.wait_exit(30), 0);
    // Standard error is a file here: the saved frames' lines only, no
    // status line and nothing per step.
    EXPECT_EQ(run.err().find('\r'), std::string::npos);
    EXPECT_EQ(run.err().find("paused at"), std::string::npos) << run.err();
}

TEST_F(WindowPlayer, KeysAreTheCharactersTheLayoutTypes)
{
    // On a French keyboard "." is Shift with the key right of ",", and "]"
    // and "{" are AltGr with the keys of ")" and "4" (xdotool presses what
    // the layout needs for each character); on a German one "[" is AltGr+8.
    ASSERT_TRUE(have_program("setxkbmap")) << "setxkbmap (x11-xkb-utils) is missing";
    const struct {
        const char* layout;
        const char* key;
        const char* title;  // what the title then shows
        const char* gone;   // and no longer shows
    } presses[] = {
        {"fr", "period", "101/4400 \u2014 paused", "100/4400"},
        {"fr", "comma", "100/4400 \u2014 paused", "101/4400"},
        {"fr", "bracketright", "paused \u2014 1.1x", "\u2014 1x"},
        {"fr", "braceleft", "paused \u2014 0.55x", "1.1x"},
        {"de", "bracketleft", "paused \u2014 1/2x", "0.55x"},
        {"de", "period", "101/4400 \u2014 paused \u2014 1/2x", "100/4400"},
        {"de", "braceright", "101/4400 \u2014 paused", "1/2x"},  // 1x: no speed shown
    };
    Background run(command("--pause-at 100"), dir_);
    ASSERT_TRUE(wait_for_paused(x_->display(), 100, 60)) << run.err();
    for (const auto& p : presses) {
        SCOPED_TRACE(std::string(p.layout) + " " + p.key);
        ASSERT_EQ(run_process("setxkbmap -display " + x_->display() + " " + p.layout).exit_status, 0);
        press(x_->display(), p.key);
        EXPECT_TRUE(wait_for_title_without(x_->display(), p.gone, 30)) << run.err();
        EXPECT_TRUE(wait_for_title(x_->display(), p.title, 30)) << run.err();
    }
    press(x_->display(), "q");
    EXPECT_EQ(run.wait_exit(30), 0);
}

TEST_F(WindowPlayer, OnATerminalOneStatusLineIsRedrawnInPlace)
{
    // script(1) gives the program a terminal; what it shows lands in out.
    Background run("script -qfec \"" + command("--start-at 1290 --pause-at 1300") + "\" /dev/null",
                   dir_);
    ASSERT_TRUE(wait_for_paused(x_->display(), 1300, 60)) << run.err();
    press(x_->display(), "period period comma");
    ASSERT_TRUE(wait_for_paused(x_->display(), 1301, 60)) << run.err();
    press(x_->display(), "q");
    EXPECT_EQ(run.wait_exit(30), 0);
    const std::string out = run.out();
    EXPECT_NE(out.find("\r\033[KV: 0:18.548 / 1:41.389  frame 1300  swarm 1300/4400  1x  paused"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("frame 1301  swarm 1301/4400  1x  paused"), std::string::npos) << out;
    // One line: redrawn with a carriage return, no new line between the
    // redraws, one at the end (anything after it, such as a sanitizer's
    // report, is not ours).
    const size_t first = out.find("\r\033[KV:"), last = out.rfind("\r\033[KV:");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.substr(first, last - first).find('\n'), std::string::npos) << out;
    EXPECT_NE(out.find('\n', last), std::string::npos) << out;
}

TEST_F(WindowPlayer, MouseAndFullscreenCommandsAsInMpv)
{
    const auto refs = headless_frames({1650}, dir_);
    ASSERT_EQ(refs.size(), 1u);
    Background run(command("--start-at 1295 --pause-at 1300"), dir_);
    ASSERT_TRUE(wait_for_paused(x_->display(), 1300, 60)) << run.err();
    const std::string id = window_id(x_->display());
    auto mouse = [&](const std::string& action) {
        EXPECT_EQ(on_window(x_->display(), "mousemove --window " + id + " 200 200 " + action).exit_status, 0);
    };
    mouse("click 4");  // the wheel up: 5 s on
    ASSERT_TRUE(wait_for_paused(x_->display(), 1650, 60)) << run.err();
    expect_saved_frame(run, x_->display(), dir_, 1650, refs.at(1650));
    mouse("click 5");  // and down: back
    ASSERT_TRUE(wait_for_paused(x_->display(), 1300, 60)) << run.err();
    mouse("click 3");  // a right click plays
    ASSERT_TRUE(wait_for_title_without(x_->display(), "paused", 60));
    mouse("click 3");  // and pauses
    ASSERT_TRUE(wait_for_title(x_->display(), "\u2014 paused", 60));

    // f, a double click and Esc: fullscreen and back; Esc quits only from a window.
    const PictureRect windowed = window_geometry(x_->display());
    const PictureRect screen{0, 0, 1280, 1024};
    auto wait_geometry = [&](const PictureRect& want) {
        for (int i = 0; i < 200 && window_geometry(x_->display()) != want; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return window_geometry(x_->display()) == want;
    };
    press(x_->display(), "f");
    EXPECT_TRUE(wait_geometry(screen));
    press(x_->display(), "Escape");
    EXPECT_TRUE(wait_geometry(windowed));
    mouse("click --repeat 2 --delay 50 1");
    EXPECT_TRUE(wait_geometry(screen));
    press(x_->display(), "Escape");
    EXPECT_TRUE(wait_geometry(windowed));
    EXPECT_FALSE(window_id(x_->display()).empty());  // still running
    press(x_->display(), "Escape");
    EXPECT_EQ(run.wait_exit(30), 0);
}

TEST_F(WindowPlayer, StepsAndSeeksTypedFasterThanTheRunFollowsCountInOrder)
{
    const auto refs = headless_frames({1}, dir_);
    ASSERT_EQ(refs.size(), 1u);
    Background run(command("--start-at 100 --pause-at 100"), dir_);
    ASSERT_TRUE(wait_for_paused(x_->display(), 100, 60)) << run.err();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A millisecond between keys: the seek back to frame 0 comes before
        // the three steps after the scene seek have been taken.
        ASSERT_EQ(on_window(x_->display(), "key --window " + window_id(x_->display()) +
                                               " --delay 1 Next period period period Home")
                      .exit_status,
                  0);
        ASSERT_TRUE(wait_for_paused(x_->display(), 0, 60)) << run.err();
        press(x_->display(), "period");
        ASSERT_TRUE(wait_for_paused(x_->display(), 1, 60)) << run.err();
        expect_saved_frame(run, x_->display(), dir_, 1, refs.at(1));
    }
    EXPECT_EQ(run.stop(SIGINT), 130);
}

TEST_F(WindowPlayer, LoopsPlayOnlyTheirRange)
{
    // Paused at moments while playing: each frame lies in the range and is
    // the headless one; between the pauses the run has played more frames
    // than the range holds, so it went round.
    auto check_range = [&](Background& run, uint64_t first, uint64_t last) {
        SCOPED_TRACE("frames " + std::to_string(first) + " to " + std::to_string(last));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            press(x_->display(), "space");
            ASSERT_TRUE(wait_for_title(x_->display(), "\u2014 paused", 60)) << run.err();
            const size_t before = run.err().size();
            press(x_->display(), "F12");
            ASSERT_TRUE(run.wait_for_stderr("saved frame ", 20, 1 + i)) << run.err();
            const std::string err = run.err();
            const uint64_t frame = std::stoull(err.substr(err.find("saved frame ", before) + 12));
            EXPECT_GE(frame, first);
            EXPECT_LE(frame, last);
            press(x_->display(), "space");
            ASSERT_TRUE(wait_for_title_without(x_->display(), "paused", 60));
        }
    };
    {
        // --start-at/--end-at --loop loops that range.
        Background run(command("--start-at 3000 --end-at 3010 --loop"), dir_);
        ASSERT_TRUE(wait_for_title(x_->display(), "swarm", 60)) << run.err();
        check_range(run, 3000, 3010);
        EXPECT_EQ(run.stop(SIGINT), 130);
    }
    {
        Background run(command("--start-at 2000 --ab-loop-a 2000 --ab-loop-b 2010"), dir_);
        ASSERT_TRUE(wait_for_title(x_->display(), "swarm", 60)) << run.err();
        check_range(run, 2000, 2010);
        EXPECT_EQ(run.stop(SIGINT), 130);
    }
    // l sets A, then B, where the run is (a typed frame number).
    Background run(command("--start-at 1000 --pause-at 1000"), dir_);
    ASSERT_TRUE(wait_for_paused(x_->display(), 1000, 60)) << run.err();
    press(x_->display(), "l 1 0 1 2 Return");
    ASSERT_TRUE(wait_for_paused(x_->display(), 1012, 60)) << run.err();
    press(x_->display(), "l space");  // B, and play
    ASSERT_TRUE(wait_for_title_without(x_->display(), "paused", 60));
    check_range(run, 1000, 1012);
    EXPECT_EQ(run.stop(SIGINT), 130);
}

TEST_F(WindowPlayer, AOneFrameLoopStandsAsAPauseDoesAndPlaysOnWhenCleared)
{
    // A-B on one frame: its picture stands, without being played again
    // (the run emulated 976,017 frames in 112 s, a core at 99 %).
    auto title = [](uint64_t frame) {
        const TimelineScene* scene = timeline_scene_of(frame);
        return std::string(scene->name) + " " + std::to_string(timeline_scene_number(*scene, frame)) + "/";
    };
    {
        Background run(command("--start-at 1000 --ab-loop-a 1000 --ab-loop-b 1000 --stats"), dir_);
        ASSERT_TRUE(wait_for_title(x_->display(), title(1000), 60)) << run.err();
        press(x_->display(), "q");
        EXPECT_EQ(run.wait_exit(30), 0);
        EXPECT_NE(run.err().find("stats: 1 emulated frames"), std::string::npos) << run.err();
    }
    // Cleared, the run plays on from there.
    Background run(command("--start-at 1000 --ab-loop-a 1000 --ab-loop-b 1000"), dir_);
    ASSERT_TRUE(wait_for_title(x_->display(), title(1000), 60)) << run.err();
    press(x_->display(), "l");
    ASSERT_TRUE(wait_for_title_without(x_->display(), title(1000), 60)) << run.err();
    EXPECT_EQ(run.stop(SIGINT), 130);
}

TEST_F(WindowPlayer, TheViewScreenshotIsTheScaledFrameAndFollowsTheSwitches)
{
    Background run(command("--start-at 1295 --pause-at 1300"), dir_);
    ASSERT_TRUE(wait_for_paused(x_->display(), 1300, 60)) << run.err();
    const PictureLayout plain = picture_layout(1152, 864, PictureMode{});
    PictureMode square;
    square.square_pixels = true;
    PictureMode whole;
    whole.integer_scale = true;
    // key, then the picture Ctrl+s saves: its layout and the CRT look.
    const struct {
        const char* keys;
        PictureLayout layout;
        bool crt;
    } views[] = {
        {"", plain, false},
        {"A", picture_layout(1152, 864, square), false},  // square pixels
        {"A n", picture_layout(1152, 864, whole), false}, // back to 4:3, whole factors
        {"n c", plain, true},                             // the CRT look
        {"c", plain, false},
    };
    int saves = 0;
    for (const auto& view : views) {
        SCOPED_TRACE(view.keys);
        if (*view.keys != '\0')
            press(x_->display(), view.keys);
        press(x_->display(), "ctrl+s");
        ASSERT_TRUE(run.wait_for_stderr("saved the view of frame 1300", 20, ++saves)) << run.err();
        const std::optional<RgbImage> saved =
            read_picture("png:'" + dir_ + "/demo-view-01300.png'", dir_);
        ASSERT_TRUE(saved);
        const PictureRect d = view.layout.dest;
        ASSERT_EQ(saved->width, d.w);
        ASSERT_EQ(saved->height, d.h);
        const std::vector<uint32_t> expected = scaled_view(*reference_, view.layout, view.crt);
        int bad = 0;
        for (int y = 0; y < d.h; ++y)
            for (int x = 0; x < d.w; ++x) {
                const uint32_t want = expected[static_cast<size_t>(y) * d.w + x];
                for (int c = 0; c < 3; ++c)
                    bad += saved->at(x, y)[c] != ((want >> (16 - 8 * c)) & 0xFF);
            }
        EXPECT_EQ(bad, 0);
    }
    press(x_->display(), "Escape");  // not fullscreen: quits
    EXPECT_EQ(run.wait_exit(30), 0);
}

TEST_F(WindowPlayer, LoopsToTheFirstFrameAndSteppingOnFromTheLastFrameStaysThere)
{
    {
        Background run(command("--start-at 7100 --pause-at 7105"), dir_);
        ASSERT_TRUE(wait_for_paused(x_->display(), 7105, 60)) << run.err();
        press(x_->display(), "period");  // on from the last frame: stays
        press(x_->display(), "comma");
        ASSERT_TRUE(wait_for_paused(x_->display(), 7104, 60)) << run.err();
        EXPECT_EQ(run.out(), "");  // never reached the end
        EXPECT_EQ(run.stop(SIGINT), 130);
    }
    Background run(command("--start-at 7100 --loop"), dir_);
    ASSERT_TRUE(wait_for_title(x_->display(), "swarm", 60)) << run.err();
    press(x_->display(), "space");
    ASSERT_TRUE(wait_for_title(x_->display(), "\u2014 paused", 60)) << run.err();
    press(x_->display(), "F12");
    ASSERT_TRUE(run.wait_for_stderr("saved frame ", 20)) << run.err();
    const std::string err = run.err();
    const uint64_t frame = std::stoull(err.substr(err.find("saved frame ") + 12));
    EXPECT_LT(frame, 4400u);
    const auto refs = headless_frames({frame}, dir_);
    ASSERT_EQ(refs.size(), 1u);
    expect_saved_frame(run, x_->display(), dir_, frame, refs.at(frame));
    EXPECT_EQ(run.stop(SIGINT), 130);
}

TEST_F(WindowPlayer, OnScreenDisplayStaysInItsBoxAndOutOfTheSavedFrame)
{
    Background run(command("--start-at 1290 --pause-at 1300 --osd"), dir_);
    ASSERT_TRUE(wait_for_paused(x_->display(), 1300, 60)) << run.err();
    std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 1152);
    const OsdLayout osd = osd_layout({0, 0, shot->width, shot->height});
    int outside = 0, inside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int sx = static_cast<int>((x + 0.5) * shot->width / 320);
            const int sy = static_cast<int>((y + 0.5) * shot->height / 200);
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(shot->at(sx, sy)[c] - reference_->at(x, y)[c]) <= 2;
            (sy >= osd.box.y ? inside : outside) += !same;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
    EXPECT_TRUE(wait_for_title(x_->display(), "vgademo \u2014 swarm 1300/4400 \u2014 paused", 10));
    expect_saved_frame(run, x_->display(), dir_, 1300, *reference_);

    // Speed keys show in the title (the clock's scaling is tested on a fake time).
    press(x_->display(), "bracketright");
    EXPECT_TRUE(wait_for_title(x_->display(), "\u2014 1.1x", 10));
    press(x_->display(), "braceright");
    EXPECT_TRUE(wait_for_title(x_->display(), "\u2014 2.2x", 10));
    press(x_->display(), "braceleft braceleft bracketleft");
    EXPECT_TRUE(wait_for_title(x_->display(), "\u2014 1/2x", 10));
    press(x_->display(), "BackSpace");
    EXPECT_TRUE(wait_for_title(x_->display(), "swarm 1300/4400 \u2014 paused\n", 10));

    // A click on the timeline bar seeks there.
    const int x = osd.bar.x + osd.bar.w / 3;
    const uint64_t target = timeline_frame_at(osd.bar, x);
    on_window(x_->display(), "mousemove --window " + window_id(x_->display()) + " " +
                                 std::to_string(x) + " " + std::to_string(osd.bar.y + osd.bar.h / 2) +
                                 " click 1");
    ASSERT_TRUE(wait_for_paused(x_->display(), target, 60)) << run.err();
    const auto refs = headless_frames({target}, dir_);
    ASSERT_EQ(refs.size(), 1u);
    expect_saved_frame(run, x_->display(), dir_, target, refs.at(target));
    EXPECT_EQ(run.stop(SIGINT), 130);
}

TEST_F(WindowPlayer, TheEndShowsTheCreditLineAsATextScreenUntilAKey)
{
    Background run(command("--start-at 7100"), dir_);
    ASSERT_TRUE(run.wait_for_stdout(60)) << run.err();
    EXPECT_EQ(run.out(), "made by Korvane and Sel Dovrin just for a coding preview (and nothing else!)\n");
    ASSERT_TRUE(wait_for_title(x_->display(), "the end", 10));
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    // Grey letters in the first text row, black below.
    const PictureRect text = text_screen_rect(shot->width, shot->height);
    int grey_top = 0, lit_below = 0;
    for (int y = 0; y < shot->height; ++y)
        for (int x = 0; x < shot->width; ++x) {
            const bool lit = shot->at(x, y)[0] > 0;
            ((y - text.y) * 400 / text.h < 16 ? grey_top : lit_below) += lit;
        }
    EXPECT_GT(grey_top, 1000);
    EXPECT_EQ(lit_below, 0);
    press(x_->display(), "space");
    EXPECT_EQ(run.wait_exit(30), 0);
    // The last frame alone: a window and its end screen too.
    Background last(command("--start-at 7105"), dir_);
    ASSERT_TRUE(wait_for_title(x_->display(), "the end", 30)) << last.err();
    press(x_->display(), "space");
    EXPECT_EQ(last.wait_exit(30), 0);
    // Ctrl-C while the text screen is up ends it there, as an interrupt
    // (the screen's own end, after 5 s, would exit 0).
    Background interrupted(command("--start-at 7100"), dir_);
    ASSERT_TRUE(interrupted.wait_for_stdout(60)) << interrupted.err();
    ASSERT_TRUE(wait_for_title(x_->display(), "the end", 10));
    EXPECT_EQ(interrupted.stop(SIGINT), 130);
}

TEST_F(WindowPlayer, SignalsAndACloseByAnotherClientEndWithStats)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        Background run(command("--start-at 1290 --pause-at 1300 --stats"), dir_);
        ASSERT_TRUE(wait_for_paused(x_->display(), 1300, 60)) << run.err();
        EXPECT_EQ(run.stop(signal), 128 + signal);
        EXPECT_NE(run.err().find("process CPU time"), std::string::npos) << run.err();
    }
    Background run(command("--start-at 1290 --stats"), dir_);  // playing
    ASSERT_TRUE(wait_for_title(x_->display(), "swarm", 60)) << run.err();
    EXPECT_EQ(on_window(x_->display(), "windowclose " + window_id(x_->display())).exit_status, 0);
    EXPECT_EQ(run.wait_exit(30), 0) << run.err();
    EXPECT_NE(run.err().find("process CPU time"), std::string::npos) << run.err();
    EXPECT_EQ(run.err().find("X Error"), std::string::npos) << run.err();
}

TEST_F(WindowPlayer, AHiddenWindowPresentsNothing)
{
    // Unmapped, as a window manager unmaps the windows it minimizes: the
    // demo plays on, but no frame is scaled or presented any more. The
    // pacing record tells, frame by frame, the refresh of the clock's grid
    // each frame was shown at and what the window did with it: every frame
    // from 6000 to 6700 once, on the grid (at most one a refresh, each
    // refresh shown or counted missed); after the last frame presented the
    // window was hidden for the frames that came (a window that went on
    // presenting would present up to the end), and the run played on for
    // most of its 701 frames (the window is hidden within a second or so).
    const std::string pacing = dir_ + "/pacing.txt";
    Background run(command("--start-at 6000 --end-at 6700 --stats --pacing '" + pacing + "'"), dir_);
    ASSERT_TRUE(wait_for_title(x_->display(), "lens", 60)) << run.err();
    ASSERT_EQ(on_window(x_->display(), "windowunmap --sync " + window_id(x_->display())).exit_status, 0);
    ASSERT_EQ(run.wait_exit(60), 0) << run.err();
    const std::string err = run.err();
    const std::optional<PacingRecord> record = read_pacing(pacing);
    ASSERT_TRUE(record) << err;
    expect_exact_pacing(*record, 6000, 6700);
    const auto last_presented =
        std::find_if(record->lines.rbegin(), record->lines.rend(),
                     [](const PacingLine& line) { return line.fate == "presented"; });
    ASSERT_NE(last_presented, record->lines.rend()) << "nothing presented\n" << err;
    const auto after = last_presented.base();  // the frames after the last one presented
    const auto hidden = std::count_if(after, record->lines.end(),
                                      [](const PacingLine& line) { return line.fate == "hidden"; });
    EXPECT_GE(hidden, 1) << "no frame came while the window was hidden\n" << err;
    EXPECT_GE(record->lines.end() - after, 300) << "the last frame presented was " << last_presented->frame;
    const auto presented = std::count_if(record->lines.begin(), record->lines.end(),
                                         [](const PacingLine& line) { return line.fate == "presented"; });
    const size_t at = err.find("frames presented ");
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(std::stol(err.substr(at + std::strlen("frames presented "))), presented) << err;
    std::printf("   presented %ld frames, the last frame %llu; then %lld frames came, %ld of them "
                "while hidden\n",
                static_cast<long>(presented), static_cast<unsigned long long>(last_presented->frame),
                static_cast<long long>(record->lines.end() - after), static_cast<long>(hidden));
}

TEST_F(WindowPlayer, AKeyHeldBeforeTheWindowCameIsIgnored)
{
    // Escape goes down before the window exists (and repeats meanwhile).
    ASSERT_EQ(run_process("DISPLAY=" + x_->display() + " xdotool keydown Escape").exit_status, 0);
    Background run(command("--start-at 1290 --pause-at 1300"), dir_);
    const bool paused = wait_for_paused(x_->display(), 1300, 60);
    run_process("DISPLAY=" + x_->display() + " xdotool keyup Escape");
    ASSERT_TRUE(paused) << run.err();
    press(x_->display(), "Escape");  // a new press quits
    EXPECT_EQ(run.wait_exit(30), 0);
}

TEST_F(WindowPlayer, HostRateAdvancesOneRetracePerRefreshAndSaysSo)
{
    Background run(command("--host-rate --start-at 7000 --end-at 7030 --stats"), dir_);
    EXPECT_EQ(run.wait_exit(60), 0) << run.err();
    EXPECT_NE(run.err().find("host-rate mode: each of"), std::string::npos) << run.err();
    EXPECT_NE(run.err().find("advanced one retrace at speed 1x\n"), std::string::npos) << run.err();
    // Its pause and its picture are a case of the paused-window table.
}

// On a 1920 x 1080 screen, as a new user's.
class WindowPlayerFullHd : public WindowPlayer {
protected:
    void SetUp() override { start("1920x1080"); }
};

TEST_F(WindowPlayerFullHd, IntegerScalePicksTheLargestWholeFactorsAndFramesOutOfRangeAreRefused)
{
    {
        Background run(command("--integer-scale --start-at 1295 --pause-at 1300"), dir_);
        ASSERT_TRUE(wait_for_paused(x_->display(), 1300, 60)) << run.err();
        const PictureRect g = window_geometry(x_->display());
        EXPECT_EQ(g.w, 1280);
        EXPECT_EQ(g.h, 1000);
        EXPECT_EQ(run.stop(SIGINT), 130);
    }
    for (const char* bad : {"--start-at 7106", "--start-at 99999", "--pause-at 99999", "--end-at 7106"}) {
        const ProcessResult r = run_process(command(bad));
        EXPECT_EQ(r.exit_status, 2) << bad;
        EXPECT_NE(r.err.find("from 0 to 7105"), std::string::npos) << r.err;
        EXPECT_TRUE(window_id(x_->display()).empty());
    }
    // Frames that can never be reached are refused too, before any window.
    for (const auto& [bad, says] : std::vector<std::pair<std::string, std::string>>{
             {"--end-at 10 --pause-at 20", "--pause-at 20 comes after the last frame 10 (--end-at)"},
             {"--start-at 100 --ab-loop-b 50", "--ab-loop-b 50 lies outside the frames played (100 to 7105)"},
             {"--headless --ab-loop-a 5", "--ab-loop-a is for the window player"}}) {
        const ProcessResult r = run_process(command(bad));
        EXPECT_EQ(r.exit_status, 2) << bad;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_TRUE(window_id(x_->display()).empty());
    }
}

TEST(WindowPlayerWithoutDisplay, SaysSoInOneLineNamingTheAlternatives)
{
    const ProcessResult r =
        run_process("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER '" + demo + "'" + data);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--record"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("DISPLAY is not set"), std::string::npos) << r.err;

    // A display that no server holds: the line names the display tried. (In
    // a sanitizer build LeakSanitizer would add the list of the suppressions
    // it used, for the system's D-Bus library that SDL loads here.)
    const ProcessResult refused = run_process(
        "LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\" "
        "env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER DISPLAY=:2147483647 '" +
        demo + "'" + data);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("X server of display ':2147483647'"), std::string::npos)
        << refused.err;
}
