// Keys and the mouse into the command table's commands, and the commands
// only the window does (fullscreen, overlays, the picture's mode).
#include "displays/window/player.h"
#include "displays/window/window_corner.h"

#include <algorithm>

#include "demo/timeline.h"
#include "displays/window/key_names.h"

namespace window_player {

// The right and bottom edges are outside: with x 10 and w 5, the columns 10 to 14 are in and 15 is
// not. A rectangle of no width or height contains nothing.
bool contains(const PictureRect& r, int x, int y)
{
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

void Player::handle(const SDL_Event& event)
{
    if (x11_.filter(event))
        return;  // a key already held when the window got the keyboard
    switch (event.type) {
    case SDL_QUIT:
        quit(0);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            quit(0);
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            query_host_refresh();
            redraw_ = true;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            hover_x_.reset();  // the pointer left: no tooltip
            hover_button_ = -1;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_ENTER:
            break;
        default:
            redraw_ = true;  // exposed, resized, restored, ...
            break;
        }
        break;
    case SDL_KEYDOWN:
        if (!quitting_)
            handle_key(event.key.keysym, event.key.repeat != 0);
        break;
    case SDL_TEXTINPUT:
        // The character a key press announced, as the layout types it.
        if (text_pending_ && !quitting_ && !end_screen_)
            runner_->press(window_text_name(event.text.text), text_repeat_);
        text_pending_ = false;
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        last_motion_ns_ = monotonic_ns();
        if (!cursor_shown_) {
            SDL_ShowCursor(SDL_ENABLE);
            cursor_shown_ = true;
        }
        if (!quitting_ && !end_screen_)
            handle_mouse(event);
        break;
    default:
        break;
    }
}

void Player::handle_key(const SDL_Keysym& key, bool repeat)
{
    if (end_screen_) {
        // The run is over; a key (other than a modifier) ends the program.
        if (!repeat && SDL_GetKeyFromScancode(key.scancode) != SDLK_UNKNOWN &&
            (key.sym < SDLK_LCTRL || key.sym > SDLK_RGUI))
            quit(0);
        return;
    }
    text_pending_ = window_key_types_text(key);
    text_repeat_ = repeat;
    if (!text_pending_)
        runner_->press(window_key_name(key), repeat);
}

std::string Player::view_action(ViewAction action, std::string& /*error*/)
{
    switch (action) {
    case ViewAction::leave_fullscreen_or_quit:
        if (is_fullscreen()) {
            toggle_fullscreen();
            return "window";
        }
        quit(0);
        return {};
    case ViewAction::quit:
        quit(0);
        return {};
    case ViewAction::show_progress:
        progress_until_ns_ = monotonic_ns() + PROGRESS_NS;
        return {};
    case ViewAction::statistics:
        return statistics_text();
    case ViewAction::help:
        help_visible_ = !help_visible_;
        redraw_ = true;
        return {};
    case ViewAction::study:
        study_mode_ = study_next(study_mode_);
        redraw_ = true;
        return study_mode_text(study_mode_);
    }
    return {};
}

std::optional<bool> Player::view_flag(ViewFlag flag) const
{
    switch (flag) {
    case ViewFlag::fullscreen: return is_fullscreen();
    case ViewFlag::osd: return osd_visible_;
    case ViewFlag::crt: return crt_on_;
    case ViewFlag::square_pixels: return mode_.square_pixels;
    case ViewFlag::integer_scale: return mode_.integer_scale;
    }
    return std::nullopt;
}

std::string Player::set_view_flag(ViewFlag flag, bool on)
{
    auto on_off = [](bool on) { return std::string(on ? "on" : "off"); };
    switch (flag) {
    case ViewFlag::fullscreen:
        if (on != is_fullscreen())
            toggle_fullscreen();
        return is_fullscreen() ? "fullscreen" : "window";
    case ViewFlag::osd:
        osd_visible_ = on;
        return "on-screen display: " + on_off(osd_visible_);
    case ViewFlag::crt:
        crt_on_ = on;
        redraw_ = true;
        return "CRT look: " + on_off(crt_on_) +
               (crt_on_ && !CrtMask::applies(current_layout().dest) ? " (from 3x up)" : "");
    case ViewFlag::square_pixels:
        mode_.square_pixels = on;
        relayout();
        return mode_.square_pixels ? "square pixels (16:10)" : "4:3 picture";
    case ViewFlag::integer_scale:
        mode_.integer_scale = on;
        relayout();
        return "whole-factor scale: " + on_off(mode_.integer_scale);
    }
    return {};
}

std::string Player::screenshot(const std::string& path, bool as_shown, std::string& error)
{
    return as_shown ? save_view(path, error) : save_frame(path, error);
}

// There is one message at a time: a new one replaces the old and starts the time again.
void Player::show_message(const std::string& text)
{
    message_ = text;
    message_until_ns_ = monotonic_ns() + MESSAGE_NS;
}

bool Player::is_fullscreen() const
{
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes this bit, so the test holds for the mode that
    // toggle_fullscreen() sets.
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

// Mouse events count in window units, the layout in output pixels, and on a high-density screen
// these differ. With a window 800 wide and an output of 1600, x 400 becomes 800.
void Player::to_output(int& x, int& y) const
{
    int window_w = 0, window_h = 0, out_w = 0, out_h = 0;
    SDL_GetWindowSize(window_, &window_w, &window_h);
    if (surface_path_) {
        out_w = surface_w_;
        out_h = surface_h_;
    } else if (renderer_ != nullptr) {
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    }
    // Without a surface or renderer the output size stays 0, and the point is left as it was.
    if (window_w > 0 && window_h > 0 && out_w > 0 && out_h > 0) {
        x = x * out_w / window_w;
        y = y * out_h / window_h;
    }
}

PictureLayout Player::current_layout() const
{
    if (surface_path_)
        return picture_layout(surface_w_, surface_h_, mode_);
    int out_w = 0, out_h = 0;
    if (renderer_ != nullptr)
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    // The texture limit matters only to the renderer; the surface path above lays out without it.
    return picture_layout(out_w, out_h, mode_, max_texture_);
}

void Player::handle_mouse(const SDL_Event& event)
{
    if (window_ == nullptr)
        return;
    if (event.type == SDL_MOUSEWHEEL) {
        runner_->press(window_wheel_name(event.wheel));
        return;
    }
    if (event.type == SDL_MOUSEBUTTONUP) {
        if (event.button.button == SDL_BUTTON_LEFT)
            dragging_ = false;
        return;
    }
    int x = event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
    int y = event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
    to_output(x, y);
    const OsdLayout osd = osd_layout(current_layout().dest);
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (event.button.button == SDL_BUTTON_RIGHT) {
            runner_->press("right click");
        } else if (event.button.button != SDL_BUTTON_LEFT) {
            return;
        } else if (const int button = osd_shown() ? osd_button_at(osd, x, y) : -1; button >= 0) {
            runner_->execute_line(OSD_BUTTONS[static_cast<size_t>(button)].command);
        } else if (osd_shown() && have_frame_ && contains(osd.hit, x, y)) {
            // A click on a scene's mark goes to the scene's start.
            dragging_ = true;
            drag_frame_ = timeline_click_frame(osd, x);
            runner_->seek_to(drag_frame_);
        } else if (event.button.clicks == 2) {
            runner_->press("double click");
        }
        return;
    }
    // Moving the mouse shows the progress, as in a video player (not the
    // pointer's first report, which comes when the window appears under it).
    const bool moved = have_pointer_ && (x != pointer_x_ || y != pointer_y_);
    if (moved)
        progress_until_ns_ = monotonic_ns() + PROGRESS_NS;
    have_pointer_ = true;
    pointer_x_ = x;
    pointer_y_ = y;
    // Moved over the timeline (or dragging along it): the tooltip follows,
    // and the bar stays up while the pointer rests there.
    // Over a button: its tooltip, and the bar stays up.
    hover_button_ = osd_shown() || hover_button_ >= 0 ? osd_button_at(osd, x, y) : -1;
    if ((contains(osd.hit, x, y) && (moved || hover_x_)) || dragging_)
        hover_x_ = std::clamp(x, osd.bar.x, osd.bar.x + osd.bar.w - 1);
    else
        hover_x_.reset();
    if (dragging_ && (event.motion.state & SDL_BUTTON_LMASK) != 0) {
        const uint64_t frame = timeline_frame_at(osd.bar, x);
        if (frame != drag_frame_) {
            drag_frame_ = frame;
            session_->seek(frame);
            show_message(timeline_frame_name(frame));
        }
    }
}

void Player::toggle_fullscreen()
{
    if (window_ == nullptr)
        return;
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!full) {
        const SDL_Point corner = window_frame_corner(window_);
        windowed_.x = corner.x;
        windowed_.y = corner.y;
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    }
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    place_fullscreen(!full);
    redraw_ = true;
}

void Player::place_fullscreen(bool fullscreen)
{
    SDL_Rect screen{0, 0, 0, 0};
    // The display index is negative on an error, and the first display is then taken. If its
    // bounds cannot be had either, the window stays where SDL put it.
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &screen) != 0)
        return;
    x11_.place_without_window_manager(fullscreen, screen, windowed_);
}

// To be called after each change of mode_. It only marks what is out of date; the drawing is left
// to the main loop.
void Player::relayout()
{
    layout_dirty_ = true;  // the surface path lays out and clears the bars again
    crt_size_ = {};
    redraw_ = true;
}

}  // namespace window_player
