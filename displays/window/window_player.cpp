#include "displays/window/window_player.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "displays/frame_pixels.h"
#include "displays/headless/png_writer.h"
#include "displays/window/crt_mask.h"
#include "displays/window/frame_mailbox.h"
#include "displays/window/overlay.h"
#include "displays/window/picture_layout.h"
#include "displays/window/sharp_scaler.h"
#include "displays/window/text_screen.h"
#include "displays/window/x11_window_guard.h"
#include "platform/realtime_clock.h"
#include "platform/vga_device.h"
#include "run/session.h"

namespace {

constexpr const char* WINDOW_TITLE = "vgademo";
constexpr int EVENT_WAIT_MS = 50;            // the longest the main loop sleeps
// Right and Left while playing seek this far: five seconds.
constexpr uint64_t SEEK_FRAMES = 350;
constexpr int64_t CURSOR_HIDE_NS = 2000000000;   // the cursor hides after 2 s without moving
constexpr int64_t END_SCREEN_NS = 5000000000;    // the text screen at the end stays 5 s
constexpr int64_t TITLE_INTERVAL_NS = 250000000; // the title follows the frames 4 times a second
constexpr double MIN_SPEED = 0.125, MAX_SPEED = 4.0;

int64_t monotonic_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double process_cpu_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// SDL says only "x11 not available" when the X server refuses the
// connection or is not there: the display it tried is named with it.
std::string with_x_display(const std::string& reason)
{
    if (reason.find("x11") == std::string::npos && reason.find("X11") == std::string::npos)
        return reason;
    const char* display = SDL_getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return reason + "; DISPLAY is not set";
    return "cannot connect to the X server of display '" + std::string(display) + "': " + reason;
}

void no_display(const std::string& reason)
{
    std::fprintf(stderr,
                 "vgademo: no display to open a window on (%s); use --headless to run without one "
                 "or --record FILE to export a video\n",
                 with_x_display(reason).c_str());
}

// A file descriptor closed with its owner.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool contains(const PictureRect& r, int x, int y)
{
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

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
// screen: crisp characters at any size).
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

// True for a window surface that takes 0xFFRRGGBB pixels as they are.
bool surface_takes_xrgb(const SDL_Surface* surface)
{
    const SDL_PixelFormat* f = surface->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u &&
           f->Bmask == 0x000000FFu;
}

class Player {
public:
    Player(const WindowSettings& settings, std::string shots_dir)
        : settings_(settings),
          mode_{settings.square_pixels, settings.integer_scale},
          shots_dir_(std::move(shots_dir)),
          osd_visible_(settings.osd),
          host_speed_(settings.speed)
    {
    }

    int run(Session& session);

    // Demo thread.
    void request_mode(uint8_t mode);
    void frame_published();
    FrameMailbox& mailbox() { return mailbox_; }

private:
    void wake();
    void wait_for_events();
    void handle(const SDL_Event& event);
    void handle_key(const SDL_Keysym& key, bool repeat);
    void handle_mouse(const SDL_Event& event);
    void serve_mode_request();
    bool open_window();
    void close_window();
    void present();
    void draw_surface(bool full);
    void draw_renderer(bool fresh);
    void draw_picture(const PictureLayout& layout, bool fresh);
    void convert_frame();
    void draw_overlay_texture(const PictureRect& dest);
    bool create_renderer();
    void toggle_fullscreen();
    void place_fullscreen(bool fullscreen);
    void save_frame();
    void report_hold();
    void query_host_refresh();
    void print_stats() const;
    void quit(int status);
    void seek_by(int64_t frames);
    void seek_scene(int direction);
    void change_speed(double factor);
    void update_title();
    void update_cursor();
    void tick_host_rate();
    int wait_ms() const;
    void update_pacing();
    bool holding_end_screen() const;
    // What the viewer sees of the run: the session's state, with the
    // player's own pause and speed when it paces the clock (--host-rate).
    SessionState view_state() const;
    // The layout of the picture in the window as it was last drawn.
    PictureLayout current_layout() const;
    // A point of the window in output pixels.
    void to_output(int& x, int& y) const;

    const WindowSettings settings_;
    const PictureMode mode_;
    const std::string shots_dir_;
    Session* session_ = nullptr;
    bool quitting_ = false;
    FrameMailbox mailbox_;
    int64_t start_ns_ = monotonic_ns();
    double start_cpu_ = process_cpu_seconds();

    // Demo thread to main thread.
    uint32_t wake_event_ = 0;
    UniqueFd wake_fd_{::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
    std::atomic<bool> waits_on_x_{false};  // the main loop polls the X connection and wake_fd_
    int64_t last_pump_ns_ = 0;
    std::atomic<bool> wake_pending_{false};
    // Software rendering has no vsync: while playing, the main loop shows
    // the newest frame at each refresh of the monitor on a timer of its own
    // (as a vsync would), and frames do not wake it.
    std::atomic<bool> pacing_{false};
    int64_t next_refresh_ns_ = 0;
    bool paced_presents_ = false;  // (for --stats)
    std::mutex request_mutex_;
    std::condition_variable request_done_;
    std::optional<uint8_t> pending_mode_;

    // Main thread.
    SDL_Window* window_ = nullptr;
    X11WindowGuard x11_;
    // Software rendering: the picture is scaled on the CPU straight into the
    // window's own surface (its pixel format, no texture, no copy), bars
    // cleared only when the layout changes, only the picture sent to the
    // screen.
    bool surface_path_ = false;
    SDL_Surface* surface_ = nullptr;
    int surface_w_ = 0, surface_h_ = 0;
    PictureLayout surface_layout_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;    // 320 x 200, nearest neighbour
    SDL_Texture* prescaled_ = nullptr;  // whole-factor enlargement, linear
    int prescaled_w_ = 0, prescaled_h_ = 0;
    SDL_Texture* overlay_ = nullptr;    // the display and help, blended over the picture
    SDL_Texture* crt_texture_ = nullptr;
    SDL_Texture* text_texture_ = nullptr;
    PictureRect overlay_rect_, crt_rect_;
    int max_texture_ = 4096;
    // Software rendering through a renderer: the sharp scale is done on the
    // CPU in one pass into a texture of the destination size, copied 1:1.
    bool cpu_scaling_ = false;
    bool vsync_real_ = false;  // presents wait for the monitor's refresh
    std::string renderer_name_ = "no";
    SharpScaler scaler_;
    CrtMask crt_;
    PictureRect crt_size_;
    // Where the overlay was painted over the picture in the window surface
    // (picture coordinates): scaled again on the next draw.
    std::vector<PictureRect> painted_over_;
    std::vector<SDL_Rect> update_rects_;  // what the last draw sent to the screen
    SDL_Texture* scaled_ = nullptr;
    PictureLayout scaled_layout_;
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(VGA_VRAM_BYTES);
    bool pixels_valid_ = false;  // pixels_ holds shown_
    std::vector<uint32_t> overlay_pixels_;
    CapturedFrame shown_;
    bool have_frame_ = false;
    bool redraw_ = false;
    std::optional<uint64_t> reported_hold_;
    int host_hz_ = 0;
    bool host_hz_assumed_ = false;
    int64_t last_present_ns_ = 0;
    uint64_t presented_ = 0;
    uint64_t repeated_ = 0;
    PictureSize window_size_;  // opened at; then the size last drawn
    SDL_Rect windowed_{0, 0, 0, 0};  // the window's place when not fullscreen

    // What the viewer asked for.
    bool osd_visible_ = false;
    bool help_visible_ = false;
    std::string overlay_key_;  // what the overlay showed when last drawn
    bool dragging_ = false;
    uint64_t drag_frame_ = 0;
    bool cursor_shown_ = true;
    int64_t last_motion_ns_ = monotonic_ns();
    std::string title_, title_state_;
    int64_t title_ns_ = 0;
    // The text screen at the end.
    bool end_screen_ = false;
    int64_t end_screen_until_ns_ = 0;
    std::vector<uint32_t> text_pixels_;
    // --host-rate: the player holds the clock and lets one retrace through
    // at each refresh of the monitor.
    bool user_paused_ = false;
    bool pause_at_reached_ = false;     // --pause-at with --host-rate: paused there once
    std::optional<int> signal_status_;  // a signal ended the text screen at the end
    double host_speed_ = 1.0;
    double step_credit_ = 0;
    int64_t next_tick_ns_ = 0;
    uint64_t ticks_ = 0;
    bool frame_since_tick_ = false;
};

void Player::wake()
{
    if (wake_fd_.get() >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_fd_.get(), &one, sizeof one);
    }
    if (!waits_on_x_.load()) {
        SDL_Event event{};
        event.type = wake_event_;
        SDL_PushEvent(&event);
    }
}

void Player::wait_for_events()
{
    SDL_Event event;
    const int x_fd = x11_.connection_fd();
    if (x_fd < 0 || wake_fd_.get() < 0) {
        waits_on_x_ = false;
        if (SDL_WaitEventTimeout(&event, wait_ms())) {
            handle(event);
            // The rest of what the wait fetched, without asking the window
            // system again for each one.
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
                handle(event);
        }
        return;
    }
    // On X11 the loop waits on the connection and on its own wake-up
    // itself: SDL's wait asks the server for events over and over at each
    // pass, and its wake-up from another thread is a round trip through the
    // server. (Set before looking at the queues, so that a wake-up after
    // that look reaches the poll.)
    waits_on_x_ = true;
    bool x_readable = false;
    if (!x11_.events_queued() && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        x11_.flush();
        pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};
        if (::poll(fds, 2, wait_ms()) > 0) {
            x_readable = fds[0].revents != 0;
            if (fds[1].revents != 0) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(wake_fd_.get(), &count, sizeof count);
            }
        }
    }
    // SDL also does what it does now and then (keeping the screen saver
    // off while playing) when it pumps: at least once a second.
    const int64_t now = monotonic_ns();
    if (x_readable || x11_.events_queued() || now - last_pump_ns_ > 1000000000) {
        SDL_PumpEvents();
        last_pump_ns_ = now;
    }
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        handle(event);
}

