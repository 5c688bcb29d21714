/*
 * Composes the texts about the playing state (strip, window title, status line) and lays out and
 * paints what lies over the picture: the strip with its timeline and buttons, tooltips, the key
 * help and messages. osd_layout comes first: its OsdLayout serves both the painting and the hit
 * tests, so what is drawn and what is clicked agree. Every size is a multiple of one scale s,
 * taken from the picture's size. All painting ends in OverlayCanvas::fill, which clips to the
 * canvas. The box functions measure the same text their painters draw, so the two must change
 * together.
 */
#include "displays/window/overlay.h"

#include <algorithm>
#include <cmath>

#include "demo/timeline.h"
#include "displays/window/pixel_font.h"
#include "run/commands.h"

namespace {

// Colours are 0xAARRGGBB. Of these only PANEL has an alpha below 255 and can take fill's blending
// path: white under it becomes (255 * 79 + 127) / 255 = 79.
constexpr uint32_t PANEL = 0xB0000000u;      // black, 69 % opaque
constexpr uint32_t TEXT = 0xFFFFFFFFu;
constexpr uint32_t DIM_TEXT = 0xFFB0B0B0u;
constexpr uint32_t BAR_EMPTY = 0xFF505050u;
constexpr uint32_t BAR_PLAYED = 0xFF3C8CFFu;
constexpr uint32_t SCENE_MARK = 0xFFFFD040u;
constexpr uint32_t PLAY_HEAD = 0xFFFFFFFFu;
constexpr uint32_t AB_MARK = 0xFF50F070u;   // the A-B loop's points
constexpr uint32_t AB_RANGE = 0xFF30A050u;  // and the frames between them
constexpr uint32_t BUTTON = 0xFF404040u;

// A colour of alpha a over a run of pixels, each channel (s * a + d * (255 -
// a) + 127) / 255, in a form the compiler vectorises: the division as (t +
// 128 + ((t + 128) >> 8)) >> 8, which equals it for every t a blend makes
// (checked for every colour, alpha and pixel).
void blend_row(uint32_t* row, int n, uint32_t argb)
{
    const uint32_t a = argb >> 24, na = 255 - a;
    // The 128 of the rounding is added here, once for the run, so the loop has only the
    // shift-and-add left to do.
    const uint32_t sr = ((argb >> 16) & 0xFF) * a + 128, sg = ((argb >> 8) & 0xFF) * a + 128,
                   sb = (argb & 0xFF) * a + 128;
    for (int x = 0; x < n; ++x) {
        const uint32_t d = row[x];
        const uint32_t r = ((d >> 16) & 0xFF) * na + sr, g = ((d >> 8) & 0xFF) * na + sg, b = (d & 0xFF) * na + sb;
        row[x] = 0xFF000000u | ((r + (r >> 8)) >> 8) << 16 | ((g + (g >> 8)) >> 8) << 8 | ((b + (b >> 8)) >> 8);
    }
}

// Rectangles that do not meet give a width or height of 0, never a negative one, so the loops over
// the result simply do not run.
PictureRect intersect(const PictureRect& a, const PictureRect& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Font pixels as large as fit: the picture's height over 300, 1 to 4.
int overlay_scale(const PictureRect& picture)
{
    // The smaller of the two quotients decides: 1920x1080 gives min(3, 4) = 3. A picture too small
    // for either still gets 1, so s can be divided by.
    return std::clamp(std::min(picture.h / 300, picture.w / 400), 1, 4);
}

}  // namespace

// rect is in the coordinates of area, and pixels points at area's top left corner, hence the
// subtraction of area.x and area.y. Clipping comes first, so neither offset can be negative. With
// blend off the colour is stored as it is, its alpha included.
void OverlayCanvas::fill(PictureRect rect, uint32_t argb)
{
    const PictureRect r = intersect(rect, area);
    // An opaque colour is a plain fill (the study view's palette grid and
    // strip are most of what it paints).
    const bool blends = blend && (argb >> 24) != 255;
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y - area.y) * pitch + (r.x - area.x);
        if (!blends) {
            std::fill_n(row, r.w, argb);
            continue;
        }
        blend_row(row, r.w, argb);
    }
}

