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
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// An Xvfb of 1280 x 1024 x 24 on a free display number, stopped at the end.
class VirtualX {
public:
    VirtualX()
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
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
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
        : out_(dir + "/out.txt"), err_(dir + "/err.txt")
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
    bool wait_for_stderr(const std::string& text, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (err().find(text) != std::string::npos)
                return true;
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = -1;
                return err().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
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

// A screenshot of the demo's window, as the X server shows it.
std::optional<RgbImage> screenshot(const std::string& display, const std::string& dir)
{
    const std::string xwd = dir + "/window.xwd";
    if (run_process("xwd -display " + display + " -name vgademo -silent -out '" + xwd + "'")
            .exit_status != 0)
        return std::nullopt;
    return read_picture("xwd:'" + xwd + "'", dir);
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
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xwd", "convert"})
            ASSERT_TRUE(have_program(tool))
                << tool << " is missing: scripts/install-deps.sh test installs it";
        reference_ = headless_frame(1300, dir_);
        if (!reference_)
            GTEST_SKIP() << "the demo has fewer than 1301 frames";
        ASSERT_EQ(reference_->width, 320);
        ASSERT_EQ(reference_->height, 200);
        x_ = std::make_unique<VirtualX>();
        ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
    }
    void TearDown() override
    {
        x_.reset();
    }
    std::string command(const std::string& options, const std::string& env = "") const
    {
        return clean_env + env + " DISPLAY=" + x_->display() + " '" + demo + "'" + data + " " +
               options;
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

TEST(WindowPlayerWithoutDisplay, SaysSoInOneLineNamingTheAlternatives)
{
    const ProcessResult r =
        run_process("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER '" + demo + "'" + data);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--record"), std::string::npos) << r.err;
}
