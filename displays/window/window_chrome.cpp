// What the window shows around the picture and about it: the title, the
// cursor, the terminal's status line, the statistics, and the screenshots.
#include "displays/window/player.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "displays/headless/png_writer.h"
#include "displays/window/view_png.h"
#include "platform/realtime_clock.h"
#include "run/utf8_path.h"

namespace window_player {

// Only hides the cursor, once it has been still for CURSOR_HIDE_NS; cursor_shown_ keeps SDL from
// being called again on later passes.
void Player::update_cursor()
{
    if (cursor_shown_ && monotonic_ns() - last_motion_ns_ >= CURSOR_HIDE_NS) {
        SDL_ShowCursor(SDL_DISABLE);
        cursor_shown_ = false;
    }
}

void Player::update_title()
{
    const SessionState state = view_state();
    const std::string title =
        end_screen_ ? std::string(WINDOW_TITLE) + " \u2014 the end" : window_title(state);
    // title_ holds the title last set, not the last one computed: a title held back by the
    // interval below still differs at the next call and is set then.
    if (title == title_)
        return;
    // While playing the frame number changes at every frame: the title
    // follows a few times a second; a change of state shows at once.
    const int64_t now = monotonic_ns();
    // What must show at once, without the frame number. While this key stays the same and the demo
    // plays, the title waits for TITLE_INTERVAL_NS; when paused it does not wait, so a change of
    // title shows immediately.
    const std::string state_key = std::to_string(state.paused) + std::to_string(state.speed) +
                                  std::to_string(state.loop) + std::to_string(end_screen_);
    if (state_key == title_state_ && !state.paused && now - title_ns_ < TITLE_INTERVAL_NS)
        return;
    title_state_ = state_key;
    title_ = title;
    title_ns_ = now;
    std::string ascii = title;
    // Each em dash, several bytes in UTF-8, becomes one hyphen; the replacement holds no em dash,
    // so the search runs out.
    for (size_t at; (at = ascii.find("\u2014")) != std::string::npos;)
        ascii.replace(at, std::string("\u2014").size(), "-");
    // SDL sets the title only when x11_ reports that it did not.
    if (!x11_.set_title(title, ascii))
        SDL_SetWindowTitle(window_, title.c_str());
}

namespace {

// Where a screenshot goes: the directory the program was started in, named
// in full in the message that says so.
std::string in_start_dir(const char* name)
{
    std::error_code ec;
    // With an error code, absolute() reports failure instead of throwing; the bare name then still
    // leads to the current directory.
    const std::filesystem::path full = std::filesystem::absolute(host_path(name), ec);
    return ec ? std::string(name) : host_path_string(full);
}

}  // namespace

// Returns the message to show on success; on failure returns an empty string and sets error to a
// short text, while the terminal gets the detailed reason. An empty to means a name made from the
// frame number.
std::string Player::save_frame(const std::string& to, std::string& error)
{
    if (!have_frame_) {
        std::fprintf(stderr, "vgademo: no frame on the screen yet to save\n");
        error = "no frame yet";
        return {};
    }
    char name[64];
    // Padded to five digits so that names sort by frame: frame 42 gives demo-frame-00042.png.
    // Longer numbers are written in full.
    std::snprintf(name, sizeof name, "demo-frame-%05llu.png",
                  static_cast<unsigned long long>(shown_.number));
    const std::string path = to.empty() ? in_start_dir(name) : to;
    // The captured frame itself: nothing the window draws over it.
    if (const std::string failed = png_write_frame(path, shown_.view()); !failed.empty()) {
        std::fprintf(stderr, "vgademo: cannot save the frame: %s\n", failed.c_str());
        error = "cannot save the frame";
        return {};
    }
    std::fprintf(stderr, "vgademo: saved frame %llu to %s\n",
                 static_cast<unsigned long long>(shown_.number), path.c_str());
    // The window's message has just the file name when the name was made here; the full path is in
    // the terminal's line above.
    return "saved " + (to.empty() ? std::string(name) : to);
}

// The picture as the window shows it: scaled to the window's layout, with
// the CRT look when it is on, without the overlays.
std::string Player::save_view(const std::string& to, std::string& error)
{
    const PictureLayout layout = current_layout();
    const PictureRect d = layout.dest;
    if (!have_frame_ || d.w <= 0 || d.h <= 0) {
        error = have_frame_ ? "no picture to save" : "no frame yet";
        return {};
    }
    // Brings pixels_ up to date with shown_ if no draw has converted this frame yet; without it
    // the scaler could read an older frame under the new frame's number.
    convert_frame();
    std::vector<uint32_t> view(static_cast<size_t>(d.w) * d.h);
    // A scaler of its own, because scaler_ relies on what it last drew in the window's surface and
    // this picture goes to a separate buffer.
    SharpScaler scaler;
    scaler.configure(layout);
    // The pitch is the width itself: png_write_rgb() expects rows with no gap between them.
    scaler.scale(pixels_, view.data(), d.w);
    if (crt_on_ && CrtMask::applies(d)) {
        CrtMask mask;
        mask.configure(d.w, d.h);
        mask.apply(view.data(), d.w);
    }
    char name[64];
    std::snprintf(name, sizeof name, "demo-view-%05llu.png",
                  static_cast<unsigned long long>(shown_.number));
    const std::string path = to.empty() ? in_start_dir(name) : to;
    if (const std::string failed = png_write_rgb(path, d.w, d.h, view); !failed.empty()) {
        std::fprintf(stderr, "vgademo: cannot save the view: %s\n", failed.c_str());
        error = "cannot save the view";
        return {};
    }
    std::fprintf(stderr, "vgademo: saved the view of frame %llu (%dx%d) to %s\n",
                 static_cast<unsigned long long>(shown_.number), d.w, d.h, path.c_str());
    return "saved " + (to.empty() ? std::string(name) : to);
}

// The terminal's status line, as a video player keeps one: redrawn in place.
void Player::update_status_line()
{
    if (!settings_.status_line || !have_frame_ || end_screen_)
        return;
    const int64_t now = monotonic_ns();
    const std::string line = status_line_text(view_state());
    // While playing, a changed line waits for STATUS_INTERVAL_NS; when paused it is written at
    // once, so the line matches the frame that stays on the screen.
    if (line == status_ || (now - status_ns_ < STATUS_INTERVAL_NS && !view_state().paused))
        return;
    status_ = line;
    status_ns_ = now;
    // Back to the first column and erase to the line's end, so that a shorter text leaves nothing
    // of a longer one; no newline, so the next update lands on the same line.
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
}

std::string Player::statistics_text() const
{
    const RealtimeClockStats s = session_->clock_stats();
    const uint64_t published = mailbox_.published();
    char text[160];
    // Dropped is what was published but not presented, limited so that the unsigned difference
    // cannot wrap: 100 published and 97 presented give 3, and a presented count above the
    // published one gives 0.
    std::snprintf(text, sizeof text, "%s, %dx%d, lateness %.2f ms, presented %llu, dropped %llu",
                  renderer_name_.c_str(), window_size_.w, window_size_.h,
                  s.mean_lateness_ns() * 1e-6, static_cast<unsigned long long>(presented_),
                  static_cast<unsigned long long>(published - std::min(published, presented_)));
    return text;
}

// Prints the totals since start_ns_ and start_cpu_ to the terminal. Some lines are put together
// from several calls, so the newline comes only with the last piece.
void Player::print_stats() const
{
    const RealtimeClockStats s = session_->clock_stats();
    const double wall = static_cast<double>(monotonic_ns() - start_ns_) * 1e-9;
    const double cpu = process_cpu_seconds() - start_cpu_;
    const uint64_t published = mailbox_.published();
    std::fprintf(stderr,
                 "vgademo: stats: %llu emulated frames (%llu in real time, played in %.3f s), wall "
                 "time %.3f s",
                 static_cast<unsigned long long>(s.frames),
                 static_cast<unsigned long long>(s.realtime_frames),
                 static_cast<double>(s.played_ns()) * 1e-9, wall);
    // Finishes the line begun above; the time on hold is named only when the VGA clock, not the
    // host's refresh, sets the pace.
    if (s.held_ns > 0 && !settings_.host_rate)
        std::fprintf(stderr, " (%.3f s of it paused)", static_cast<double>(s.held_ns) * 1e-9);
    std::fprintf(stderr, "\n");
    if (settings_.host_rate)
        std::fprintf(stderr,
                     "vgademo: stats: host-rate mode: each of %llu refreshes at %d Hz%s advanced "
                     "one retrace at speed %s\n",
                     static_cast<unsigned long long>(ticks_), host_hz_,
                     host_hz_assumed_ ? " (rate unknown, assumed)" : "",
                     speed_text(session_->state().speed).c_str());
    else
        std::fprintf(stderr,
                     "vgademo: stats: VGA clock mode: mean refresh interval %.4f ms (VGA %.4f "
                     "ms), worst retrace lateness %.3f ms (mean %.3f ms), %llu refreshes missed "
                     "by late frames\n",
                     s.mean_interval_ns() * 1e-6, VGA_REFRESH_PERIOD_NS * 1e-6,
                     static_cast<double>(s.worst_lateness_ns) * 1e-6, s.mean_lateness_ns() * 1e-6,
                     static_cast<unsigned long long>(s.missed_refreshes));
    // present() counts repeats only with real vsync, so without it the repeated figure gets
    // nothing from there.
    std::fprintf(stderr, "vgademo: stats: frames presented %llu, repeated %llu, dropped %llu (",
                 static_cast<unsigned long long>(presented_),
                 static_cast<unsigned long long>(repeated_),
                 static_cast<unsigned long long>(published - std::min(published, presented_)));
    // The order matters: what is really in effect is tested before what was asked for, so
    // settings_.vsync is reached only when vsync was wanted but neither it nor the timer is in
    // use.
    if (vsync_real_)
        std::fprintf(stderr, "vsync on, host refresh %d Hz%s", host_hz_,
                     host_hz_assumed_ ? " assumed" : "");
    else if (paced_presents_)
        std::fprintf(stderr,
                     "no vsync: software rendering shows the newest frame at each refresh of %d "
                     "Hz%s, on a timer",
                     host_hz_, host_hz_assumed_ ? " (rate unknown, assumed)" : "");
    else if (settings_.vsync)
        std::fprintf(stderr, "no vsync: software rendering shows each frame as it comes");
    else
        std::fprintf(stderr, "vsync off");
    std::fprintf(stderr, ", window %dx%d, %s renderer%s)\n", window_size_.w, window_size_.h,
                 renderer_name_.c_str(), cpu_scaling_ ? ", picture scaled on the CPU" : "");
    // 1.5 s of CPU time in 30 s of wall time prints 5.0 %; a wall time of zero prints 0 instead of
    // dividing by it.
    std::fprintf(stderr, "vgademo: stats: process CPU time %.3f s, %.1f %% of the wall time\n", cpu,
                 wall > 0 ? 100.0 * cpu / wall : 0.0);
    print_thumbnail_stats();
}

}  // namespace window_player