// Each byte takes one cell, so a character of several UTF-8 bytes would take several;
// paint_tooltip handles its middle dot itself for that reason. A glyph row keeps its leftmost
// pixel in the highest of its FONT_GLYPH_W bits. Only set bits are painted, so the background
// shows through.
void OverlayCanvas::text(int x, int y, int scale, std::string_view line, uint32_t argb)
{
    for (const char c : line) {
        const auto& glyph = font_glyph(c);
        for (int gy = 0; gy < FONT_GLYPH_H; ++gy)
            for (int gx = 0; gx < FONT_GLYPH_W; ++gx)
                if ((glyph[static_cast<size_t>(gy)] >> (FONT_GLYPH_W - 1 - gx)) & 1)
                    fill({x + gx * scale, y + gy * scale, scale, scale}, argb);
        x += FONT_CELL_W * scale;
    }
}

std::string speed_text(double speed)
{
    return command_speed_text(speed);
}

std::array<std::string, 2> osd_lines(const SessionState& state)
{
    std::array<std::string, 2> lines;
    lines[0] = "frame " + std::to_string(state.frame) + "  " + timeline_clock_text(state.frame) +
               " of " + timeline_clock_text(TIMELINE_FRAMES);
    // Outside any scene this part is left out, and the second line begins with the speed.
    if (const TimelineScene* scene = timeline_scene_of(state.frame))
        lines[1] = std::string(scene->name) + " frame " +
                   std::to_string(timeline_scene_number(*scene, state.frame)) + " of " +
                   std::to_string(scene->frames);
    lines[1] += "  speed " + speed_text(state.speed);
    if (state.paused)
        lines[1] += "  paused";
    if (state.loop)
        lines[1] += "  loop";
    // One point is enough to show the loop; the other is "?" until it is set, as in "A-B 1200-?".
    if (state.ab_a || state.ab_b)
        lines[1] += "  A-B " + (state.ab_a ? std::to_string(*state.ab_a) : std::string("?")) + "-" +
                    (state.ab_b ? std::to_string(*state.ab_b) : std::string("?"));
    return lines;
}

std::string window_title(const SessionState& state)
{
    std::string title = "vgademo";
    // Without a frame yet, state.frame says nothing worth showing, so the title is the bare name.
    if (!state.have_frame)
        return title;
    if (const TimelineScene* scene = timeline_scene_of(state.frame))
        title += " \u2014 " + std::string(scene->name) + " " +
                 std::to_string(timeline_scene_number(*scene, state.frame)) + "/" +
                 std::to_string(scene->frames);
    if (state.paused)
        title += " \u2014 paused";
    // Normal speed is left out here, while the strip and the status line show the speed at all
    // times.
    if (state.speed != 1.0)
        title += " \u2014 " + speed_text(state.speed);
    if (state.loop)
        title += " \u2014 loop";
    return title;
}

std::string status_line_text(const SessionState& state)
{
    std::string line = "V: " + timeline_clock_text(state.frame) + " / " +
                       timeline_clock_text(TIMELINE_FRAMES) + "  frame " +
                       std::to_string(state.frame);
    if (const TimelineScene* scene = timeline_scene_of(state.frame))
        line += "  " + std::string(scene->name) + " " +
                std::to_string(timeline_scene_number(*scene, state.frame)) + "/" +
                std::to_string(scene->frames);
    line += "  " + speed_text(state.speed);
    if (state.paused)
        line += "  paused";
    if (state.loop)
        line += "  loop";
    if (state.ab_a)
        line += "  A-B " + std::to_string(*state.ab_a) + "-" +
                (state.ab_b ? std::to_string(*state.ab_b) : std::string("?"));
    return line;
}