void Player::frame_published()
{
    // While the main loop paces the presents itself it takes the newest
    // frame at its next refresh: no wake-up through the window system.
    if (pacing_.load())
        return;
    if (!wake_pending_.exchange(true))
        wake();
}

void Player::request_mode(uint8_t mode)
{
    std::unique_lock lock(request_mutex_);
    pending_mode_ = mode;
    wake();
    request_done_.wait(lock, [&] { return !pending_mode_; });
}

int Player::run(Session& session)
{
    session_ = &session;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl-C is ours
    // Without a Wayland session to find, probing for one only prints an
    // error of the Wayland library; go to X11 straight away.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && SDL_getenv("WAYLAND_DISPLAY") == nullptr &&
        SDL_getenv("XDG_RUNTIME_DIR") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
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
    wake_event_ = SDL_RegisterEvents(1);

    if (settings_.host_rate) {
        // The clock is held from the first frame on; each refresh lets one
        // retrace through, at once (the fastest the clock goes).
        session.set_paused(true);
        session.set_speed(MAX_SPEED);
    } else if (settings_.speed != 1.0) {
        session.set_speed(settings_.speed);
    }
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
        wait_for_events();
        if (!session.finished()) {
            session.check_signal();
        } else if (end_screen_ && session.signal_number() != 0) {
            // A signal while the text screen is up ends it at once.
            signal_status_ = 128 + session.signal_number();
            end_screen_ = false;
        }
        serve_mode_request();
        if (x11_.window_gone())
            quit(0);  // closed by another client: as a close
        if (window_ != nullptr && !quitting_) {
            tick_host_rate();
            wake_pending_ = false;
            update_pacing();
            present();
            report_hold();
            update_title();
            update_cursor();
        }
    }
    const int status = signal_status_.value_or(session.wait());
    serve_mode_request();
    close_window();
    if (settings_.stats)
        print_stats();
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
    if (settings_.host_rate && !user_paused_ && next_tick_ns_ != 0)
        wait = std::min(wait, std::max<int64_t>(next_tick_ns_ - now, 0));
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
    if (settings_.host_rate) {
        state.paused = user_paused_;
        state.speed = host_speed_;
    }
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
    if (user_paused_) {
        next_tick_ns_ = 0;
        return;
    }
    if (next_tick_ns_ == 0 || now - next_tick_ns_ > 4 * period)
        next_tick_ns_ = now;  // (re)start the grid of refreshes
    if (now < next_tick_ns_)
        return;
    next_tick_ns_ += period;
    // A retrace still on its way (a seek being played): this refresh shows
    // the frame on the screen again rather than piling up steps.
    if (ticks_ > 0 && !frame_since_tick_)
        return;
    // --pause-at: the player pauses there itself, as it paces the clock.
    const std::optional<uint64_t> pause_at = session_->pause_at();
    const bool pause_pending = pause_at && !pause_at_reached_ && have_frame_ && shown_.number <= *pause_at;
    if (pause_pending && shown_.number == *pause_at) {
        pause_at_reached_ = true;
        user_paused_ = true;
        next_tick_ns_ = 0;
        return;
    }
    frame_since_tick_ = false;
    ++ticks_;
    step_credit_ += host_speed_;
    uint64_t steps = 0;
    for (; step_credit_ >= 1.0; step_credit_ -= 1.0)
        ++steps;
    if (pause_pending)
        steps = std::min<uint64_t>(steps, *pause_at - shown_.number);  // not past it
    for (uint64_t i = 0; i < steps; ++i)
        session_->step();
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
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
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
    case SDL_MOUSEMOTION:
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
    const SessionState state = view_state();
    const bool paused = state.paused;
    // Stepping on from the last frame would end the run: it stays there.
    const bool at_last = state.frame >= settings_.last_frame;
    if (key.sym == SDLK_ESCAPE) {
        quit(0);
    } else if ((key.sym == SDLK_SPACE || key.sym == SDLK_p) && !repeat) {
        if (settings_.host_rate)
            user_paused_ = !user_paused_;
        else
            session_->toggle_paused();
    } else if (key.sym == SDLK_PERIOD || (key.sym == SDLK_RIGHT && paused)) {
        if (settings_.host_rate && !user_paused_)
            user_paused_ = true;
        else if (!(paused && at_last))
            session_->step();
    } else if (key.sym == SDLK_COMMA || (key.sym == SDLK_LEFT && paused)) {
        user_paused_ = settings_.host_rate || user_paused_;
        session_->step_back();
    } else if (key.sym == SDLK_RIGHT) {
        seek_by(static_cast<int64_t>(SEEK_FRAMES));
    } else if (key.sym == SDLK_LEFT) {
        seek_by(-static_cast<int64_t>(SEEK_FRAMES));
    } else if (key.sym == SDLK_PAGEDOWN) {
        seek_scene(1);
    } else if (key.sym == SDLK_PAGEUP) {
        seek_scene(-1);
    } else if (key.sym == SDLK_HOME && !repeat) {
        session_->restart();
    } else if (key.sym == SDLK_RIGHTBRACKET) {
        change_speed(2.0);
    } else if (key.sym == SDLK_LEFTBRACKET) {
        change_speed(0.5);
    } else if (key.sym == SDLK_BACKSPACE) {
        change_speed(0.0);
    } else if (key.sym == SDLK_l && !repeat) {
        session_->set_loop(!session_->state().loop);
    } else if ((key.sym == SDLK_TAB || key.sym == SDLK_i) && !repeat) {
        osd_visible_ = !osd_visible_;
        redraw_ = true;
    } else if ((key.sym == SDLK_F1 || key.sym == SDLK_h) && !repeat) {
        help_visible_ = !help_visible_;
        redraw_ = true;
    } else if (!repeat && (key.sym == SDLK_F11 ||
                           ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) &&
                            (key.mod & KMOD_ALT) != 0))) {
        toggle_fullscreen();
    } else if (key.sym == SDLK_F12 && !repeat) {
        save_frame();
    }
}

