// The thumbnail in the timeline's tooltip: the exact frame under the
// pointer as a small 4:3 picture, above the tooltip's text. Which frames the
// bar can point at (one per pixel, and each scene's start for its mark),
// the thumbnails' size for a picture, where one goes and its painting; the
// pictures themselves come from a ThumbnailCache (run/thumbnail_cache.h).
#pragma once

#include <cstdint>
#include <vector>

#include "displays/window/overlay.h"
#include "run/thumbnail_cache.h"

// 4:3, about a seventh of the picture's width (48 x 36 to 160 x 120).
PictureSize thumbnail_size(const PictureRect& picture);
// Every frame a click on the bar can go to, in order.
std::vector<uint64_t> timeline_thumbnail_frames(const OsdLayout& layout);

struct ThumbnailPlace {
    PictureRect box;      // the frame around it; nothing is painted outside
    PictureRect picture;  // the thumbnail's own pixels, thumbnail_size() of them
};
// Just above the tooltip for the pointer at x, centred on x, inside the
// picture; an empty box when the picture has no room for it.
ThumbnailPlace thumbnail_place(const OsdLayout& layout, const PictureRect& picture, int x);
// Paints the thumbnail there (one of the place's size; else nothing).
void paint_thumbnail(OverlayCanvas& canvas, const ThumbnailPlace& place, const Thumbnail& thumbnail);
