// The window player as a viewer sees it, on a virtual X server (Xvfb): the
// window shows the same picture as the headless frame, Ctrl-C ends the run,
// --stats reports; and without any display the program says what to use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "displays/window/crt_mask.h"
#include "displays/window/overlay.h"
#include "displays/window/picture_layout.h"
#include "displays/window/sharp_scaler.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";
// The environment of a program that should use the virtual X server only.
const std::string clean_env = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XAUTHORITY ";

bool have_program(const std::string& name)
{
    return run_process("command -v " + name + " >/dev/null").exit_status == 0;
}

// An Xvfb (1280 x 1024 x 24 unless told) on a free display number, stopped
// at the end.
class VirtualX {
public:
    explicit VirtualX(const std::string& size = "1280x1024")
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = size + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    ~VirtualX()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A program running in the background with its output in files.
class Background {
public:
    Background(const std::string& command, const std::string& dir)
        : out_(dir + "/out" + std::to_string(++runs) + ".txt"),
          err_(dir + "/err" + std::to_string(runs) + ".txt")
    {
        pid_ = fork();
        if (pid_ == 0) {
            const std::string full = "exec " + command + " >'" + out_ + "' 2>'" + err_ + "'";
            execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Background()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Waits until standard error holds text; false when the program ended
    // or the time ran out first.
    // (its count-th occurrence, with a count).
    bool wait_for_stderr(const std::string& text, int seconds, int count = 1)
    {
        auto seen = [&] {
            const std::string e = err();
            int n = 0;
            for (size_t at = e.find(text); at != std::string::npos; at = e.find(text, at + 1))
                ++n;
            return n >= count;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (seen())
                return true;
            if (pid_ < 0 || waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = -1;
                return seen();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool wait_for_stdout(int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end && out().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !out().empty();
    }
    // Waits for the program to end by itself; its exit status, or -1.
    int wait_exit(int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid_ > 0)
            return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    // Sends a signal and returns the exit status (-1 when killed by a signal).
    int stop(int signal)
    {
        if (pid_ > 0) {
            kill(pid_, signal);
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    std::string out() const { return read_file(out_); }
    std::string err() const { return read_file(err_); }

private:
    static inline int runs = 0;  // each run its own files: no output of an earlier one is read
    pid_t pid_ = -1;
    int status_ = 0;
    std::string out_, err_;
};

struct RgbImage {
    int width = 0, height = 0;
    std::string rgb;  // 3 bytes a pixel, rows top first

    const unsigned char* at(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + (size_t(y) * width + x) * 3;
    }
};

// Reads any picture ImageMagick knows (PNG, XWD) as 8-bit RGB.
std::optional<RgbImage> read_picture(const std::string& source, const std::string& dir)
{
    const std::string ppm = dir + "/picture.ppm";
    if (run_process("convert " + source + " -depth 8 ppm:'" + ppm + "'").exit_status != 0)
        return std::nullopt;
    const std::string file = read_file(ppm);
    std::filesystem::remove(ppm);
    // The header: P6, width, height, maximum value, each after white space
    // or "#" comments (ImageMagick writes the picture's name as one).
    size_t pos = 0;
    auto token = [&]() {
        for (;;) {
            while (pos < file.size() && std::isspace(static_cast<unsigned char>(file[pos])))
                ++pos;
            if (pos < file.size() && file[pos] == '#')
                pos = file.find('\n', pos);
            else
                break;
        }
        const size_t start = pos;
        while (pos < file.size() && !std::isspace(static_cast<unsigned char>(file[pos])))
            ++pos;
        return file.substr(start, pos - start);
    };
    RgbImage image;
    if (token() != "P6")
        return std::nullopt;
    image.width = std::atoi(token().c_str());
    image.height = std::atoi(token().c_str());
    if (token() != "255" || pos >= file.size())
        return std::nullopt;
    image.rgb = file.substr(pos + 1);
    if (image.rgb.size() != size_t(image.width) * image.height * 3)
        return std::nullopt;
    return image;
}

// The headless frame as the reference picture; nullopt when the demo has
// fewer frames.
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
    if (key != "Escape" && key != "space")
        EXPECT_EQ(status, 0) << key;
}

// Samples the middle of each of the 320 x 200 pixels in the rectangle and
// counts those that differ from the reference by more than 2 in a component.
int mismatches(const RgbImage& shot, int x0, int y0, int w, int h, const RgbImage& ref)
{
    int bad = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int sx = x0 + static_cast<int>((x + 0.5) * w / 320);
            const int sy = y0 + static_cast<int>((y + 0.5) * h / 200);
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
        // Started in the test's directory, where F12 saves frames.
        return clean_env + "-C '" + dir_ + "' " + env + " DISPLAY=" + x_->display() + " '" +
               demo + "'" + data + " " + options;
    }

    const TempDir temp_;
    const std::string dir_ = temp_.path();
    std::optional<RgbImage> reference_;
    std::unique_ptr<VirtualX> x_;
};

}  // namespace

TEST_F(WindowPlayer, PausedAtAFrameShowsTheHeadlessPicture)
{
    // From frame 0 in real time: 18.5 s to frame 1300.
    Background run(command("--pause-at 1300 --stats"), dir_);
    ASSERT_TRUE(run.wait_for_stderr("paused at frame 1300", 120)) << run.err();
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    // The default window: the largest 4:3 picture within 90 % of the screen.
    EXPECT_EQ(shot->width, 1152);
    EXPECT_EQ(shot->height, 864);
    EXPECT_EQ(mismatches(*shot, 0, 0, shot->width, shot->height, *reference_), 0);

    EXPECT_EQ(run.stop(SIGINT), 130);  // Ctrl-C
    const std::string err = run.err();
    EXPECT_EQ(run.out(), "");  // ended before the credit line
    for (const char* line : {"emulated frames", "mean refresh interval", "worst retrace lateness",
                             "frames presented", "repeated", "dropped", "process CPU time"})
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    // Xvfb has no vsync and no known refresh rate: the stats say how the
    // frames were shown instead.
    EXPECT_NE(err.find("no vsync: software rendering shows the newest frame at each refresh of 60 Hz "
                       "(rate unknown, assumed)"),
              std::string::npos)
        << err;
}

TEST_F(WindowPlayer, TheTwoPassScaleOfAGpuRendererShowsTheSamePicture)
{
    // OpenGL asked for by name scales through its target texture (here on
    // Mesa's software rasterizer), the way it does on a GPU.
    Background run(command("--start-at 1290 --pause-at 1300 --scale 3 --stats",
                           "SDL_RENDER_DRIVER=opengl"),
                   dir_);
    ASSERT_TRUE(run.wait_for_stderr("paused at frame 1300", 120)) << run.err();
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 960);
    ASSERT_EQ(shot->height, 720);
    EXPECT_EQ(mismatches(*shot, 0, 0, shot->width, shot->height, *reference_), 0);
    EXPECT_EQ(run.stop(SIGINT), 130);
    EXPECT_NE(run.err().find("opengl renderer)"), std::string::npos) << run.err();
}

TEST_F(WindowPlayer, IntegerScaleAfterAFastForwardIsPixelExact)
{
    Background run(command("--start-at 1295 --pause-at 1300 --integer-scale --scale 2"), dir_);
    ASSERT_TRUE(run.wait_for_stderr("paused at frame 1300", 120)) << run.err();
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 640);
    ASSERT_EQ(shot->height, 400);
    int bad = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            bad += std::memcmp(shot->at(x, y), reference_->at(x / 2, y / 2), 3) != 0;
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(run.stop(SIGINT), 130);
}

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
                        uint64_t frame, const RgbImage& reference)
{
    press(display, "F12");
    char name[32];
    std::snprintf(name, sizeof name, "demo-frame-%05llu.png", static_cast<unsigned long long>(frame));
    ASSERT_TRUE(run.wait_for_stderr(std::string("to ") + dir + "/" + name, 20)) << run.err();
    const std::optional<RgbImage> saved = read_picture("png:'" + dir + "/" + name + "'", dir);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->rgb, reference.rgb) << "frame " << frame;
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

// Waits until the window's title holds text (the title follows the state).
bool wait_for_title(const std::string& display, const std::string& text, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (on_window(display, "getwindowname " + window_id(display)).out.find(text) !=
            std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

TEST_F(WindowPlayer, EveryControlShowsTheGoldenFrame)
{
    const auto refs = headless_frames({0, 4400, 5425, 5426, 5427, 5429}, dir_);
    ASSERT_EQ(refs.size(), 6u);
    Background run(command("--start-at 5420 --pause-at 5430"), dir_);
    ASSERT_TRUE(run.wait_for_stderr("paused at frame 5430", 60)) << run.err();
    // key, the frame it leads to, and how many times that frame was paused at.
    struct Step {
        const char* key;
        uint64_t frame;
        int times;
    } steps[] = {
        {"comma", 5429, 1},  // one frame back
        {"Prior", 4400, 1},  // within a second of the lens start: the scene before
        {"Next", 5425, 1},   // the next scene
        {"Right", 5426, 1},  // paused: one frame on
        {"period", 5427, 1},
        {"Left", 5426, 2},   // paused: one frame back
        {"Home", 0, 1},      // restart
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        press(x_->display(), step.key);
        const std::string paused = "paused at frame " + std::to_string(step.frame) + " ";
        ASSERT_TRUE(run.wait_for_stderr(paused, 60, step.times)) << run.err();
        expect_saved_frame(run, x_->display(), dir_, step.frame, refs.at(step.frame));
    }
    // The picture on the screen is the frame too.
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    EXPECT_EQ(mismatches(*shot, 0, 0, shot->width, shot->height, refs.at(0)), 0);
    press(x_->display(), "Escape");
    EXPECT_EQ(run.wait_exit(30), 0);
}

TEST_F(WindowPlayer, LoopsToTheFirstFrameAndSteppingOnFromTheLastFrameStaysThere)
{
    {
        Background run(command("--start-at 7100 --pause-at 7105"), dir_);
        ASSERT_TRUE(run.wait_for_stderr("paused at frame 7105", 60)) << run.err();
        press(x_->display(), "period");  // on from the last frame: stays
        press(x_->display(), "comma");
        ASSERT_TRUE(run.wait_for_stderr("paused at frame 7104", 60)) << run.err();
        EXPECT_EQ(run.out(), "");  // never reached the end
        EXPECT_EQ(run.stop(SIGINT), 130);
    }
    Background run(command("--start-at 7100 --loop"), dir_);
    ASSERT_TRUE(wait_for_title(x_->display(), "swarm", 60)) << run.err();
    press(x_->display(), "space");
    ASSERT_TRUE(run.wait_for_stderr("paused at frame", 60)) << run.err();
    const std::string err = run.err();
    const uint64_t frame = std::stoull(err.substr(err.find("paused at frame ") + 16));
    EXPECT_LT(frame, 4400u);
    const auto refs = headless_frames({frame}, dir_);
    ASSERT_EQ(refs.size(), 1u);
    expect_saved_frame(run, x_->display(), dir_, frame, refs.at(frame));
    EXPECT_EQ(run.stop(SIGINT), 130);
}

TEST_F(WindowPlayer, OnScreenDisplayStaysInItsBoxAndOutOfTheSavedFrame)
{
    Background run(command("--start-at 1290 --pause-at 1300 --osd"), dir_);
    ASSERT_TRUE(run.wait_for_stderr("paused at frame 1300", 60)) << run.err();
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
    EXPECT_TRUE(wait_for_title(x_->display(), "\u2014 2x", 10));
    press(x_->display(), "bracketleft");
    press(x_->display(), "bracketleft");
    EXPECT_TRUE(wait_for_title(x_->display(), "\u2014 1/2x", 10));
    press(x_->display(), "BackSpace");
    EXPECT_TRUE(wait_for_title(x_->display(), "paused", 10));

    // A click on the timeline bar seeks there.
    const int x = osd.bar.x + osd.bar.w / 3;
    const uint64_t target = timeline_frame_at(osd.bar, x);
    on_window(x_->display(), "mousemove --window " + window_id(x_->display()) + " " +
                                 std::to_string(x) + " " + std::to_string(osd.bar.y + osd.bar.h / 2) +
                                 " click 1");
    ASSERT_TRUE(run.wait_for_stderr("paused at frame " + std::to_string(target) + " ", 60)) << run.err();
    const auto refs = headless_frames({target}, dir_);
    ASSERT_EQ(refs.size(), 1u);
    expect_saved_frame(run, x_->display(), dir_, target, refs.at(target));
    EXPECT_EQ(run.stop(SIGINT), 130);
}

TEST_F(WindowPlayer, CrtLookIsTheMaskOverTheScaledFrameOnce)
{
    // Ten frames played into the window first: each is scaled only where it
    // changed, and the mask must still be on every pixel exactly once.
    Background run(command("--crt --start-at 1290 --pause-at 1300"), dir_);
    ASSERT_TRUE(run.wait_for_stderr("paused at frame 1300", 60)) << run.err();
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    const PictureLayout layout = picture_layout(shot->width, shot->height, PictureMode{});
    ASSERT_TRUE(CrtMask::applies(layout.dest));
    std::vector<uint32_t> frame(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const unsigned char* p = reference_->at(x, y);
            frame[static_cast<size_t>(y) * 320 + x] = 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
        }
    const int w = layout.dest.w, h = layout.dest.h;
    std::vector<uint32_t> expected(static_cast<size_t>(w) * h);
    SharpScaler scaler;
    scaler.configure(layout);
    scaler.scale(frame, expected.data(), w);
    CrtMask mask;
    mask.configure(w, h);
    mask.apply(expected.data(), w);
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* got = shot->at(layout.dest.x + x, layout.dest.y + y);
            const uint32_t want = expected[static_cast<size_t>(y) * w + x];
            for (int c = 0; c < 3; ++c)
                if (std::abs(got[c] - static_cast<int>((want >> (16 - 8 * c)) & 0xFF)) > 2) {
                    ++bad;
                    break;
                }
        }
    EXPECT_EQ(bad, 0);
    press(x_->display(), "Escape");
    EXPECT_EQ(run.wait_exit(30), 0);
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
    int grey_top = 0, lit_below = 0;
    for (int y = 0; y < shot->height; ++y)
        for (int x = 0; x < shot->width; ++x) {
            const bool lit = shot->at(x, y)[0] > 0;
            (y * 400 / shot->height < 16 ? grey_top : lit_below) += lit;
        }
    EXPECT_GT(grey_top, 1000);
    EXPECT_EQ(lit_below, 0);
    press(x_->display(), "space");
    EXPECT_EQ(run.wait_exit(30), 0);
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
        ASSERT_TRUE(run.wait_for_stderr("paused at frame 1300", 60)) << run.err();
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

TEST_F(WindowPlayer, AKeyHeldBeforeTheWindowCameIsIgnored)
{
    // Escape goes down before the window exists (and repeats meanwhile).
    ASSERT_EQ(run_process("DISPLAY=" + x_->display() + " xdotool keydown Escape").exit_status, 0);
    Background run(command("--start-at 1290 --pause-at 1300"), dir_);
    const bool paused = run.wait_for_stderr("paused at frame 1300", 60);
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
    // The player paces the clock itself there, and still pauses where asked.
    Background paused(command("--host-rate --start-at 1290 --pause-at 1300"), dir_);
    ASSERT_TRUE(paused.wait_for_stderr("paused at frame 1300", 60)) << paused.err();
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    EXPECT_EQ(mismatches(*shot, 0, 0, shot->width, shot->height, *reference_), 0);
    press(x_->display(), "Escape");
    EXPECT_EQ(paused.wait_exit(30), 0);
}

// On a 1920 x 1080 screen, as a new user's.
class WindowPlayerFullHd : public WindowPlayer {
protected:
    void SetUp() override { start("1920x1080"); }
};

TEST_F(WindowPlayerFullHd, AWindowLargerThanTheScreenIsLimitedToIt)
{
    Background run(command("--scale 5 --start-at 1295 --pause-at 1300"), dir_);
    ASSERT_TRUE(run.wait_for_stderr("paused at frame 1300", 60)) << run.err();
    const std::string err = run.err();
    EXPECT_NE(err.find("vgademo: --scale 5 (1600x1200) is larger than the screen (1920x1080); the window is 1280x960\n"),
              std::string::npos) << err;
    const PictureRect g = window_geometry(x_->display());
    EXPECT_EQ(g, (PictureRect{320, 60, 1280, 960}));
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    EXPECT_EQ(mismatches(*shot, 0, 0, shot->width, shot->height, *reference_), 0);
    EXPECT_EQ(run.stop(SIGINT), 130);
}

TEST_F(WindowPlayerFullHd, FullscreenWithoutAWindowManagerCoversTheScreen)
{
    Background run(command("--fullscreen --start-at 1295 --pause-at 1300"), dir_);
    ASSERT_TRUE(run.wait_for_stderr("paused at frame 1300", 60)) << run.err();
    EXPECT_EQ(window_geometry(x_->display()), (PictureRect{0, 0, 1920, 1080}));
    const std::optional<RgbImage> shot = screenshot(x_->display(), dir_);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 1920);
    EXPECT_EQ(mismatches(*shot, 240, 0, 1440, 1080, *reference_), 0);
    EXPECT_EQ(run.stop(SIGINT), 130);
}

TEST_F(WindowPlayerFullHd, IntegerScalePicksTheLargestWholeFactorsAndFramesOutOfRangeAreRefused)
{
    {
        Background run(command("--integer-scale --start-at 1295 --pause-at 1300"), dir_);
        ASSERT_TRUE(run.wait_for_stderr("paused at frame 1300", 60)) << run.err();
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

    // A display that no server holds: the line names the display tried.
    const ProcessResult refused = run_process(
        "env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER DISPLAY=:2147483647 '" +
        demo + "'" + data);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("X server of display ':2147483647'"), std::string::npos)
        << refused.err;
}
