/*
 * Runs a graphical program on a private Xvfb server and watches it from outside through
 * command-line tools. VirtualX supplies the display string, Background runs a command with its
 * output sent to files, and DemoWindow looks the window up by title on that display, then drives,
 * measures or photographs it. Background does not set DISPLAY, so the command has to name the
 * display itself. Waiting is polling through wait_until. Both process classes keep a positive pid_
 * while a child has yet to be reaped, and their destructors end that child.
 */
#include "support/x_display.h"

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

namespace xtest {

namespace {

// Asks ready() about every 50 ms. The last call after the deadline counts a condition that came
// true during the final sleep, and makes a wait of 0 seconds test once.
template <typename Ready>
bool wait_until(int seconds, Ready ready)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

}  // namespace

std::string missing_tool()
{
    for (const char* tool : {"Xvfb", "xwd", "convert", "xdotool"})
        if (run_process(std::string("command -v ") + tool + " >/dev/null").exit_status != 0)
            return tool;
    return {};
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
        // With -displayfd the server picks a free display number and writes it, with a newline, to
        // this descriptor, which stays open across the exec.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this close the parent would hold a write end itself, and a server that died early
    // would not show as end of file on the read below.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 20 seconds apply to each byte. "99" and a newline give ":99"; a failed exec gives end of
    // file, no digits and an empty display_.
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
    // pid_ is still -1 when the pipe or the fork failed, and kill(-1) would signal every process
    // the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

Background::Background(const std::string& command, const std::string& dir)
{
    static int runs = 0;  // each run its own files
    ++runs;
    out_ = dir + "/out" + std::to_string(runs) + ".txt";
    err_ = dir + "/err" + std::to_string(runs) + ".txt";
    pid_ = fork();
    if (pid_ == 0) {
        // exec lets a plain command take the shell's place, so pid_ is the program itself and
        // signals reach it rather than the shell.
        const std::string full = "exec " + command + " >'" + out_ + "' 2>'" + err_ + "'";
        execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

Background::~Background()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Background::wait_for_stderr(const std::string& text, int seconds, int count)
{
    auto seen = [&] {
        const std::string e = err();
        int n = 0;
        // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
        for (size_t at = e.find(text); at != std::string::npos; at = e.find(text, at + 1))
            ++n;
        return n >= count;
    };
    wait_until(seconds, [&] {
        if (seen())
            return true;
        // Reaping keeps the status for a later wait_exit or stop, and -1 keeps those and the
        // destructor from signalling a pid that may since belong to another process.
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ < 0;  // ended without it
    });
    // Asked again because the program may have written the text between the last look and its end.
    return seen();
}

bool Background::wait_for_stdout(int seconds)
{
    return wait_until(seconds, [&] { return !out().empty(); });
}

int Background::wait_exit(int seconds)
{
    wait_until(seconds, [&] {
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ < 0;
    });
    // Still running when time ran out. The child stays unreaped, so a further wait_exit or stop
    // works.
    if (pid_ > 0)
        return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int Background::stop(int signal)
{
    if (pid_ > 0) {
        kill(pid_, signal);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string Background::out() const
{
    return read_file(out_);
}

std::string Background::err() const
{
    return read_file(err_);
}

std::optional<RgbImage> read_picture(const std::string& source, const std::string& dir)
{
    const std::string ppm = dir + "/picture.ppm";
    if (run_process("convert " + source + " -depth 8 ppm:'" + ppm + "'").exit_status != 0)
        return std::nullopt;
    const std::string file = read_file(ppm);
    std::filesystem::remove(ppm);
    // P6, width, height, maximum, each after white space or "#" comments.
    size_t pos = 0;
    // Leaves pos on the white space that ends the token, which the pixel offset below relies on.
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
    // Just one white space byte separates the header from the pixels; skipping more could swallow
    // pixel bytes that look like blanks. A 2x1 picture must leave 6 bytes.
    image.rgb = file.substr(pos + 1);
    if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3)
        return std::nullopt;
    return image;
}

std::string DemoWindow::id() const
{
    std::string id = run_process("DISPLAY=" + display_ + " xdotool search --name '^vgademo'").out;
    return id.substr(0, id.find('\n'));
}

bool DemoWindow::wait_for_title(const std::string& text, int seconds) const
{
    return wait_until(seconds, [&] {
        const std::string window = id();
        return !window.empty() &&
               run_process("DISPLAY=" + display_ + " xdotool getwindowname " + window).out.find(text) !=
                   std::string::npos;
    });
}

bool DemoWindow::wait_gone(int seconds) const
{
    return wait_until(seconds, [&] { return id().empty(); });
}

ProcessResult DemoWindow::xdotool(const std::string& command) const
{
    std::string full = command;
    const std::string window = id();
    // An id is decimal digits, so the loop ends once each %w is replaced; with no window, %w
    // becomes nothing.
    for (size_t at; (at = full.find("%w")) != std::string::npos;)
        full.replace(at, 2, window);
    return run_process("DISPLAY=" + display_ + " xdotool " + full);
}

Geometry DemoWindow::geometry() const
{
    const std::string out = xdotool("getwindowgeometry --shell %w").out;
    auto value = [&](const std::string& key) {
        const size_t at = out.find(key + "=");
        // A missing key gives -1, the same as Geometry's defaults, so no window compares equal to
        // Geometry{}.
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 1);
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

Geometry DemoWindow::wait_for_geometry(const Geometry& want, int seconds) const
{
    Geometry seen;
    // Keeping the last reading lets a failed wait report the geometry that was there instead.
    wait_until(seconds, [&] { return (seen = geometry()) == want; });
    return seen;
}

std::optional<RgbImage> DemoWindow::screenshot(const std::string& dir) const
{
    const std::string xwd = dir + "/window.xwd";
    const std::string window = id();
    if (window.empty() ||
        run_process("xwd -display " + display_ + " -id " + window + " -silent -out '" + xwd + "'").exit_status != 0)
        return std::nullopt;
    return read_picture("xwd:'" + xwd + "'", dir);
}

}  // namespace xtest