// factor 2 or 0.5; 0: back to normal speed.
void Player::change_speed(double factor)
{
    const double current = view_state().speed;
    const double speed = factor == 0.0 ? 1.0 : std::clamp(current * factor, MIN_SPEED, MAX_SPEED);
    if (settings_.host_rate)
        host_speed_ = speed;
    else
        session_->set_speed(speed);
}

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
    if (window_w > 0 && window_h > 0 && out_w > 0 && out_h > 0) {
        x = x * out_w / window_w;
        y = y * out_h / window_h;
    }
}

PictureLayout Player::current_layout() const
{
    if (surface_path_)
        return surface_layout_;
    int out_w = 0, out_h = 0;
    if (renderer_ != nullptr)
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    return picture_layout(out_w, out_h, mode_, max_texture_);
}

void Player::handle_mouse(const SDL_Event& event)
{
    if (window_ == nullptr)
        return;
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
        if (event.button.button != SDL_BUTTON_LEFT)
            return;
        if (osd_visible_ && have_frame_ && contains(osd.hit, x, y)) {
            dragging_ = true;
            drag_frame_ = timeline_frame_at(osd.bar, x);
            session_->seek(drag_frame_);
        } else if (event.button.clicks == 2) {
            toggle_fullscreen();
        }
        return;
    }
    if (dragging_ && (event.motion.state & SDL_BUTTON_LMASK) != 0) {
        const uint64_t frame = timeline_frame_at(osd.bar, x);
        if (frame != drag_frame_) {
            drag_frame_ = frame;
            session_->seek(frame);
        }
    }
}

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
    if (title == title_)
        return;
    // While playing the frame number changes at every frame: the title
    // follows a few times a second; a change of state shows at once.
    const int64_t now = monotonic_ns();
    const std::string state_key = std::to_string(state.paused) + std::to_string(state.speed) +
                                  std::to_string(state.loop) + std::to_string(end_screen_);
    if (state_key == title_state_ && !state.paused && now - title_ns_ < TITLE_INTERVAL_NS)
        return;
    title_state_ = state_key;
    title_ = title;
    title_ns_ = now;
    std::string ascii = title;
    for (size_t at; (at = ascii.find("\u2014")) != std::string::npos;)
        ascii.replace(at, std::string("\u2014").size(), "-");
    if (!x11_.set_title(title, ascii))
        SDL_SetWindowTitle(window_, title.c_str());
}

