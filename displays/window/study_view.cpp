#include "displays/window/study_view.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "displays/frame_diff.h"
#include "displays/frame_pixels.h"
#include "displays/window/pixel_font.h"

namespace {

constexpr uint32_t PANEL = 0xB0000000u;   // black, 69 % opaque, as the other overlays
constexpr uint32_t TEXT = 0xFFFFFFFFu;
constexpr uint32_t CHANGED = 0xFFFFFFFFu;  // the outline of a changed palette entry
constexpr uint32_t MARK = 0xFF00FF00u;     // a particle or a point
constexpr uint32_t LENS_MARK = 0xFF00FFFFu;
constexpr uint32_t STRIP_EMPTY = 0xFF000000u;  // the strip's rows not kept yet
constexpr int TEXT_COLUMNS = 42;

uint32_t dac_colour(std::span<const uint8_t, VGA_DAC_BYTES> dac, size_t e)
{
    return 0xFF000000u | static_cast<uint32_t>(dac_widen(dac[e * 3])) << 16 |
           static_cast<uint32_t>(dac_widen(dac[e * 3 + 1])) << 8 | dac_widen(dac[e * 3 + 2]);
}

// Output x of picture column px (0..320) and y of row py (0..200).
int out_x(const PictureRect& picture, int px)
{
    return picture.x + px * picture.w / 320;
}
int out_y(const PictureRect& picture, int py)
{
    return picture.y + py * picture.h / 200;
}

// Every pixel of the picture in a colour of its own, each a block of the
// picture's scale.
template <typename Colour>
void paint_picture(OverlayCanvas& canvas, const PictureRect& picture, Colour colour)
{
    int xs[321], ys[201];
    for (int x = 0; x <= 320; ++x)
        xs[x] = out_x(picture, x);
    for (int y = 0; y <= 200; ++y)
        ys[y] = out_y(picture, y);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            canvas.fill({xs[x], ys[y], xs[x + 1] - xs[x], ys[y + 1] - ys[y]},
                        colour(static_cast<uint32_t>(y * 320 + x)));
}

// Where the marks went, for the window to scale the picture again under
// them next time: a rectangle round the crosses of each band of 10 picture
// rows (one round them all would make the whole picture scaled again every
// frame), and each lens outline's four edges.
struct MarkBounds {
    static constexpr int BAND_ROWS = 10;
    std::array<PictureRect, 200 / BAND_ROWS> bands{};

