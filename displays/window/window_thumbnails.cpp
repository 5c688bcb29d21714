// The window's share of the timeline's thumbnails and of clip-to-file: what
// the player asks of a ThumbnailCache and a ClipJob, and what it shows of
// them. (See player.h for the other parts.)
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "displays/window/player.h"
#include "displays/window/thumbnail_tooltip.h"

namespace window_player {

// Meant to be called repeatedly: it asks for new thumbnails only when the picture rectangle
// differs from the one they were last requested for. A failure, whether reported later through
// take_error or at once by make, sets thumbnails_failed_, and from then on no further set is
// requested here.
void Player::keep_thumbnails(const PictureRect& picture)
{
    if (const std::optional<std::string> failure = thumbnails_.take_error()) {
        thumbnails_failed_ = true;
        std::fprintf(stderr, "vgademo: no thumbnails on the timeline: %s\n", failure->c_str());
    }
    if (thumbnails_failed_ || picture == thumbnails_for_ || picture.w <= 0 || picture.h <= 0)
        return;
    // Recorded before the request, so that a failing make is not repeated for the same rectangle.
    thumbnails_for_ = picture;
    const PictureSize size = thumbnail_size(picture);
    std::string error;
    const int64_t start = monotonic_ns();
    // The callback captures this, so the player and its events_ must outlive any call the cache
    // makes to it.
    const bool made = thumbnails_.make(timeline_thumbnail_frames(osd_layout(picture)), size.w, size.h,
                                       settings_.data_dir, session_->data_files(),
                                       [this] { events_->wake(); }, error);
    // Keeps the longest single start, not the sum: starts of 3 ms and then 2 ms leave 3 ms.
    thumbnails_start_ns_ = std::max(thumbnails_start_ns_, monotonic_ns() - start);
    if (!made) {
        thumbnails_failed_ = true;
        std::fprintf(stderr, "vgademo: no thumbnails on the timeline: %s\n", error.c_str());
    }
}

void Player::print_thumbnail_stats() const
{
    // Times are kept in nanoseconds; 1e-6 turns 2500000 ns into 2.5 ms.
    std::fprintf(stderr,
                 "vgademo: stats: thumbnails %zu of %zu, the first after %.1f ms, all after %.1f ms "
                 "(their start held the main loop %.2f ms)\n",
                 thumbnails_.made(), thumbnails_.wanted(), thumbnails_.first_ns() * 1e-6,
                 thumbnails_.all_ns() * 1e-6, thumbnails_start_ns_ * 1e-6);
}

// The key holds the found thumbnail's own frame, not the frame under the pointer, so pointer
// positions that find the same thumbnail give the same key. It is empty until one is found, so a
// thumbnail that arrives under a resting pointer changes it.
std::string Player::thumbnail_key(const PictureRect& picture) const
{
    if (!hover_x_)
        return {};
    const uint64_t frame = timeline_click_frame(osd_layout(picture), *hover_x_);
    const std::shared_ptr<const Thumbnail> thumbnail = thumbnails_.find(frame);
    return thumbnail ? " thumbnail " + std::to_string(thumbnail->frame) : std::string();
}

void Player::paint_hover_thumbnail(OverlayCanvas& canvas, const OsdLayout& layout,
                                   const PictureRect& picture, std::vector<PictureRect>& boxes)
{
    if (!hover_x_)
        return;
    const std::shared_ptr<const Thumbnail> thumbnail =
        thumbnails_.find(timeline_click_frame(layout, *hover_x_));
    const ThumbnailPlace place = thumbnail_place(layout, picture, *hover_x_);
    // A thumbnail of another width than the place laid out for this picture, such as one made
    // before a resize, is not drawn.
    if (!thumbnail || place.box.w == 0 || thumbnail->width != place.picture.w)
        return;
    paint_thumbnail(canvas, place, *thumbnail);
    boxes.push_back(place.box);
}

// Returns the text to show in every case; error is set only when no clip started and is not
// cleared otherwise, so callers pass it in empty.
std::string Player::clip_to_file(const std::string& path, std::string& error)
{
    if (!have_frame_) {
        error = "no frame yet";
        return error;
    }
    const ClipRange range = clip_range(view_state());
    std::error_code ec;
    // The error_code overload reports a failure in ec instead of throwing.
    const std::filesystem::path full =
        std::filesystem::absolute(path.empty() ? clip_default_name(range, settings_.clip_format) : path, ec);
    const std::string name = ec ? path : full.string();
    bool started = false;
    const std::string message =
        clip_.start(name, range, settings_.data_dir, session_->data_files(), [this] { events_->wake(); },
                    started, settings_.processors);
    std::fprintf(stderr, "vgademo: %s\n", message.c_str());
    if (!started)
        error = message;  // (the IPC's answer; a key's shows on the picture)
    return message;
}

// Reports the end of a clip; its start was reported through clip_to_file's return value.
void Player::serve_clip()
{
    if (const std::optional<std::string> result = clip_.take_result()) {
        std::fprintf(stderr, "vgademo: %s (%.2f s)\n", result->c_str(), clip_.last_seconds());
        show_message(*result);
    }
}

}  // namespace window_player