void Player::serve_mode_request()
{
    std::lock_guard lock(request_mutex_);
    if (!pending_mode_)
        return;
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

bool Player::open_window()
{
    if (window_ != nullptr) {
        have_frame_ = false;  // a new mode set clears the picture
        redraw_ = true;
        return true;
    }
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    PictureSize size;
    if (settings_.scale > 0) {
        size = picture_size_at_scale(mode_, settings_.scale);
        if (size.w > usable.w || size.h > usable.h) {
            // Larger than the screen: the largest whole scale that fits.
            int scale = settings_.scale;
            PictureSize fitted = size;
            while (scale > 1 && (fitted.w > usable.w || fitted.h > usable.h))
                fitted = picture_size_at_scale(mode_, --scale);
            if (fitted.w > usable.w || fitted.h > usable.h)
                fitted = picture_default_window(usable.w, usable.h, mode_);
            std::fprintf(stderr,
                         "vgademo: --scale %d (%dx%d) is larger than the screen (%dx%d); the "
                         "window is %dx%d\n",
                         settings_.scale, size.w, size.h, usable.w, usable.h, fitted.w, fitted.h);
            size = fitted;
        }
    } else {
        size = picture_default_window(usable.w, usable.h, mode_);
    }
    window_size_ = size;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings_.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Centred in the usable area, so that no part of it starts off the screen.
    window_ = SDL_CreateWindow(WINDOW_TITLE, usable.x + std::max(0, (usable.w - size.w) / 2),
                               usable.y + std::max(0, (usable.h - size.h) / 2), size.w, size.h,
                               flags);
    if (window_ == nullptr) {
        no_display(SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 100);
    windowed_ = {usable.x + std::max(0, (usable.w - size.w) / 2),
                 usable.y + std::max(0, (usable.h - size.h) / 2), size.w, size.h};
    if (!create_renderer()) {
        no_display(SDL_GetError());
        return false;
    }
    // After the renderer: an OpenGL one may have made the X window anew.
    x11_.watch(window_);
    if (settings_.fullscreen)
        place_fullscreen(true);
    if (renderer_ != nullptr) {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) == 0) {
            renderer_name_ = info.name;
            if (info.max_texture_width > 0 && info.max_texture_height > 0)
                max_texture_ = std::min(info.max_texture_width, info.max_texture_height);
            // SDL's software renderer says it has vsync when asked, but its
            // window surface is shown at once.
            vsync_real_ = settings_.vsync && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
                          (info.flags & SDL_RENDERER_SOFTWARE) == 0;
        }
        // The window's own 32-bit format without alpha: copied, not blended.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, 320, 200);
        if (texture_ == nullptr) {
            no_display(SDL_GetError());
            return false;
        }
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    } else {
        renderer_name_ = "software (window surface)";
    }
    query_host_refresh();
    last_motion_ns_ = monotonic_ns();
    have_frame_ = false;
    redraw_ = true;
    return true;
}