// The strip lies along the picture's bottom edge, as wide as the picture: two text lines, then the
// bar. Its height is (2 * FONT_CELL_H + 13) * s, cut to the picture's height if that is less.
OsdLayout osd_layout(const PictureRect& picture)
{
    OsdLayout layout;
    const int s = overlay_scale(picture);
    layout.scale = s;
    const int pad = 3 * s;
    const int bar_h = 4 * s;
    const int height = pad + 2 * FONT_CELL_H * s + bar_h + 2 * pad;
    layout.box = {picture.x, picture.y + picture.h - std::min(height, picture.h), picture.w,
                  std::min(height, picture.h)};
    // At least 2 wide, because the timeline functions divide by or scale with bar.w - 1. A picture
    // 800 wide at s = 2 has pad 6 and a bar of 800 - 24 = 776.
    layout.bar = {picture.x + 2 * pad, layout.box.y + pad + 2 * FONT_CELL_H * s + pad / 2,
                  std::max(picture.w - 4 * pad, 2), bar_h};
    // The area that counts as the bar for the mouse is pad larger on each side, which also takes
    // in the marks that stick out above and below it.
    layout.hit = {layout.bar.x - pad, layout.bar.y - pad, layout.bar.w + 2 * pad, bar_h + 2 * pad};
    // Right to left from the strip's right edge, on the first line.
    int right = layout.box.x + layout.box.w - 6 * s;
    // The index is unsigned, so it is tested before it is lowered and the loop ends after button
    // 0. The buttons therefore stand in table order from left to right.
    for (size_t i = OSD_BUTTON_COUNT; i-- > 0;) {
        // The 5 * s is the label's margin: 3 * s before it, where paint_osd starts the text, and 2
        // * s after.
        const int w = static_cast<int>(OSD_BUTTONS[i].label.size()) * FONT_CELL_W * s + 5 * s;
        layout.buttons[i] = {right - w, layout.box.y + 2 * s, w, FONT_CELL_H * s + 2 * s};
        right -= w + 3 * s;
    }
    return layout;
}

// Right and bottom edges are exclusive. The gaps between buttons belong to none and give -1, which
// must not be passed on to the button tooltip functions.
int osd_button_at(const OsdLayout& layout, int x, int y)
{
    for (size_t i = 0; i < OSD_BUTTON_COUNT; ++i) {
        const PictureRect& r = layout.buttons[i];
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
            return static_cast<int>(i);
    }
    return -1;
}

std::string osd_button_tip(const OsdButton& button)
{
    std::string tip(button.tip);
    // The first binding of the same command names the key, so the order of the bindings decides
    // which is shown. A command without a key leaves the tip as it is.
    for (const KeyBinding& binding : window_bindings())
        if (binding.command == button.command) {
            tip += " (" + std::string(binding.key) + ")";
            break;
        }
    return tip;
}

// Maps the bar's first pixel to frame 0 and its last to the last frame, rounding to the nearest
// between. In a bar 101 wide, offset 100 gives (100 * last + 50) / 100 = last. An x beyond either
// end counts as that end.
uint64_t timeline_frame_at(const PictureRect& bar, int x)
{
    const int offset = std::clamp(x - bar.x, 0, std::max(bar.w - 1, 1));
    const uint64_t last = TIMELINE_FRAMES - 1;
    return std::min<uint64_t>(
        (static_cast<uint64_t>(offset) * last + static_cast<uint64_t>(bar.w - 1) / 2) /
            static_cast<uint64_t>(std::max(bar.w - 1, 1)),
        last);
}

uint64_t timeline_click_frame(const OsdLayout& layout, int x)
{
    const int s = layout.scale;
    for (const TimelineScene& scene : TIMELINE_SCENES) {
        // A scene's mark is s wide and catches clicks up to s to either side, so its exact first
        // frame can be hit even where a pixel spans many frames. At s = 2 a mark at 100 takes x
        // from 98 to 103. Where two marks' zones overlap, the earlier in the table wins.
        const int mark = timeline_x_of(layout.bar, scene.first_frame);
        if (x >= mark - s && x < mark + 2 * s)
            return scene.first_frame;
    }
    return timeline_frame_at(layout.bar, x);
}

// The inverse of timeline_frame_at: the last frame, and any beyond it, falls on bar.x + bar.w - 1,
// so the result stays within the bar. The bar must be at least 1 wide, since bar.w - 1 is made
// unsigned.
int timeline_x_of(const PictureRect& bar, uint64_t frame)
{
    frame = std::min<uint64_t>(frame, TIMELINE_FRAMES - 1);
    // Rounded as timeline_frame_at rounds, so that a click lands the play
    // head where it was.
    const uint64_t last = TIMELINE_FRAMES - 1;
    return bar.x + static_cast<int>((frame * static_cast<uint64_t>(bar.w - 1) + last / 2) / last);
}

