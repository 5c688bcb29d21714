/*
 * Starts a virtual X server and programs in the background, then drives and inspects the demo's
 * window through command-line tools. A test makes a VirtualX, starts the demo on its display with
 * BackgroundRun, waits for a window title, and then types keys or takes a screenshot. The window
 * helpers each look up the window id afresh through demo_window_id(). Both classes own their child
 * process, and their destructors end and reap it.
 */
#include "support/virtual_x.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/process.h"

bool have_program(const std::string& name)
{
    return run_process("command -v " + name + " >/dev/null").exit_status == 0;
}

VirtualX::VirtualX(const std::string& size)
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
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must drop its copy of the write end: if Xvfb can't start, the child's exit then
    // closes the last one and read returns 0 instead of leaving poll to wait out its time.
    close(fds[1]);
    // Xvfb writes the display number it took once it is ready.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 20 seconds apply to each byte, not to the whole number. Reading "99" and a newline gives
    // the display ":99".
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

VirtualX::~VirtualX()
{
    if (pid_ > 0) {
        // SIGTERM, unlike SIGKILL, lets the server remove its lock file and socket.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

BackgroundRun::BackgroundRun(const std::string& command, const std::string& dir)
{
    static int runs = 0;  // each run its own files
    ++runs;
    out_ = dir + "/run-out" + std::to_string(runs) + ".txt";
    err_ = dir + "/run-err" + std::to_string(runs) + ".txt";
    pid_ = fork();
    if (pid_ == 0) {
        // exec replaces the shell with the command, so pid_ is the command itself and signals from
        // stop() reach it rather than a shell around it.
        const std::string full = "exec " + command + " >'" + out_ + "' 2>'" + err_ + "'";
        execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

BackgroundRun::~BackgroundRun()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Checks every 50 ms without blocking. -1 means either that time ran out, with the command still
// running, or that a signal ended it. Once the command is reaped, later calls return the stored
// status.
int BackgroundRun::wait_exit(int seconds)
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

int BackgroundRun::stop(int signal)
{
    // The wait has no deadline, so the signal must be one that ends the command. If it was already
    // reaped, nothing is sent and the stored status is used.
    if (pid_ > 0) {
        kill(pid_, signal);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string BackgroundRun::out() const { return read_file(out_); }
std::string BackgroundRun::err() const { return read_file(err_); }

std::optional<RgbImage> read_picture(const std::string& source, const std::string& dir)
{
    const std::string ppm = dir + "/picture.ppm";
    // source goes to the shell as it is, so the caller does the quoting and can add a format
    // prefix, as window_screenshot() does with xwd:. Depth 8 gives the maximum value 255 checked
    // below.
    if (run_process("convert " + source + " -depth 8 ppm:'" + ppm + "'").exit_status != 0)
        return std::nullopt;
    const std::string file = read_file(ppm);
    std::filesystem::remove(ppm);
    // The header: P6, width, height, maximum value, each after white space
    // or "#" comments (ImageMagick writes the picture's name as one).
    size_t pos = 0;
    // Leaves pos on the white space that ends the token, which the step to the pixel data relies
    // on.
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
    // Just one white space byte separates header and pixels. Skipping more could eat pixel bytes
    // that happen to have the value of a space or newline.
    image.rgb = file.substr(pos + 1);
    // Three bytes per pixel: 320 x 200 needs exactly 192000, so a cut-off file is refused.
    if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3)
        return std::nullopt;
    return image;
}

std::string demo_window_id(const std::string& display)
{
    std::string id = run_process("DISPLAY=" + display + " xdotool search --name '^vgademo'").out;
    // xdotool prints one id per line and the first is taken; with no match the result is empty.
    return id.substr(0, id.find('\n'));
}

bool wait_for_window_title(const std::string& display, const std::string& text, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Looked up again each round, since the window may not exist yet.
        const std::string id = demo_window_id(display);
        if (!id.empty() &&
            run_process("DISPLAY=" + display + " xdotool getwindowname " + id).out.find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::optional<RgbImage> window_screenshot(const std::string& display, const std::string& dir)
{
    const std::string xwd = dir + "/window.xwd";
    const std::string id = demo_window_id(display);
    if (id.empty() ||
        run_process("xwd -display " + display + " -id " + id + " -silent -out '" + xwd + "'").exit_status != 0)
        return std::nullopt;
    return read_picture("xwd:'" + xwd + "'", dir);
}

bool type_keys(const std::string& display, const std::string& keys)
{
    const std::string id = demo_window_id(display);
    // keys is unquoted so that it can hold several key names separated by spaces. True means
    // xdotool succeeded, not that the demo has acted on the keys.
    return !id.empty() &&
           run_process("DISPLAY=" + display + " xdotool key --window " + id + " " + keys).exit_status == 0;
}