// True when the renderer draws with a software rasterizer: SDL's own, or
// OpenGL without a GPU (Mesa's llvmpipe, softpipe, swrast).
bool renders_in_software(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0)
        return true;
    if (std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr)
        return false;
    const unsigned char* name = get_string(0x1F01);  // GL_RENDERER, of the renderer's context
    if (name == nullptr)
        return false;
    const std::string renderer_name(reinterpret_cast<const char*>(name));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer_name.find(soft) != std::string::npos)
            return true;
    return false;
}

// False when the machine has no GPU device node at all (a container, a
// virtual X server on a server): then OpenGL could only rasterize in
// software, and starting it up just to find that out takes a tenth of a
// second or more.
bool may_have_gpu()
{
    std::error_code ec;
    if (std::filesystem::exists("/dev/dri", ec))
        return true;
    for (const char* node : {"/dev/nvidia0", "/dev/nvidiactl"})
        if (std::filesystem::exists(node, ec))
            return true;
    return false;
}

bool Player::create_renderer()
{
    const Uint32 flags = settings_.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    const bool user_choice = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (user_choice || may_have_gpu()) {
        renderer_ = SDL_CreateRenderer(window_, -1, flags);
        if (renderer_ == nullptr)
            return false;
        if (user_choice) {
            // The renderer the user asked for does the scaling, unless it is
            // SDL's software renderer.
            SDL_RendererInfo info;
            cpu_scaling_ = SDL_GetRendererInfo(renderer_, &info) == 0 &&
                           (info.flags & SDL_RENDERER_SOFTWARE) != 0;
            return true;
        }
        cpu_scaling_ = renders_in_software(renderer_);
        if (!cpu_scaling_)
            return true;  // a GPU
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    cpu_scaling_ = true;
    // Without a GPU the picture goes straight into the window's surface
    // (X11's shared memory), when it takes 0xRRGGBB pixels as they are.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Surface* surface = SDL_GetWindowSurface(window_);
        surface != nullptr && surface_takes_xrgb(surface)) {
        surface_path_ = true;
        return true;
    }
    // Else SDL's software renderer converts.
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo driver;
        if (SDL_GetRenderDriverInfo(i, &driver) == 0 && std::strcmp(driver.name, "software") == 0) {
            renderer_ = SDL_CreateRenderer(window_, i, flags);
            break;
        }
    }
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, flags);
        cpu_scaling_ = renderer_ != nullptr && renders_in_software(renderer_);
    }
    return renderer_ != nullptr;
}

