// Presenting a frame, and the render path without a GPU: the picture
// scaled on the CPU straight into the window's surface, the overlays blended
// over it, only what changed sent to the screen.
#include "displays/window/player.h"

#include <array>
#include <cmath>
#include <span>

#include "displays/frame_pixels.h"
#include "displays/window/text_screen.h"

namespace window_player {

// A captured frame as 0xFFRRGGBB rows straight into a 32-bit picture, pitch
// pixels apart: the 1:1 picture needs no other pass.
void frame_to_rows(const VgaFrame& frame, uint32_t* out, int pitch)
{
    std::array<uint32_t, 256> colours;
    for (size_t i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | static_cast<uint32_t>(dac_widen(frame.dac[i * 3]) << 16) |
                     static_cast<uint32_t>(dac_widen(frame.dac[i * 3 + 1]) << 8) |
                     dac_widen(frame.dac[i * 3 + 2]);
    for (int y = 0; y < 200; ++y) {
        const uint8_t* in = frame.vram.data() + static_cast<size_t>(y) * 320;
        uint32_t* row = out + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < 320; ++x)
            row[x] = colours[in[x]];
    }
}

// A w x h picture of 0xFFRRGGBB into dest by nearest neighbour (the text
// screen: at a whole scale every source pixel a block of the same size).
void scale_nearest(const uint32_t* source, int w, int h, uint32_t* out, int pitch, int dest_w,
                   int dest_h)
{
    for (int y = 0; y < dest_h; ++y) {
        const uint32_t* in = source + static_cast<size_t>(y * h / dest_h) * w;
        uint32_t* row = out + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < dest_w; ++x)
            row[x] = in[x * w / dest_w];
    }
}

void Player::present()
{
    const bool fresh = mailbox_.take(shown_);
    if (fresh) {
        have_frame_ = true;
        pixels_valid_ = false;
        frame_since_tick_ = true;
    }
    // Minimized or hidden: nothing is seen, nothing is scaled; the window
    // is drawn whole again when it comes back.
    if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
        if (fresh)
            pacing_log_.mark(shown_.sequence, PacingLog::Fate::hidden);
        redraw_ = true;
        return;
    }
    // What the overlay shows; a change repaints the picture under it.
    std::string key;
    if (have_frame_ && !end_screen_) {
        const PictureRect picture = current_layout().dest;
        keep_thumbnails(picture);
        if (osd_shown()) {
            const auto lines = osd_lines(view_state());
            key = lines[0] + "\n" + lines[1];
            if (hover_x_)
                key += "\ntip " + std::to_string(*hover_x_) + thumbnail_key(picture);
            if (hover_button_ >= 0)
                key += "\nbutton " + std::to_string(hover_button_);
        }
        key += study_key();
        if (help_visible_)
            key += "\nhelp";
        if (const std::string message = current_message(); !message.empty())
            key += "\nmessage " + message;
    }
    const bool overlay_changed = key != overlay_key_;
    if (!fresh && !redraw_ && !overlay_changed)
        return;  // paused and unchanged: nothing to draw
    overlay_key_ = key;
    const bool full = redraw_;
    redraw_ = false;
    if (surface_path_) {
        draw_surface(full);
    } else {
        draw_renderer(fresh);
        SDL_RenderPresent(renderer_);
    }
    if (!fresh)
        return;
    // Whole frames only: a frame is presented at a host refresh, the host
    // refreshes between two presents showed the previous one again, and the
    // frames that came and went between two presents were dropped.
    const int64_t now = monotonic_ns();
    ++presented_;
    pacing_log_.mark(shown_.sequence, PacingLog::Fate::presented);
    if (vsync_real_ && last_present_ns_ != 0) {
        const int64_t gap = now - last_present_ns_;
        if (gap < 250000000) {  // longer gaps are holds, not repeats
            const long refreshes = std::lround(static_cast<double>(gap) * host_hz_ / 1e9);
            if (refreshes > 1)
                repeated_ += static_cast<uint64_t>(refreshes - 1);
        }
    }
    last_present_ns_ = now;
}

void Player::convert_frame()
{
    if (pixels_valid_ || !have_frame_)
        return;
    frame_to_argb8888(shown_.view(), std::span<uint32_t, VGA_VRAM_BYTES>(pixels_.data(), VGA_VRAM_BYTES));
    pixels_valid_ = true;
}

std::string Player::current_message() const
{
    if (!runner_->typed().empty())
        return "go to frame: " + runner_->typed() + "_";
    if (monotonic_ns() < message_until_ns_)
        return message_;
    return clip_.progress_text();
}