// Later fills cover earlier ones, so the order matters: the play head comes after the marks to
// stay visible on top of them, and the buttons come after the text so that a long first line runs
// under them.
void paint_osd(OverlayCanvas& canvas, const OsdLayout& layout, const SessionState& state)
{
    const int s = layout.scale;
    canvas.fill(layout.box, PANEL);
    const std::array<std::string, 2> lines = osd_lines(state);
    const int text_x = layout.box.x + 6 * s;
    const int text_y = layout.box.y + 3 * s;
    canvas.text(text_x, text_y, s, lines[0], TEXT);
    canvas.text(text_x, text_y + FONT_CELL_H * s, s, lines[1], DIM_TEXT);
    const PictureRect& bar = layout.bar;
    canvas.fill(bar, BAR_EMPTY);
    const int head = timeline_x_of(bar, state.frame);
    canvas.fill({bar.x, bar.y, head - bar.x, bar.h}, BAR_PLAYED);
    for (const TimelineScene& scene : TIMELINE_SCENES)
        canvas.fill({timeline_x_of(bar, scene.first_frame), bar.y - s, s, bar.h + 2 * s}, SCENE_MARK);
    // The A-B loop while it is set: its points above and below the bar, the
    // frames between them along the bar's lower half.
    if (state.ab_a && state.ab_b) {
        // The points may be set in either order; sorting them keeps the width positive. The extra
        // s carries the range under the second point's mark, which is s wide.
        const int a = timeline_x_of(bar, std::min(*state.ab_a, *state.ab_b));
        const int b = timeline_x_of(bar, std::max(*state.ab_a, *state.ab_b));
        canvas.fill({a, bar.y + bar.h / 2, b - a + s, bar.h - bar.h / 2}, AB_RANGE);
    }
    for (const auto& point : {state.ab_a, state.ab_b})
        if (point)
            canvas.fill({timeline_x_of(bar, *point), bar.y - 2 * s, s, bar.h + 4 * s}, AB_MARK);
    // Straddles the head's position: at s = 1 and head 200 it covers columns 199 and 200.
    canvas.fill({head - s, bar.y - s, 2 * s, bar.h + 2 * s}, PLAY_HEAD);
    for (size_t i = 0; i < OSD_BUTTON_COUNT; ++i) {
        const PictureRect& r = layout.buttons[i];
        canvas.fill(r, BUTTON);
        canvas.text(r.x + 3 * s, r.y + s, s, OSD_BUTTONS[i].label, TEXT);
    }
}

namespace {

constexpr std::string_view MIDDLE_DOT = "\u00b7";

// Character cells of a text in which the middle dot (two bytes of UTF-8)
// takes one.
int text_cells(std::string_view text)
{
    // Any other byte counts as a cell, just as paint_tooltip steps through the text, so the box's
    // width matches what is drawn.
    int cells = 0;
    for (size_t at = 0; at < text.size(); ++cells)
        at += text.substr(at, MIDDLE_DOT.size()) == MIDDLE_DOT ? MIDDLE_DOT.size() : 1;
    return cells;
}

}  // namespace

std::string timeline_tooltip_text(uint64_t frame)
{
    std::string text = timeline_clock_text(frame) + " " + std::string(MIDDLE_DOT) + " frame " +
                       std::to_string(frame);
    if (const TimelineScene* scene = timeline_scene_of(frame))
        text += " " + std::string(MIDDLE_DOT) + " " + std::string(scene->name);
    return text;
}

// Shows the frame timeline_click_frame gives for x, so near a scene's mark the tooltip names the
// scene's first frame. The box is centred on x and pushed back inside the picture; w is capped at
// picture.w first, because std::clamp needs its lower bound not above its upper one.
PictureRect tooltip_box(const OsdLayout& layout, const PictureRect& picture, int x)
{
    const int s = layout.scale;
    const std::string text = timeline_tooltip_text(timeline_click_frame(layout, x));
    const int w = std::min(text_cells(text) * FONT_CELL_W * s + 6 * s, picture.w);
    const int h = std::min(FONT_CELL_H * s + 4 * s, picture.h);
    const int left = std::clamp(x - w / 2, picture.x, picture.x + picture.w - w);
    const int top = std::max(layout.box.y - h - s, picture.y);
    return {left, top, w, h};
}