void Player::close_window()
{
    for (SDL_Texture** texture : {&scaled_, &prescaled_, &texture_, &overlay_, &crt_texture_, &text_texture_}) {
        if (*texture != nullptr)
            SDL_DestroyTexture(*texture);
        *texture = nullptr;
    }
    if (renderer_ != nullptr)
        SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
    x11_.forget();
    renderer_ = nullptr;
    window_ = nullptr;
    surface_ = nullptr;
    surface_path_ = false;
    prescaled_w_ = prescaled_h_ = 0;
    SDL_ShowCursor(SDL_ENABLE);
}

void Player::query_host_refresh()
{
    SDL_DisplayMode mode;
    const int index = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : 0;
    host_hz_ = SDL_GetCurrentDisplayMode(std::max(index, 0), &mode) == 0 ? mode.refresh_rate : 0;
    // With an unknown rate SDL paces a vsync it cannot get at 60 Hz.
    host_hz_assumed_ = host_hz_ <= 0;
    if (host_hz_assumed_)
        host_hz_ = 60;
}

void Player::present()
{
    const bool fresh = mailbox_.take(shown_);
    if (fresh) {
        have_frame_ = true;
        pixels_valid_ = false;
        frame_since_tick_ = true;
    }
    // What the overlay shows; a change repaints the picture under it.
    std::string key;
    if (have_frame_ && !end_screen_ && (osd_visible_ || help_visible_)) {
        const SessionState state = view_state();
        if (osd_visible_) {
            const auto lines = osd_lines(state);
            key = lines[0] + "\n" + lines[1];
        }
        if (help_visible_)
            key += "\nhelp";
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

void Player::draw_surface(bool full)
{
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr || !surface_takes_xrgb(s))
        return;
    const bool layout_changed = s != surface_ || s->w != surface_w_ || s->h != surface_h_;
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
        scale_nearest(text_pixels_.data(), TEXT_SCREEN_W, TEXT_SCREEN_H, dest, pitch, d.w, d.h);
        add_changed(whole);
    } else if (!have_frame_) {
        const SDL_Rect r{d.x, d.y, d.w, d.h};
        SDL_FillRect(s, &r, SDL_MapRGB(s->format, 0, 0, 0));
        add_changed(whole);
    } else if (d.w == 320 && d.h == 200) {
        frame_to_rows(shown_.view(), dest, pitch);
        add_changed(whole);
    } else {
        // The overlay painted last time covers part of the picture: that
        // part is scaled again under the overlay painted now.
        convert_frame();
        for (const PictureRect& r : scaler_.scale(pixels_, dest, pitch, painted_over_))
            add_changed(r);
    }
    if (!picture || (d.w == 320 && d.h == 200))
        scaler_.invalidate();  // something else drew there
    if (settings_.crt && picture && CrtMask::applies(d)) {  // (3x and up: always scaled)
        if (crt_size_ != d) {
            crt_.configure(d.w, d.h);
            crt_size_ = d;
        }
        // Each new pixel once: the mask multiplies.
        for (const PictureRect& r : scaler_.written_runs())
            crt_.apply(dest, pitch, r);
    }
    painted_over_.clear();
    if (picture) {
        OverlayCanvas canvas{base, pitch, {0, 0, s->w, s->h}, true};
        auto in_picture = [&](PictureRect r) { return PictureRect{r.x - d.x, r.y - d.y, r.w, r.h}; };
        if (osd_visible_) {
            const OsdLayout layout = osd_layout(d);
            paint_osd(canvas, layout, view_state());
            painted_over_.push_back(in_picture(layout.box));
        }
        if (help_visible_) {
            paint_help(canvas, d);
            painted_over_.push_back(in_picture(help_box(d)));
        }
        for (const PictureRect& r : painted_over_)
            add_changed(r);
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

void Player::draw_renderer(bool fresh)
{
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    window_size_ = {out_w, out_h};
    const PictureLayout layout = picture_layout(out_w, out_h, mode_, max_texture_);
    const SDL_Rect dest{layout.dest.x, layout.dest.y, layout.dest.w, layout.dest.h};
    if (end_screen_) {
        if (text_texture_ == nullptr) {
            text_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                              SDL_TEXTUREACCESS_STATIC, TEXT_SCREEN_W, TEXT_SCREEN_H);
            if (text_texture_ != nullptr) {
                SDL_SetTextureScaleMode(text_texture_, SDL_ScaleModeNearest);
                SDL_UpdateTexture(text_texture_, nullptr, text_pixels_.data(), TEXT_SCREEN_W * 4);
            }
        }
        if (text_texture_ != nullptr)
            SDL_RenderCopy(renderer_, text_texture_, nullptr, &dest);
        return;
    }
    if (!have_frame_)
        return;
    if (fresh || !pixels_valid_) {
        convert_frame();
        SDL_UpdateTexture(texture_, nullptr, pixels_.data(), 320 * sizeof(uint32_t));
    }
    draw_picture(layout, fresh);
    if (settings_.crt && CrtMask::applies(layout.dest)) {
        if (crt_texture_ == nullptr || crt_rect_ != layout.dest) {
            if (crt_texture_ != nullptr)
                SDL_DestroyTexture(crt_texture_);
            crt_.configure(dest.w, dest.h);
            crt_size_ = layout.dest;
            crt_rect_ = layout.dest;
            const std::vector<uint32_t> factors = crt_.factors();
            crt_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, dest.w, dest.h);
            if (crt_texture_ != nullptr) {
                SDL_UpdateTexture(crt_texture_, nullptr, factors.data(), dest.w * 4);
                SDL_SetTextureBlendMode(crt_texture_, SDL_BLENDMODE_MOD);
            }
        }
        if (crt_texture_ != nullptr)
            SDL_RenderCopy(renderer_, crt_texture_, nullptr, &dest);
    }
    if (!overlay_key_.empty())
        draw_overlay_texture(layout.dest);
}

