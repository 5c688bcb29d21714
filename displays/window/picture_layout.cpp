#include "displays/window/picture_layout.h"

#include <algorithm>

namespace {

constexpr int SOURCE_W = 320;
constexpr int SOURCE_H = 200;

// Vertical whole factor for a horizontal one: the same with square pixels,
// else the nearest to 1.2 times it.
int integer_factor_y(PictureMode mode, int kx)
{
    return mode.square_pixels ? kx : (12 * kx + 5) / 10;
}

// The largest rectangle of aspect num:den inside out_w x out_h, centred.
PictureRect fit_aspect(int out_w, int out_h, int num, int den)
{
    PictureRect r;
    if (static_cast<long long>(out_w) * den <= static_cast<long long>(out_h) * num) {
        r.w = out_w;
        r.h = static_cast<int>((static_cast<long long>(out_w) * den + num / 2) / num);
    } else {
        r.h = out_h;
        r.w = static_cast<int>((static_cast<long long>(out_h) * num + den / 2) / den);
    }
    r.w = std::clamp(r.w, 1, std::max(out_w, 1));
    r.h = std::clamp(r.h, 1, std::max(out_h, 1));
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

}  // namespace

PictureLayout picture_layout(int out_w, int out_h, PictureMode mode, int max_texture)
{
    out_w = std::max(out_w, 1);
    out_h = std::max(out_h, 1);
    PictureLayout layout;
    if (mode.integer_scale) {
        for (int kx = out_w / SOURCE_W; kx >= 1; --kx) {
            const int ky = integer_factor_y(mode, kx);
            if (SOURCE_H * ky <= out_h) {
                const int w = SOURCE_W * kx;
                const int h = SOURCE_H * ky;
                layout.dest = {(out_w - w) / 2, (out_h - h) / 2, w, h};
                return layout;
            }
        }
        // Smaller than the picture itself: fall back to the sharp fit.
    }
    layout.dest = mode.square_pixels ? fit_aspect(out_w, out_h, 8, 5) : fit_aspect(out_w, out_h, 4, 3);
    const int w = layout.dest.w;
    const int h = layout.dest.h;
    if (w % SOURCE_W == 0 && h % SOURCE_H == 0)
        return layout;  // whole factors already: nearest neighbour is exact
    const int limit_x = std::max(1, max_texture / SOURCE_W);
    const int limit_y = std::max(1, max_texture / SOURCE_H);
    layout.prescale_x = std::clamp((w + SOURCE_W - 1) / SOURCE_W, 1, limit_x);
    layout.prescale_y = std::clamp((h + SOURCE_H - 1) / SOURCE_H, 1, limit_y);
    layout.smooth = true;
    return layout;
}

PictureSize picture_size_at_scale(PictureMode mode, int scale)
{
    scale = std::max(scale, 1);
    if (mode.integer_scale)
        return {SOURCE_W * scale, SOURCE_H * integer_factor_y(mode, scale)};
    if (mode.square_pixels)
        return {SOURCE_W * scale, SOURCE_H * scale};
    return {SOURCE_W * scale, 240 * scale};
}

PictureSize picture_default_window(int usable_w, int usable_h, PictureMode mode)
{
    if (mode.integer_scale) {
        // Whole factors leave a margin of their own: the largest that fits
        // the usable area at all.
        const PictureRect r = picture_layout(std::max(usable_w, SOURCE_W), std::max(usable_h, SOURCE_H), mode).dest;
        return {r.w, r.h};
    }
    const int w = std::max(usable_w * 9 / 10, SOURCE_W);
    const int h = std::max(usable_h * 9 / 10, SOURCE_H);
    const PictureRect r = picture_layout(w, h, mode).dest;
    return {r.w, r.h};
}