// button must be an index into OSD_BUTTONS. The box ends flush with the button's right edge and
// grows leftwards, moving right only where it would leave the picture.
PictureRect button_tooltip_box(const OsdLayout& layout, const PictureRect& picture, int button)
{
    const int s = layout.scale;
    const std::string text = osd_button_tip(OSD_BUTTONS[static_cast<size_t>(button)]);
    const PictureRect& at = layout.buttons[static_cast<size_t>(button)];
    const int w = std::min(static_cast<int>(text.size()) * FONT_CELL_W * s + 6 * s, picture.w);
    const int h = std::min(FONT_CELL_H * s + 4 * s, picture.h);
    const int left = std::clamp(at.x + at.w - w, picture.x, picture.x + picture.w - w);
    return {left, std::max(layout.box.y - h - s, picture.y), w, h};
}

PictureRect paint_button_tooltip(OverlayCanvas& canvas, const OsdLayout& layout, const PictureRect& picture,
                                 int button)
{
    const int s = layout.scale;
    const PictureRect box = button_tooltip_box(layout, picture, button);
    canvas.fill(box, PANEL);
    const std::string text = osd_button_tip(OSD_BUTTONS[static_cast<size_t>(button)]);
    // Undoes the width formula of button_tooltip_box: the whole text fits unless the box was cut
    // to the picture's width, and then the end of the text is dropped.
    const size_t fits = static_cast<size_t>(std::max(0, (box.w - 6 * s) / (FONT_CELL_W * s)));
    canvas.text(box.x + 3 * s, box.y + 3 * s, s, std::string_view(text).substr(0, fits), TEXT);
    return box;
}

PictureRect paint_tooltip(OverlayCanvas& canvas, const OsdLayout& layout, const PictureRect& picture,
                          int x)
{
    const int s = layout.scale;
    const PictureRect box = tooltip_box(layout, picture, x);
    canvas.fill(box, PANEL);
    const std::string text = timeline_tooltip_text(timeline_click_frame(layout, x));
    // The font has no middle dot: it is a square of one font pixel at the
    // height of the text's middle.
    const int fits = std::max(0, (box.w - 6 * s) / (FONT_CELL_W * s));
    int cell_x = box.x + 3 * s;
    const int y = box.y + 3 * s;
    int cells = 0;
    // at counts bytes and cells counts characters on the screen: the dot moves at by two but cells
    // by one.
    for (size_t at = 0; at < text.size() && cells < fits; ++cells, cell_x += FONT_CELL_W * s) {
        if (text.substr(at, MIDDLE_DOT.size()) == MIDDLE_DOT) {
            canvas.fill({cell_x + 2 * s, y + 3 * s, s, s}, TEXT);
            at += MIDDLE_DOT.size();
        } else {
            canvas.text(cell_x, y, s, text.substr(at, 1), TEXT);
            ++at;
        }
    }
    return box;
}

HelpLayout help_layout(const PictureRect& picture)
{
    const std::span<const std::string> lines = player_help_lines();
    size_t longest = 0;
    for (const std::string& line : lines)
        longest = std::max(longest, line.size());
    const int rows = static_cast<int>(lines.size());
    HelpLayout layout;
    // The largest font that shows every line in one column; else as many
    // columns at the smallest as the height needs.
    for (layout.scale = overlay_scale(picture); layout.scale > 1; --layout.scale)
        if (rows * FONT_CELL_H * layout.scale + 10 * layout.scale <= picture.h &&
            static_cast<int>(longest) * FONT_CELL_W * layout.scale + 12 * layout.scale <= picture.w)
            break;
    const int s = layout.scale;
    // At a scale above 1 all lines fit one column, as the loop has just checked. At scale 1 both
    // divisions round up: 50 lines with room for 30 give (50 + 29) / 30 = 2 columns of 51 / 2 = 25
    // rows.
    const int fit_rows = std::max(1, (picture.h - 10 * s) / (FONT_CELL_H * s));
    layout.columns = std::max(1, (rows + fit_rows - 1) / fit_rows);
    layout.rows = (rows + layout.columns - 1) / layout.columns;
    // Four cells of space follow each column; the box's width takes them off again after the last
    // one.
    layout.column_w = static_cast<int>(longest) * FONT_CELL_W * s + 4 * FONT_CELL_W * s;
    const int w = std::min(layout.columns * layout.column_w - 4 * FONT_CELL_W * s + 12 * s, picture.w);
    const int h = std::min(layout.rows * FONT_CELL_H * s + 10 * s, picture.h);
    layout.box = {picture.x + (picture.w - w) / 2, picture.y + (picture.h - h) / 2, w, h};
    return layout;
}