// The on-screen display and the help as a texture over the picture, drawn
// with its alpha.
void Player::draw_overlay_texture(const PictureRect& dest)
{
    if (overlay_ == nullptr || overlay_rect_ != dest) {
        if (overlay_ != nullptr)
            SDL_DestroyTexture(overlay_);
        overlay_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, dest.w, dest.h);
        overlay_rect_ = dest;
        if (overlay_ == nullptr)
            return;
        SDL_SetTextureBlendMode(overlay_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(overlay_, SDL_ScaleModeNearest);
    }
    overlay_pixels_.assign(static_cast<size_t>(dest.w) * dest.h, 0);
    OverlayCanvas canvas{overlay_pixels_.data(), dest.w, dest, false};
    if (osd_visible_)
        paint_osd(canvas, osd_layout(dest), view_state());
    if (help_visible_)
        paint_help(canvas, dest);
    SDL_UpdateTexture(overlay_, nullptr, overlay_pixels_.data(), dest.w * 4);
    const SDL_Rect r{dest.x, dest.y, dest.w, dest.h};
    SDL_RenderCopy(renderer_, overlay_, nullptr, &r);
}

void Player::draw_picture(const PictureLayout& layout, bool fresh)
{
    const SDL_Rect dest{layout.dest.x, layout.dest.y, layout.dest.w, layout.dest.h};
    if (cpu_scaling_) {
        const bool same = scaled_ != nullptr && scaled_layout_.dest.w == layout.dest.w &&
                          scaled_layout_.dest.h == layout.dest.h &&
                          scaled_layout_.prescale_x == layout.prescale_x &&
                          scaled_layout_.prescale_y == layout.prescale_y &&
                          scaled_layout_.smooth == layout.smooth;
        if (!same) {
            if (scaled_ != nullptr)
                SDL_DestroyTexture(scaled_);
            scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, dest.w, dest.h);
            scaled_layout_ = layout;
            scaler_.configure(layout);
        }
        void* out = nullptr;
        int pitch = 0;
        if (scaled_ != nullptr && (fresh || !same) &&
            SDL_LockTexture(scaled_, nullptr, &out, &pitch) == 0) {
            // (A locked texture need not hold what was written last time.)
            scaler_.invalidate();
            scaler_.scale(pixels_, static_cast<uint32_t*>(out), pitch / 4);
            SDL_UnlockTexture(scaled_);
        }
        if (scaled_ != nullptr) {
            SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
            return;
        }
    }
    if (layout.smooth && SDL_RenderTargetSupported(renderer_)) {
        const int w = 320 * layout.prescale_x;
        const int h = 200 * layout.prescale_y;
        if (prescaled_ == nullptr || prescaled_w_ != w || prescaled_h_ != h) {
            if (prescaled_ != nullptr)
                SDL_DestroyTexture(prescaled_);
            prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_TARGET, w, h);
            prescaled_w_ = w;
            prescaled_h_ = h;
            if (prescaled_ != nullptr) {
                SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
                SDL_SetTextureBlendMode(prescaled_, SDL_BLENDMODE_NONE);
            }
        }
        if (prescaled_ != nullptr && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, prescaled_, nullptr, &dest);
            return;
        }
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
}

void Player::toggle_fullscreen()
{
    if (window_ == nullptr)
        return;
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!full) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    }
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    place_fullscreen(!full);
    redraw_ = true;
}

void Player::place_fullscreen(bool fullscreen)
{
    SDL_Rect screen{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &screen) != 0)
        return;
    x11_.place_without_window_manager(fullscreen, screen, windowed_);
}

