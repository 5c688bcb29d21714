// What the window draws over the picture, in the presentation only (never
// into the captured frame): the on-screen display with its timeline bar,
// the help listing the keys, and the window title. The texts and the
// geometry are plain functions; painting goes into a 32-bit 0xAARRGGBB
// pixel area, either blended onto the picture already there (a window
// surface) or stored with its alpha for the renderer to blend (a texture).
#pragma once

#include <array>
#include <iterator>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "displays/window/picture_layout.h"
#include "run/session.h"

// A pixel area to paint on: pixels of the rectangle `area` of the output,
// pitch pixels apart; coordinates are the output's.
struct OverlayCanvas {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    PictureRect area;
    bool blend = true;  // onto the picture; false: store colour and alpha

    // Fills a rectangle (clipped to the area) with 0xAARRGGBB.
    void fill(PictureRect rect, uint32_t argb);
    // One line of the pixel font, top left at (x, y), each font pixel a
    // scale x scale block.
    void text(int x, int y, int scale, std::string_view line, uint32_t argb);
};

// "1/8x", "1/2x", "1x", "1.1x", "2x", "4x".
std::string speed_text(double speed);
// The terminal's status line: "V: 1:02.810 / 1:41.389  frame 4402  cloud
// 3/1025  2x  paused  loop  A-B 100-200".
std::string status_line_text(const SessionState& state);
// The two lines of the on-screen display, e.g. "frame 4402  1:02.810 of
// 1:41.389" and "cloud frame 3 of 1025  speed 1x  paused  loop".
std::array<std::string, 2> osd_lines(const SessionState& state);
// "vgademo — lens 812/1681 — paused" (scene frame / scene frames, then the
// state: paused, a speed other than 1x, loop).
std::string window_title(const SessionState& state);

// The on-screen display's buttons, at the right of its first line: a click
// runs the command of the table, and the pointer over one shows a tooltip
// naming its key (the window's bindings).
struct OsdButton {
    std::string_view label;    // as drawn
    std::string_view command;  // a command line of the table
    std::string_view tip;      // the tooltip, before the key
};
constexpr OsdButton OSD_BUTTONS[] = {
    {"clip", "clip-to-file", "save the A-B loop (else the last 5 s) as a clip"},
};
constexpr size_t OSD_BUTTON_COUNT = std::size(OSD_BUTTONS);
// "save the A-B loop (else the last 5 s) as a clip (C)": the tip and the
// key the window's bindings give the button's command.
std::string osd_button_tip(const OsdButton& button);

// Where the on-screen display goes over a picture: a strip along its bottom
// with the two lines and, under them, the timeline bar.
struct OsdLayout {
    int scale = 1;        // font pixels are scale x scale output pixels
    PictureRect box;      // the whole strip; nothing outside it changes
    PictureRect bar;      // the timeline bar inside it
    PictureRect hit;      // where a click seeks: the bar and a margin around it
    std::array<PictureRect, OSD_BUTTON_COUNT> buttons;  // OSD_BUTTONS' places
};
// The button at (x, y), or -1.
int osd_button_at(const OsdLayout& layout, int x, int y);
OsdLayout osd_layout(const PictureRect& picture);
// The frame a click at x on the bar asks for (clamped to the run).
uint64_t timeline_frame_at(const PictureRect& bar, int x);
// The frame a click at x asks for: a scene's start when it hits the scene's
// mark (the mark's width and one font pixel either side), else as
// timeline_frame_at.
uint64_t timeline_click_frame(const OsdLayout& layout, int x);
// The x of a frame on the bar.
int timeline_x_of(const PictureRect& bar, uint64_t frame);

void paint_osd(OverlayCanvas& canvas, const OsdLayout& layout, const SessionState& state);
// The tooltip over the timeline, as the page shows it: "1:02.808 · frame
// 4402 · cloud" (the frame a click at that point goes to).
std::string timeline_tooltip_text(uint64_t frame);
// Where the tooltip for the pointer at x goes: just above the on-screen
// display, centred on x, inside the picture.
PictureRect tooltip_box(const OsdLayout& layout, const PictureRect& picture, int x);
// A button's tooltip, just above the on-screen display and right-aligned
// with the button, inside the picture; painted, it returns where it went.
PictureRect button_tooltip_box(const OsdLayout& layout, const PictureRect& picture, int button);
PictureRect paint_button_tooltip(OverlayCanvas& canvas, const OsdLayout& layout, const PictureRect& picture,
                                 int button);
// Paints it; returns where it went.
PictureRect paint_tooltip(OverlayCanvas& canvas, const OsdLayout& layout, const PictureRect& picture,
                          int x);
// The help box, centred on the picture: the largest font at which every
// line fits in one column, else columns at the smallest font.
struct HelpLayout {
    int scale = 1;
    int columns = 1;
    int rows = 0;       // lines a column
    int column_w = 0;   // from one column's left to the next's
    PictureRect box;
};
HelpLayout help_layout(const PictureRect& picture);
PictureRect help_box(const PictureRect& picture);
void paint_help(OverlayCanvas& canvas, const PictureRect& picture);
// A message's lines in a box `width` characters wide: broken at spaces.
std::vector<std::string> message_lines(std::string_view text, size_t width);
// A command's message in the top left corner of the picture, as a video
// player shows one, on as many lines as it needs; returns where it went.
PictureRect paint_message(OverlayCanvas& canvas, const PictureRect& picture, std::string_view text);