// The on-screen display, the help and the latest message over the picture;
// boxes gets where each went.
void Player::paint_overlays(OverlayCanvas& canvas, const PictureRect& picture,
                            std::vector<PictureRect>& boxes)
{
    paint_study_view(canvas, picture, boxes);
    if (osd_shown()) {
        const OsdLayout layout = osd_layout(picture);
        paint_osd(canvas, layout, view_state());
        boxes.push_back(layout.box);
        if (hover_button_ >= 0)
            boxes.push_back(paint_button_tooltip(canvas, layout, picture, hover_button_));
        if (hover_x_) {
            boxes.push_back(paint_tooltip(canvas, layout, picture, *hover_x_));
            paint_hover_thumbnail(canvas, layout, picture, boxes);
        }
    }
    if (help_visible_) {
        paint_help(canvas, picture);
        boxes.push_back(help_box(picture));
    }
    if (const std::string message = current_message(); !message.empty())
        boxes.push_back(paint_message(canvas, picture, message));
}

void Player::draw_surface(bool full)
{
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr || !surface_takes_xrgb(s))
        return;
    const bool layout_changed =
        s != surface_ || s->w != surface_w_ || s->h != surface_h_ || layout_dirty_;
    layout_dirty_ = false;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
        return;
    if (layout_changed) {
        surface_ = s;
        surface_w_ = s->w;
        surface_h_ = s->h;
        window_size_ = {s->w, s->h};  // (for --stats: what was drawn, fullscreen too)
        surface_layout_ = picture_layout(s->w, s->h, mode_);
        scaler_.configure(surface_layout_);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));  // the bars, once
    }
    if (full)
        scaler_.invalidate();
    const PictureRect d = surface_layout_.dest;
    const int pitch = s->pitch / 4;
    uint32_t* base = static_cast<uint32_t*>(s->pixels);
    uint32_t* dest = base + static_cast<size_t>(d.y) * pitch + d.x;
    // What changed on the screen, in window coordinates (kept from frame
    // to frame, so that drawing allocates nothing).
    std::vector<SDL_Rect>& changed = update_rects_;
    changed.clear();
    auto add_changed = [&](const PictureRect& r) { changed.push_back({r.x + d.x, r.y + d.y, r.w, r.h}); };
    const PictureRect whole{0, 0, d.w, d.h};
    const bool picture = have_frame_ && !end_screen_;
    if (end_screen_) {
        // The text screen at a whole scale in the whole window, not in the
        // picture's place.
        const SDL_Rect all{0, 0, s->w, s->h};
        SDL_FillRect(s, &all, SDL_MapRGB(s->format, 0, 0, 0));
        const PictureRect t = text_screen_rect(s->w, s->h);
        scale_nearest(text_pixels_.data(), TEXT_SCREEN_W, TEXT_SCREEN_H,
                      base + static_cast<size_t>(t.y) * pitch + t.x, pitch, t.w, t.h);
        changed.push_back(all);
        layout_dirty_ = true;  // the picture's bars are drawn again after it
    } else if (!have_frame_) {
        const SDL_Rect r{d.x, d.y, d.w, d.h};
        SDL_FillRect(s, &r, SDL_MapRGB(s->format, 0, 0, 0));
        add_changed(whole);
    } else if (d.w == 320 && d.h == 200) {
        frame_to_rows(shown_.view(), dest, pitch);
        add_changed(whole);
    } else {
        // The overlay painted last time covers part of the picture: that
        // part is scaled again under the overlay painted now. The CRT look
        // goes on in the same pass (3x and up: always scaled).
        convert_frame();
        const bool crt = crt_on_ && CrtMask::applies(d);
        if (crt && crt_size_ != d) {
            crt_.configure(d.w, d.h);
            crt_size_ = d;
        }
        scaler_.set_mask(crt ? &crt_ : nullptr);
        for (const PictureRect& r : scaler_.scale(pixels_, dest, pitch, painted_over_))
            add_changed(r);
    }
    if (!picture || (d.w == 320 && d.h == 200))
        scaler_.invalidate();  // something else drew there
    painted_over_.clear();
    if (picture) {
        OverlayCanvas canvas{base, pitch, {0, 0, s->w, s->h}, true};
        paint_overlays(canvas, d, painted_over_);
        for (PictureRect& r : painted_over_) {
            r = {r.x - d.x, r.y - d.y, r.w, r.h};  // in picture coordinates
            add_changed(r);
        }
    }
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    // Only what changed goes to the screen, unless the window needs all of it.
    if (full || layout_changed) {
        SDL_UpdateWindowSurface(window_);
    } else if (!changed.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size()));
    }
}

}  // namespace window_player
