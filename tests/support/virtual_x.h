// Test support for the window on a virtual X server: an Xvfb of its own,
// the program in the background, screenshots and keys as a person gives
// them (xwd, ImageMagick's convert, xdotool).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

bool have_program(const std::string& name);

// An Xvfb (size "WxH", 24 bits) on a free display number, stopped at the end.
class VirtualX {
public:
    explicit VirtualX(const std::string& size = "1280x1024");
    ~VirtualX();
    VirtualX(const VirtualX&) = delete;
    VirtualX& operator=(const VirtualX&) = delete;
    const std::string& display() const { return display_; }  // "" when it did not start

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A shell command in the background, its output in files in dir; killed at
// the end if still running.
class BackgroundRun {
public:
    BackgroundRun(const std::string& command, const std::string& dir);
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;
    // Waits for the program to end by itself: its exit status, or -1.
    int wait_exit(int seconds);
    // Sends a signal: the exit status (-1 when killed by it).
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
// The X window id of the demo's window ("" when there is none).
std::string demo_window_id(const std::string& display);
// Waits until the demo window's title holds text.
bool wait_for_window_title(const std::string& display, const std::string& text, int seconds);
// The demo's window as the X server shows it.
std::optional<RgbImage> window_screenshot(const std::string& display, const std::string& dir);
// Keys typed into the demo's window (xdotool's names); false when it failed.
bool type_keys(const std::string& display, const std::string& keys);