void Player::save_frame()
{
    if (!have_frame_) {
        std::fprintf(stderr, "vgademo: no frame on the screen yet to save\n");
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "demo-frame-%05llu.png",
                  static_cast<unsigned long long>(shown_.number));
    const std::string path = (std::filesystem::path(shots_dir_) / name).string();
    // The captured frame itself: nothing the window draws over it.
    const std::string error = png_write_frame(path, shown_.view());
    if (error.empty())
        std::fprintf(stderr, "vgademo: saved frame %llu to %s\n",
                     static_cast<unsigned long long>(shown_.number), path.c_str());
    else
        std::fprintf(stderr, "vgademo: cannot save the frame: %s\n", error.c_str());
}

void Player::report_hold()
{
    const SessionState state = view_state();
    if (!state.paused || session_->state().seeking || end_screen_) {
        reported_hold_.reset();
        return;
    }
    // Held at the frame on the screen (not at one still on its way).
    const SessionState session = session_->state();
    if (reported_hold_ == state.frame || !have_frame_ || !session.held ||
        session.frame != shown_.number)
        return;
    reported_hold_ = state.frame;
    std::fprintf(stderr,
                 "vgademo: paused at frame %llu (Space resumes, . and , step one frame)\n",
                 static_cast<unsigned long long>(state.frame));
}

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
    if (s.held_ns > 0 && !settings_.host_rate)
        std::fprintf(stderr, " (%.3f s of it paused)", static_cast<double>(s.held_ns) * 1e-9);
    std::fprintf(stderr, "\n");
    if (settings_.host_rate)
        std::fprintf(stderr,
                     "vgademo: stats: host-rate mode: each of %llu refreshes at %d Hz%s advanced "
                     "one retrace (x%s)\n",
                     static_cast<unsigned long long>(ticks_), host_hz_,
                     host_hz_assumed_ ? " (rate unknown, assumed)" : "",
                     speed_text(host_speed_).c_str());
    else
        std::fprintf(stderr,
                     "vgademo: stats: VGA clock mode: mean refresh interval %.4f ms (VGA %.4f "
                     "ms), worst retrace lateness %.3f ms (mean %.3f ms), %llu refreshes missed "
                     "by late frames\n",
                     s.mean_interval_ns() * 1e-6, VGA_REFRESH_PERIOD_NS * 1e-6,
                     static_cast<double>(s.worst_lateness_ns) * 1e-6, s.mean_lateness_ns() * 1e-6,
                     static_cast<unsigned long long>(s.missed_refreshes));
    std::fprintf(stderr, "vgademo: stats: frames presented %llu, repeated %llu, dropped %llu (",
                 static_cast<unsigned long long>(presented_),
                 static_cast<unsigned long long>(repeated_),
                 static_cast<unsigned long long>(published - std::min(published, presented_)));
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
    std::fprintf(stderr, "vgademo: stats: process CPU time %.3f s, %.1f %% of the wall time\n", cpu,
                 wall > 0 ? 100.0 * cpu / wall : 0.0);
}

void Player::quit(int status)
{
    if (quitting_)
        return;
    quitting_ = true;
    session_->stop(status);
}

void Player::seek_by(int64_t frames)
{
    const int64_t target = static_cast<int64_t>(view_state().frame) + frames;
    session_->seek(static_cast<uint64_t>(std::max<int64_t>(target, 0)));
}

// The start of the next scene, or of this one (the one before when within
// the first second of a scene), as players skip chapters.
void Player::seek_scene(int direction)
{
    const uint64_t frame = view_state().frame;
    const TimelineScene* scene = timeline_scene_of(frame);
    if (scene == nullptr)
        return;
    const size_t index = static_cast<size_t>(scene - TIMELINE_SCENES.data());
    if (direction > 0) {
        if (index + 1 < TIMELINE_SCENES.size())
            session_->seek(TIMELINE_SCENES[index + 1].first_frame);
        return;
    }
    const bool near_start = frame - scene->first_frame < 70 && index > 0;
    session_->seek(TIMELINE_SCENES[near_start ? index - 1 : index].first_frame);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The session bus library that SDL uses keeps one buffer to the end: not
// ours to free, and no leak of the demo's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif

namespace {

// The window as the run sees it: frames and mode changes come on the demo
// thread; drive() is the main thread's event loop.
class WindowDisplay final : public RunDisplay {
public:
    WindowDisplay(const WindowSettings& settings, const std::string& shots_dir)
        : player_(std::make_unique<Player>(settings, shots_dir))  // large: frame copies inside
    {
    }
    void vga_mode_set(uint8_t mode) override { player_->request_mode(mode); }
    void vga_frame(const VgaFrame& frame) override
    {
        player_->mailbox().publish(frame);
        player_->frame_published();
    }
    int drive(Session& session) override { return player_->run(session); }

private:
    std::unique_ptr<Player> player_;
};

}  // namespace

std::unique_ptr<RunDisplay> window_display_make(const WindowSettings& settings,
                                                const std::string& shots_dir)
{
    return std::make_unique<WindowDisplay>(settings, shots_dir);
}