PictureRect help_box(const PictureRect& picture)
{
    return help_layout(picture).box;
}

void paint_help(OverlayCanvas& canvas, const PictureRect& picture)
{
    const HelpLayout layout = help_layout(picture);
    const int s = layout.scale;
    const PictureRect& box = layout.box;
    canvas.fill(box, 0xD8000000u);
    const std::span<const std::string> lines = player_help_lines();
    const int cells = std::max(0, (box.w - 12 * s) / (FONT_CELL_W * s));
    for (size_t i = 0; i < lines.size(); ++i) {
        const int column = static_cast<int>(i) / layout.rows;
        const int x = box.x + 6 * s + column * layout.column_w;
        const int y = box.y + 5 * s + (static_cast<int>(i) % layout.rows) * FONT_CELL_H * s;
        // The cells left between this column's start and the box's right margin. With 80 cells and
        // a longest line of 40, column 1 starts at cell 44 and its lines are cut to 36; a column
        // starting beyond the margin is skipped.
        const int left = cells - column * layout.column_w / (FONT_CELL_W * s);
        if (left > 0)
            canvas.text(x, y, s, std::string_view(lines[i]).substr(0, static_cast<size_t>(left)), TEXT);
    }
}

std::vector<std::string> message_lines(std::string_view text, size_t width)
{
    // Broken at spaces where the text is wider than the box, at any
    // character where a word is.
    std::vector<std::string> lines;
    // A width of 0 would cut nothing off and the loop would never end.
    width = std::max<size_t>(width, 1);
    while (text.size() > width) {
        // The search includes position width itself, so a word that exactly fills the line stays
        // whole: "hello world" at width 5 breaks at index 5 into "hello" and "world". A space at
        // index 0 is no use as a break, as it would give an empty line.
        size_t cut = text.rfind(' ', width);
        if (cut == std::string_view::npos || cut == 0)
            cut = width;
        lines.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    }
    // An empty text still gives one empty line, so there is always at least one.
    if (!text.empty() || lines.empty())
        lines.emplace_back(text);
    return lines;
}

PictureRect paint_message(OverlayCanvas& canvas, const PictureRect& picture, std::string_view text)
{
    const int s = overlay_scale(picture);
    // The box starts 4 * s in from the picture's left edge, so this is the most it can be wide
    // without passing the right one.
    const int room = std::max(0, picture.w - 4 * s);
    const size_t fits = static_cast<size_t>(std::max(0, (room - 8 * s) / (FONT_CELL_W * s)));
    const std::vector<std::string> lines = message_lines(text, fits);
    size_t longest = 0;
    for (const std::string& line : lines)
        longest = std::max(longest, line.size());
    const int w = std::min(static_cast<int>(longest) * FONT_CELL_W * s + 8 * s, room);
    const int h = static_cast<int>(lines.size()) * FONT_CELL_H * s + 6 * s;
    const PictureRect box{picture.x + 4 * s, picture.y + 4 * s, w, std::min(h, picture.h - 4 * s)};
    canvas.fill(box, PANEL);
    // Only the lines that fit the box: nothing is drawn outside it.
    for (size_t i = 0; i < lines.size(); ++i) {
        const int y = box.y + 3 * s + static_cast<int>(i) * FONT_CELL_H * s;
        if (y + FONT_CELL_H * s > box.y + box.h)
            break;
        // The cut matters when fits is 0: message_lines then still gives lines of one character,
        // for which the box has no room.
        canvas.text(box.x + 4 * s, y, s, std::string_view(lines[i]).substr(0, fits), TEXT);
    }
    return box;
}
