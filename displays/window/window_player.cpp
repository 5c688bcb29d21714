// The window player's main loop and what it does for the run: mode changes,
// pacing, the text screen at the end. (See player.h for the other parts.)
#include "displays/window/window_player.h"

#include <algorithm>
#include <cstring>

#include "demo/demo.h"
#include "displays/window/player.h"
#include "displays/window/text_screen.h"
#include "run/atomic_file.h"
#include "run/command_inbox.h"

namespace window_player {

void Player::frame_handed(const VgaFrame& frame)
{
    if (settings_.pacing_file.empty())
        return;
    // The clock's record is this frame's when the clock captured it just now
    // (the displays hear of it inside its retrace); not for a kept frame that
    // a seek shows at once.
    const RealtimeClockStats stats = session_->clock_stats();
    RealtimeFrameSlot slot = stats.last;
    if (stats.realtime_frames == pacing_counted_ || slot.frame != frame.number)
        slot.slot = -1;
    pacing_counted_ = stats.realtime_frames;
    pacing_log_.handed(mailbox_.published() + 1, frame.number, slot);
}

void Player::write_pacing() const
{
    if (settings_.pacing_file.empty())
        return;
    // Written whole or not at all (and by its UTF-8 name on every system).
    AtomicFile out;
    std::string error = out.open(settings_.pacing_file);
    if (error.empty()) {
        out.write(pacing_log_.text(session_->clock_stats().missed_refreshes));
        error = out.commit();
    }
    if (!error.empty())
        std::fprintf(stderr, "vgademo: the pacing record: %s\n", error.c_str());
}

void Player::frame_published()
{
    // While the main loop paces the presents itself it takes the newest
    // frame at its next refresh: no wake-up through the window system.
    if (pacing_.load())
        return;
    if (!wake_pending_.exchange(true))
        events_->wake();
}

void Player::request_mode(uint8_t mode)
{
    std::unique_lock lock(request_mutex_);
    pending_mode_ = mode;
    events_->wake();
    request_done_.wait(lock, [&] { return !pending_mode_; });
}

int Player::run(Session& session)
{
    session_ = &session;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl-C is ours
#if !defined(_WIN32)
    // Without a Wayland session to find, probing for one only prints an
    // error of the Wayland library; go to X11 straight away.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && SDL_getenv("WAYLAND_DISPLAY") == nullptr &&
        SDL_getenv("XDG_RUNTIME_DIR") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        no_display(SDL_GetError());
        return 1;
    }
    // SDL falls back to drivers that show nothing; only take one when asked.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        (requested == nullptr || std::strcmp(requested, driver) != 0)) {
        SDL_Quit();
        no_display("neither X11 nor Wayland is available");
        return 1;
    }
#if defined(DEMO_WINDOW_X11_WAIT)
    events_ = event_wait_x11(x11_);
#else
    events_ = event_wait_sdl();
