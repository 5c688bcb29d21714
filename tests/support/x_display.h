// Test support for the window player on a virtual X server: the server
// itself (Xvfb on a display number it picks), the program running in the
// background, and what a person would use: xdotool for the keys, the mouse
// and the window's geometry, xwd for a screenshot.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/process.h"

namespace xtest {

// The tools these tests drive the window with; "" when all are there, else
// the first one missing.
std::string missing_tool();

// An Xvfb (WIDTHxHEIGHT, 24 bits) on a free display number, stopped at the end.
class VirtualX {
public:
    explicit VirtualX(const std::string& size);
    ~VirtualX();
    VirtualX(const VirtualX&) = delete;
    VirtualX& operator=(const VirtualX&) = delete;
    const std::string& display() const { return display_; }  // "" when it did not start

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A shell command running in the background, its output in files of dir.
class Background {
public:
    Background(const std::string& command, const std::string& dir);
    ~Background();  // kills it if still running
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Waits until standard error holds text (its count-th occurrence, with
    // a count); false when the program ended without it or the time ran out.
    bool wait_for_stderr(const std::string& text, int seconds, int count = 1);
    // Waits until standard output holds anything.
    bool wait_for_stdout(int seconds);
    // Waits for the program to end by itself: its exit status, or -1.
    int wait_exit(int seconds);
    // Sends a signal and waits: the exit status (-1 when killed by it).
    int stop(int signal);
    std::string out() const;
    std::string err() const;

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
        return reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
    }
};

// Any picture ImageMagick reads ("png:FILE", "xwd:FILE") as 8-bit RGB.
std::optional<RgbImage> read_picture(const std::string& source, const std::string& dir);

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool operator==(const Geometry&) const = default;
};

// The demo's window (its title starts with "vgademo") on a display.
class DemoWindow {
public:
    explicit DemoWindow(std::string display) : display_(std::move(display)) {}
    // The window's X id, "" while there is none.
    std::string id() const;
    // Waits until the title holds text.
    bool wait_for_title(const std::string& text, int seconds) const;
    // Waits until no such window is left. (The X server destroys a client's
    // window a moment after the client has ended: until then the next run's
    // title could be found on the last run's window.)
    bool wait_gone(int seconds) const;
    // xdotool COMMAND on the window ("key q", "mousemove --window %w 10 10"
    // with %w for its id).
    ProcessResult xdotool(const std::string& command) const;
    Geometry geometry() const;
    // Waits until the window has this geometry; the last one seen.
    Geometry wait_for_geometry(const Geometry& want, int seconds) const;
    std::optional<RgbImage> screenshot(const std::string& dir) const;

private:
    std::string display_;
};

}  // namespace xtest
