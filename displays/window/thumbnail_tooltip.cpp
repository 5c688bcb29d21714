/*
 * Lists the frames the timeline can point at, and sizes, places and paints the small picture of
 * one above the tooltip. thumbnail_place() takes its size from thumbnail_size(), and
 * paint_thumbnail() draws only a thumbnail of exactly that size, so the two must be worked out for
 * the same picture.
 */
#include "displays/window/thumbnail_tooltip.h"

#include <algorithm>

#include "demo/timeline.h"
#include "displays/frame_pixels.h"

namespace {

constexpr uint32_t FRAME_COLOUR = 0xFF000000u;

}  // namespace

PictureSize thumbnail_size(const PictureRect& picture)
{
    // A 640-wide picture gives 640 / 28 = 22, so 88 x 66; below 364 the lower limit of 12 holds,
    // from 1120 on the upper limit of 40.
    const int unit = std::clamp(picture.w / 28, 12, 40);
    return {4 * unit, 3 * unit};
}

std::vector<uint64_t> timeline_thumbnail_frames(const OsdLayout& layout)
{
    std::vector<uint64_t> frames;
    frames.reserve(static_cast<size_t>(std::max(layout.bar.w, 0)) + 4);
    for (int x = layout.bar.x; x < layout.bar.x + layout.bar.w; ++x)
        frames.push_back(timeline_click_frame(layout, x));
    for (const TimelineScene& scene : TIMELINE_SCENES)
        frames.push_back(scene.first_frame);
    // Neighbouring pixels can map to the same frame, and unique() drops only adjacent repeats, so
    // the sort has to come first.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

ThumbnailPlace thumbnail_place(const OsdLayout& layout, const PictureRect& picture, int x)
{
    const int s = layout.scale;
    const PictureSize size = thumbnail_size(picture);
    const PictureRect tip = tooltip_box(layout, picture, x);
    const int w = size.w + 2 * s, h = size.h + 2 * s;
    const int top = tip.y - h;
    // Tested before the clamp below, whose bounds are in order only while w <= picture.w.
    if (w > picture.w || top < picture.y)
        return {};
    const int left = std::clamp(x - w / 2, picture.x, picture.x + picture.w - w);
    return {{left, top, w, h}, {left + s, top + s, size.w, size.h}};
}

void paint_thumbnail(OverlayCanvas& canvas, const ThumbnailPlace& place, const Thumbnail& thumbnail)
{
    const PictureRect& p = place.picture;
    // p.w is also the row length used to index the pixels, so a thumbnail of another size cannot
    // be read here.
    if (place.box.w == 0 || thumbnail.width != p.w || thumbnail.height != p.h)
        return;
    canvas.fill(place.box, FRAME_COLOUR);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const uint8_t index = thumbnail.pixels[static_cast<size_t>(y) * p.w + x];
            const uint8_t* rgb = &thumbnail.dac[static_cast<size_t>(index) * 3];
            const uint32_t argb = 0xFF000000u | uint32_t{dac_widen(rgb[0])} << 16 |
                                  uint32_t{dac_widen(rgb[1])} << 8 | dac_widen(rgb[2]);
            canvas.fill({p.x + x, p.y + y, 1, 1}, argb);
        }
}