    void grow(int py, const PictureRect& r)
    {
        PictureRect& b = bands[static_cast<size_t>(std::clamp(py, 0, 199) / BAND_ROWS)];
        if (b.w == 0) {
            b = r;
            return;
        }
        const int left = std::min(b.x, r.x), top = std::min(b.y, r.y);
        const int right = std::max(b.x + b.w, r.x + r.w), bottom = std::max(b.y + b.h, r.y + r.h);
        b = {left, top, right - left, bottom - top};
    }
};

// A small cross at picture point (px, py).
void cross(OverlayCanvas& canvas, const PictureRect& picture, int px, int py, uint32_t argb,
           MarkBounds& bounds)
{
    if (px < 0 || px >= 320 || py < 0 || py >= 200)
        return;
    const int m = std::max(1, picture.w / 320);
    const int x = out_x(picture, px), y = out_y(picture, py);
    canvas.fill({x - m, y, 3 * m, m}, argb);
    canvas.fill({x, y - m, m, 3 * m}, argb);
    bounds.grow(py, {x - m, y - m, 3 * m, 3 * m});
}

// The outline of a lens's box on the picture; its edges go to boxes.
void outline(OverlayCanvas& canvas, const PictureRect& picture, const LensState& lens,
             std::vector<PictureRect>& boxes)
{
    const int m = std::max(1, picture.w / 320);
    const int left = std::clamp(lens.box_x, 0, 320), right = std::clamp(lens.box_x + lens.width, 0, 320);
    const int top = std::clamp(lens.box_y, 0, 200), bottom = std::clamp(lens.box_y + lens.height, 0, 200);
    if (left >= right || top >= bottom)
        return;
    const int x0 = out_x(picture, left), x1 = out_x(picture, right) - m;
    const int y0 = out_y(picture, top), y1 = out_y(picture, bottom) - m;
    auto edge = [&](const PictureRect& r) {
        canvas.fill(r, LENS_MARK);
        boxes.push_back(r);
    };
    if (lens.box_y >= 0)
        edge({x0, y0, x1 - x0 + m, m});
    if (lens.box_y + lens.height <= 200)
        edge({x0, y1, x1 - x0 + m, m});
    if (lens.box_x >= 0)
        edge({x0, y0, m, y1 - y0 + m});
    if (lens.box_x + lens.width <= 320)
        edge({x1, y0, m, y1 - y0 + m});
}

void paint_marks(OverlayCanvas& canvas, const PictureRect& picture, const FrameState& marks,
                 std::vector<PictureRect>& boxes)
{
    MarkBounds bounds;
    for (const SwarmParticleState& p : marks.particles)  // the glow's centre
        cross(canvas, picture, p.x + 8, p.y + 8, MARK, bounds);
    for (const CloudPointState& p : marks.points)
        if (p.glow_size > 0)
            cross(canvas, picture, p.screen_x, p.screen_y, MARK, bounds);
    for (const LensState& l : marks.lenses) {
        outline(canvas, picture, l, boxes);
        cross(canvas, picture, static_cast<int>(l.x), static_cast<int>(l.y), LENS_MARK, bounds);
    }
    for (const PictureRect& band : bounds.bands)
        if (band.w != 0)
            boxes.push_back(band);
}

void paint_panel_frame(OverlayCanvas& canvas, const StudyLayout& layout)
{
    // The dark frame round the grid and the strip (under them it would be
    // painted over at once).
    const PictureRect& p = layout.panel;
    const int inner_top = layout.grid.y, inner_bottom = layout.strip.y + layout.strip.h;
    canvas.fill({p.x, p.y, p.w, inner_top - p.y}, PANEL);
    canvas.fill({p.x, inner_bottom, p.w, p.y + p.h - inner_bottom}, PANEL);
    canvas.fill({p.x, inner_top, layout.grid.x - p.x, inner_bottom - inner_top}, PANEL);
    canvas.fill({layout.grid.x + layout.grid.w, inner_top, p.x + p.w - layout.grid.x - layout.grid.w,
                 inner_bottom - inner_top}, PANEL);
    canvas.fill({layout.grid.x, layout.grid.y + layout.grid.h, layout.grid.w,
                 layout.strip.y - layout.grid.y - layout.grid.h}, PANEL);
}

// The grid and the strip: opaque, so they depend on the palettes alone.
void paint_grid_strip(OverlayCanvas& canvas, const StudyLayout& layout, const StudyFrame& in)
{
    const std::span<const uint8_t, VGA_DAC_BYTES> dac(in.frame->dac);
    const int c = layout.cell, b = std::max(1, c / 6);
    for (int e = 0; e < 256; ++e) {
        const PictureRect cell{layout.grid.x + (e % 16) * c, layout.grid.y + (e / 16) * c, c, c};
        canvas.fill(cell, dac_colour(dac, static_cast<size_t>(e)));
        const bool changed = in.previous != nullptr &&
                             (in.previous->dac[e * 3] != dac[e * 3] || in.previous->dac[e * 3 + 1] != dac[e * 3 + 1] ||
                              in.previous->dac[e * 3 + 2] != dac[e * 3 + 2]);
        if (changed) {
            canvas.fill({cell.x, cell.y, c, b}, CHANGED);
            canvas.fill({cell.x, cell.y + c - b, c, b}, CHANGED);
            canvas.fill({cell.x, cell.y, b, c}, CHANGED);
            canvas.fill({cell.x + c - b, cell.y, b, c}, CHANGED);
        }
    }
    // The strip: a row a sampled frame, newest on top, the entries across.
    // Rows not kept yet (after a seek) stay dark; a run of columns that
    // show one entry is one fill.
    const int row_h = layout.strip.h / std::max(layout.strip_rows, 1);
    const int w = layout.strip.w;
    for (int r = 0; r < layout.strip_rows; ++r) {
        const int y = layout.strip.y + r * row_h;
        if (static_cast<size_t>(r) >= in.palettes.size()) {
            canvas.fill({layout.strip.x, y, w, layout.strip.y + layout.strip.h - y}, STRIP_EMPTY);
            break;
        }
        for (int x = 0; x < w;) {
            const int entry = x * 256 / w;
            int end = x + 1;
            while (end < w && end * 256 / w == entry)
                ++end;
            canvas.fill({layout.strip.x + x, y, end - x, row_h},
                        dac_colour(in.palettes[static_cast<size_t>(r)], static_cast<size_t>(entry)));
            x = end;
        }
    }
}

// The rows [top, top + h) of the cached block (which starts at block.y)
// copied onto the canvas, clipped to its area.
void blit_rows(OverlayCanvas& canvas, const PictureRect& block, const std::vector<uint32_t>& pixels, int top,
               int h)
{
    const int left = std::max(block.x, canvas.area.x);
    const int right = std::min(block.x + block.w, canvas.area.x + canvas.area.w);
    if (left >= right)
        return;
    for (int y = std::max(top, canvas.area.y); y < std::min(top + h, canvas.area.y + canvas.area.h); ++y)
        std::copy_n(pixels.data() + static_cast<size_t>(y - block.y) * block.w + (left - block.x), right - left,
                    canvas.pixels + static_cast<size_t>(y - canvas.area.y) * canvas.pitch + (left - canvas.area.x));
}

// The grid and the strip from the cache, painted again into it first when
// the palettes they show changed (the palette holds still for whole
// scenes: most frames copy them).
void paint_grid_strip_cached(OverlayCanvas& canvas, const StudyLayout& layout, const StudyFrame& in,
                             StudyPanelCache& cache)
{
    const PictureRect block{layout.grid.x, layout.grid.y, layout.grid.w,
                            layout.strip.y + layout.strip.h - layout.grid.y};
    const bool same_previous = in.previous == nullptr ? !cache.have_previous
                                                      : cache.have_previous && cache.previous == in.previous->dac;
    if (!cache.valid || cache.block != block || cache.dac != in.frame->dac || !same_previous ||
        cache.palettes != in.palettes) {
        cache.block = block;
        cache.pixels.assign(static_cast<size_t>(block.w) * std::max(block.h, 0), 0);
        OverlayCanvas offscreen{cache.pixels.data(), block.w, block, false};
        paint_grid_strip(offscreen, layout, in);
        cache.dac = in.frame->dac;
        cache.have_previous = in.previous != nullptr;
        if (in.previous != nullptr)
            cache.previous = in.previous->dac;
        cache.palettes = in.palettes;
        cache.valid = true;
    }
    blit_rows(canvas, block, cache.pixels, layout.grid.y, layout.grid.h);
    blit_rows(canvas, block, cache.pixels, layout.strip.y, layout.strip.h);
}

// The part of r inside the picture (empty: w or h 0): what the window
// scales again and sends to the screen must lie inside it.
PictureRect clipped(const PictureRect& r, const PictureRect& picture)
{
    const int left = std::max(r.x, picture.x), top = std::max(r.y, picture.y);
    const int right = std::min(r.x + r.w, picture.x + picture.w);
    const int bottom = std::min(r.y + r.h, picture.y + picture.h);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

}  // namespace

StudyLayout study_layout(const PictureRect& picture)
{
    StudyLayout l;
    l.scale = std::clamp(std::min(picture.h / 300, picture.w / 400), 1, 4);
    l.cell = std::max(4, std::min(picture.w, picture.h) / 50);
    const int pad = 2 * l.scale;
    const int grid = 16 * l.cell;
    l.strip_rows = static_cast<int>(StudyRecorder::PALETTE_FRAMES / STUDY_STRIP_STEP);
    const int row_h = std::max(1, l.cell / 4);
    l.panel = {picture.x + picture.w - grid - 3 * pad, picture.y + pad, grid + 2 * pad,
               3 * pad + grid + l.strip_rows * row_h};
    l.grid = {l.panel.x + pad, l.panel.y + pad, grid, grid};
    l.strip = {l.grid.x, l.grid.y + grid + pad, grid, l.strip_rows * row_h};
    const int s = l.scale;
    const int top = picture.y + 4 * s + FONT_CELL_H * s + 6 * s + 2 * s;  // under a message
    const int width = std::min(TEXT_COLUMNS * FONT_CELL_W * s + 8 * s,
                               l.panel.x - picture.x - 3 * pad);
    l.text = {picture.x + 4 * s, top, std::max(width, 0),
              static_cast<int>(STUDY_TEXT_LINES) * FONT_CELL_H * s + 6 * s};
    return l;
}

namespace {
void paint_study_parts(OverlayCanvas& canvas, const PictureRect& picture, StudyMode mode,
                       const StudyFrame& in, std::vector<PictureRect>& boxes, StudyPanelCache* cache);
}  // namespace

void paint_study(OverlayCanvas& canvas, const PictureRect& picture, StudyMode mode,
                 const StudyFrame& in, std::vector<PictureRect>& boxes, StudyPanelCache* cache)
{
    if (mode == StudyMode::off || in.frame == nullptr)
        return;
    std::vector<PictureRect> painted;
    paint_study_parts(canvas, picture, mode, in, painted, cache);
    for (const PictureRect& r : painted)
        if (const PictureRect inside = clipped(r, picture); inside.w > 0 && inside.h > 0)
            boxes.push_back(inside);
}

namespace {

void paint_study_parts(OverlayCanvas& canvas, const PictureRect& picture, StudyMode mode,
                       const StudyFrame& in, std::vector<PictureRect>& boxes, StudyPanelCache* cache)
{
    if (mode == StudyMode::vram) {
        const CapturedFrame& f = *in.frame;
        paint_picture(canvas, picture, [&](uint32_t p) { return study_false_colour(f.vram[p]); });
        boxes.push_back(picture);
    } else if (mode == StudyMode::diff && in.previous != nullptr) {
        std::vector<uint32_t> marked(VGA_VRAM_BYTES);
        frame_diff_picture(in.previous->view(), in.frame->view(),
                           std::span<uint32_t, VGA_VRAM_BYTES>(marked));
        paint_picture(canvas, picture, [&](uint32_t p) { return marked[p]; });
        boxes.push_back(picture);
    }
    if (in.marks != nullptr)
        paint_marks(canvas, picture, *in.marks, boxes);
    const StudyLayout layout = study_layout(picture);
    paint_panel_frame(canvas, layout);
    if (cache != nullptr)
        paint_grid_strip_cached(canvas, layout, in, *cache);
    else
        paint_grid_strip(canvas, layout, in);
    boxes.push_back(layout.panel);
    if (layout.text.w > 0) {
        canvas.fill(layout.text, PANEL);
        const int s = layout.scale;
        const size_t fits = static_cast<size_t>(std::max(0, (layout.text.w - 8 * s) / (FONT_CELL_W * s)));
        const auto lines = study_lines(in, mode);
        for (size_t i = 0; i < lines.size(); ++i)
            canvas.text(layout.text.x + 4 * s, layout.text.y + 3 * s + static_cast<int>(i) * FONT_CELL_H * s,
                        s, std::string_view(lines[i]).substr(0, fits), TEXT);
        boxes.push_back(layout.text);
    }
}

}  // namespace