#endif

    runner_.emplace(session, *this, RunnerInfo{settings_.data_dir});
    // Other programs' commands (the JSON IPC) are run here, between events.
    if (settings_.commands != nullptr)
        settings_.commands->set_waker([this] { events_->wake(); });
    // --host-rate: the clock goes one retrace (times the speed) at each
    // refresh of the monitor, at once.
    session.set_host_paced(settings_.host_rate);
    if (settings_.speed != 1.0)
        session.set_speed(settings_.speed);
    std::string error;
    if (!session.start(error)) {
        std::fprintf(stderr, "vgademo: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    // Until the session has ended: once a quit is asked for, the demo thread
    // may still wait for a window to be opened or closed. Then the text
    // screen at the end, if it is up.
    while (!session.finished() || holding_end_screen()) {
        events_->wait(wait_ms(), [this](const SDL_Event& event) { handle(event); });
        if (!session.finished()) {
            session.check_signal();
        } else if (end_screen_ && session.signal_number() != 0) {
            // A signal while the text screen is up ends it at once.
            signal_status_ = 128 + session.signal_number();
            end_screen_ = false;
        }
        serve_mode_request();
        serve_clip();
        if (settings_.commands != nullptr)
            settings_.commands->serve(*runner_);
        if (x11_.window_gone())
            quit(0);  // closed by another client: as a close
        if (window_ != nullptr && !quitting_) {
            tick_host_rate();
            wake_pending_ = false;
            update_pacing();
            present();
            update_status_line();
            update_title();
            update_cursor();
        }
    }
    if (settings_.commands != nullptr)
        settings_.commands->set_waker(nullptr);
    const int status = signal_status_.value_or(session.wait());
    if (!status_.empty())
        std::fputc('\n', stderr);  // the status line stays, the shell's prompt goes below
    serve_mode_request();
    close_window();
    // A quit lets the clip asked for be written whole; a signal (then or
    // meanwhile) cancels it, leaving nothing of it, and so does a clip that
    // writes no frame for CLIP_STALL_NS: a quit never waits for ever.
    if (clip_.running() && status < 128)
        std::fprintf(stderr, "vgademo: finishing the clip (Ctrl-C cancels it)...\n");
    while (clip_.running()) {
        if (clip_.stalled_ns() > CLIP_STALL_NS)
            std::fprintf(stderr, "vgademo: the clip wrote no frame for %lld s: cancelled\n",
                         static_cast<long long>(CLIP_STALL_NS / 1000000000));
        if (status >= 128 || session.signal_number() != 0 || clip_.stalled_ns() > CLIP_STALL_NS)
            clip_.cancel();
        SDL_Delay(20);
    }
    clip_.wait();
    serve_clip();
    // The thumbnails' thread wakes the loop through SDL's event queue: it
    // ends before SDL_Quit, or its wake-up can wait for ever on the queue's
    // lock (a quit under load hung there).
    thumbnails_.stop();
    if (settings_.stats)
        print_stats();
    write_pacing();
#if !defined(__SANITIZE_ADDRESS__)
    // (Sanitizer builds leave SDL up to the process's end: SDL_Quit unloads
    // the OpenGL driver, whose own unfreed blocks the leak checker then
    // cannot tell from ours, as their library is gone.)
    if (!x11_.destroyed_elsewhere())
        SDL_Quit();
#endif
    return status;
}

bool Player::holding_end_screen() const
{
    return end_screen_ && window_ != nullptr && !quitting_ && monotonic_ns() < end_screen_until_ns_;
}

int Player::wait_ms() const
{
    int64_t wait = EVENT_WAIT_MS * int64_t{1000000};
    const int64_t now = monotonic_ns();
    if (settings_.host_rate && next_tick_ns_ != 0)
        wait = std::min(wait, std::max<int64_t>(next_tick_ns_ - now, 0));
    for (const int64_t until : {message_until_ns_, progress_until_ns_})
        if (until > now)
            wait = std::min(wait, until - now);
    if (end_screen_)
        wait = std::min(wait, std::max<int64_t>(end_screen_until_ns_ - now, 0));
    if (pacing_.load())
        wait = std::min(wait, std::max<int64_t>(next_refresh_ns_ - now, 0));
    return static_cast<int>((wait + 999999) / 1000000);
}

void Player::update_pacing()
{
    // (A hold or a step must show at once, so a paused run is not paced;
    // this is set before the present that follows, so a frame published
    // before it is taken there, and one published after it wakes the loop.)
    const bool pace = settings_.vsync && surface_path_ && !settings_.host_rate && !end_screen_ &&
                      !session_->state().paused;
    const int64_t now = monotonic_ns();
    const int64_t period = 1000000000 / std::max(host_hz_, 1);
    if (!pace) {
        pacing_ = false;
        return;
    }
    paced_presents_ = true;
    if (!pacing_.load() || now - next_refresh_ns_ > 2 * period)
        next_refresh_ns_ = now;  // (re)start the grid of refreshes
    while (next_refresh_ns_ <= now)
        next_refresh_ns_ += period;
    pacing_ = true;
}

SessionState Player::view_state() const
{
    SessionState state = session_->state();
    // Paused once the clock holds the frame on the screen (not one still
    // on its way there).
    state.paused = state.paused && state.held && have_frame_ && state.frame == shown_.number &&
                   !state.seeking;
    if (have_frame_)
        state.frame = shown_.number;  // what is on the screen
    return state;
}

void Player::tick_host_rate()
{
    if (!settings_.host_rate || end_screen_)
        return;
    const int64_t period = 1000000000 / std::max(host_hz_, 1);
    const int64_t now = monotonic_ns();
    if (session_->state().paused) {
        next_tick_ns_ = 0;
        return;
    }
    if (next_tick_ns_ == 0 || now - next_tick_ns_ > 4 * period)
        next_tick_ns_ = now;  // (re)start the grid of refreshes
    if (now < next_tick_ns_)
        return;
    next_tick_ns_ += period;
    // A retrace still on its way (a seek being played): this refresh shows
    // the frame on the screen again rather than piling up ticks.
    if (ticks_ > 0 && !frame_since_tick_)
        return;
    frame_since_tick_ = false;
    ++ticks_;
    session_->host_tick();
}

void Player::serve_mode_request()
{
    std::lock_guard lock(request_mutex_);
    if (!pending_mode_)
        return;
    // A run of the last frame alone (--start-at 7105) ends before the loop
    // ever presented it: it is shown, then the end screen as after any run.
    if (*pending_mode_ != 0x13 && window_ != nullptr && !have_frame_ && !quitting_ && mailbox_.published() > 0)
        present();
    if (*pending_mode_ == 0x13) {
        end_screen_ = false;
        if (!open_window())
            quit(1);
    } else if (window_ != nullptr && have_frame_ && !quitting_ && !session_->state().loop &&
               !x11_.window_gone()) {
        // The end: the window shows the text screen the demo leaves, with
        // its credit line, until a key, a close or 5 s.
        end_screen_ = true;
        end_screen_until_ns_ = monotonic_ns() + END_SCREEN_NS;
        text_pixels_ = text_screen_pixels(DEMO_CREDIT_LINE);
        redraw_ = true;
    } else if (!session_->state().loop || quitting_) {
        close_window();
    }
    pending_mode_.reset();
    request_done_.notify_all();
}

void Player::quit(int status)
{
    if (quitting_)
        return;
    quitting_ = true;
    session_->stop(status);
}

}  // namespace window_player

// The session bus library that SDL uses keeps one buffer to the end: not
// ours to free, and no leak of the demo's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

using window_player::Player;

// The window as the run sees it: frames and mode changes come on the demo
// thread; drive() is the main thread's event loop.
class WindowDisplay final : public RunDisplay {
public:
    WindowDisplay(const WindowSettings& settings, WindowMemory* memory)
        : player_(std::make_unique<Player>(settings, memory))  // large: frame copies inside
    {
    }
    void vga_mode_set(uint8_t mode) override { player_->request_mode(mode); }
    void vga_frame(const VgaFrame& frame) override
    {
        player_->frame_handed(frame);
        player_->study_recorder().frame_captured(frame);
        player_->mailbox().publish(frame);
        player_->frame_published();
    }
    int drive(Session& session) override { return player_->run(session); }

private:
    std::unique_ptr<Player> player_;
};

}  // namespace

std::unique_ptr<RunDisplay> window_display_make(const WindowSettings& settings, WindowMemory* memory)
{
    return std::make_unique<WindowDisplay>(settings, memory);
}
