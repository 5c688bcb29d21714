#include "displays/window/window_player.h"

#include <time.h>

#include <SDL.h>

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

#include "demo/timeline.h"
#include "displays/frame_pixels.h"
#include "displays/headless/png_writer.h"
#include "displays/window/frame_mailbox.h"
#include "displays/window/picture_layout.h"
#include "displays/window/sharp_scaler.h"
#include "platform/realtime_clock.h"
#include "platform/vga_device.h"
#include "run/session.h"

namespace {

constexpr const char* WINDOW_TITLE = "vgademo";
constexpr int EVENT_WAIT_MS = 50;            // the longest the main loop sleeps
// Right and Left while playing seek this far: five seconds.
constexpr uint64_t SEEK_FRAMES = 350;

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

void no_display(const std::string& reason)
{
    std::fprintf(stderr,
                 "vgademo: no display to open a window on (%s); use --headless to run without one "
                 "or --record FILE to export a video\n",
                 reason.c_str());
}

class Player;


class Player {
public:
    Player(const WindowSettings& settings, std::string shots_dir)
        : settings_(settings),
          mode_{settings.square_pixels, settings.integer_scale},
          shots_dir_(std::move(shots_dir))
    {
    }

    int run(Session& session);

    // Demo thread.
    void request_mode(uint8_t mode);
    void frame_published();
    FrameMailbox& mailbox() { return mailbox_; }

private:
    void wake();
    void handle(const SDL_Event& event);
    void serve_mode_request();
    bool open_window();
    void close_window();
    void present();
    void draw(bool fresh);
    bool create_renderer();
    void toggle_fullscreen();
    void save_frame();
    void report_hold();
    void query_host_refresh();
    void print_stats() const;
    void quit(int status);
    void seek_by(int64_t frames);
    void seek_scene(int direction);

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
    std::atomic<bool> wake_pending_{false};
    std::mutex request_mutex_;
    std::condition_variable request_done_;
    std::optional<uint8_t> pending_mode_;

    // Main thread.
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;    // 320 x 200, nearest neighbour
    SDL_Texture* prescaled_ = nullptr;  // whole-factor enlargement, linear
    int prescaled_w_ = 0, prescaled_h_ = 0;
    int max_texture_ = 4096;
    // Software rendering: the sharp scale is done on the CPU in one pass
    // into a texture of the destination size, copied 1:1.
    bool cpu_scaling_ = false;
    std::string renderer_name_ = "no";
    SharpScaler scaler_;
    SDL_Texture* scaled_ = nullptr;
    PictureLayout scaled_layout_;
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(VGA_VRAM_BYTES);
    CapturedFrame shown_;
    bool have_frame_ = false;
    bool redraw_ = false;
    std::optional<uint64_t> reported_hold_;
    int host_hz_ = 0;
    bool host_hz_assumed_ = false;
    int64_t last_present_ns_ = 0;
    uint64_t presented_ = 0;
    uint64_t repeated_ = 0;
};

void Player::wake()
{
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
}

void Player::frame_published()
{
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

    std::string error;
    if (!session.start(error)) {
        std::fprintf(stderr, "vgademo: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    // Until the session has ended: once a quit is asked for, the demo thread
    // may still wait for a window to be opened or closed.
    while (!session.finished()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, EVENT_WAIT_MS)) {
            handle(event);
            while (SDL_PollEvent(&event))
                handle(event);
        }
        session.check_signal();
        serve_mode_request();
        if (window_ != nullptr && !quitting_) {
            wake_pending_ = false;
            present();
            report_hold();
        }
    }
    const int status = session.wait();
    serve_mode_request();
    close_window();
    if (settings_.stats)
        print_stats();
    SDL_Quit();
    return status;
}

void Player::handle(const SDL_Event& event)
{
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
        default:
            redraw_ = true;  // exposed, resized, restored, ...
            break;
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keysym key = event.key.keysym;
        const bool repeat = event.key.repeat != 0;
        const bool paused = session_->state().paused;
        if (quitting_)
            break;
        if (key.sym == SDLK_ESCAPE) {
            quit(0);
        } else if ((key.sym == SDLK_SPACE || key.sym == SDLK_p) && !repeat) {
            session_->toggle_paused();
        } else if (key.sym == SDLK_PERIOD || (key.sym == SDLK_RIGHT && paused)) {
            session_->step();
        } else if (key.sym == SDLK_COMMA || (key.sym == SDLK_LEFT && paused)) {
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
        } else if (key.sym == SDLK_l && !repeat) {
            session_->set_loop(!session_->state().loop);
        } else if (!repeat && (key.sym == SDLK_F11 ||
                               ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) &&
                                (key.mod & KMOD_ALT) != 0))) {
            toggle_fullscreen();
        } else if (key.sym == SDLK_F12 && !repeat) {
            save_frame();
        }
        break;
    }
    default:
        break;
    }
}

void Player::serve_mode_request()
{
    std::lock_guard lock(request_mutex_);
    if (!pending_mode_)
        return;
    if (*pending_mode_ == 0x13) {
        if (!open_window())
            quit(1);
    } else {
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
    PictureSize size;
    if (settings_.scale > 0) {
        size = picture_size_at_scale(mode_, settings_.scale);
    } else {
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(0, &usable);
        size = picture_default_window(usable.w, usable.h, mode_);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings_.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                               size.h, flags);
    if (window_ == nullptr) {
        no_display(SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 100);
    if (!create_renderer()) {
        no_display(SDL_GetError());
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0)
        renderer_name_ = info.name;
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.max_texture_width > 0 &&
        info.max_texture_height > 0)
        max_texture_ = std::min(info.max_texture_width, info.max_texture_height);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 320, 200);
    if (texture_ == nullptr) {
        no_display(SDL_GetError());
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    if (settings_.fullscreen)
        SDL_ShowCursor(SDL_DISABLE);
    query_host_refresh();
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
    }
    cpu_scaling_ = true;
    // Without a GPU, SDL's software renderer copies and presents for less
    // than a software OpenGL.
    SDL_RendererInfo info;
    if (renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0 &&
        (info.flags & SDL_RENDERER_SOFTWARE) != 0)
        return true;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo driver;
        if (SDL_GetRenderDriverInfo(i, &driver) == 0 && std::strcmp(driver.name, "software") == 0) {
            if (renderer_ != nullptr)
                SDL_DestroyRenderer(renderer_);
            // Its window surface straight through X11's shared memory,
            // not through an OpenGL texture again.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            renderer_ = SDL_CreateRenderer(window_, i, flags);
            if (renderer_ == nullptr)
                renderer_ = SDL_CreateRenderer(window_, -1, flags);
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
    if (scaled_ != nullptr)
        SDL_DestroyTexture(scaled_);
    scaled_ = nullptr;
    if (prescaled_ != nullptr)
        SDL_DestroyTexture(prescaled_);
    if (texture_ != nullptr)
        SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr)
        SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
    prescaled_ = texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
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
    if (!fresh && !redraw_)
        return;
    redraw_ = false;
    if (fresh) {
        frame_to_argb8888(shown_.view(), std::span<uint32_t, VGA_VRAM_BYTES>(pixels_.data(), VGA_VRAM_BYTES));
        SDL_UpdateTexture(texture_, nullptr, pixels_.data(), 320 * sizeof(uint32_t));
        have_frame_ = true;
    }
    draw(fresh);
    SDL_RenderPresent(renderer_);
    if (!fresh)
        return;
    // Whole frames only: a frame is presented at a host refresh, the host
    // refreshes between two presents showed the previous one again, and the
    // frames that came and went between two presents were dropped.
    const int64_t now = monotonic_ns();
    ++presented_;
    if (settings_.vsync && last_present_ns_ != 0) {
        const int64_t gap = now - last_present_ns_;
        if (gap < 250000000) {  // longer gaps are holds, not repeats
            const long refreshes = std::lround(static_cast<double>(gap) * host_hz_ / 1e9);
            if (refreshes > 1)
                repeated_ += static_cast<uint64_t>(refreshes - 1);
        }
    }
    last_present_ns_ = now;
}

void Player::draw(bool fresh)
{
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (!have_frame_)
        return;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const PictureLayout layout = picture_layout(out_w, out_h, mode_, max_texture_);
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
            scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, dest.w, dest.h);
            scaled_layout_ = layout;
            scaler_.configure(layout);
        }
        void* out = nullptr;
        int pitch = 0;
        if (scaled_ != nullptr && (fresh || !same) &&
            SDL_LockTexture(scaled_, nullptr, &out, &pitch) == 0) {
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
            if (prescaled_ != nullptr)
                SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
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
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    redraw_ = true;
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
    const std::string error = png_write_frame(path, shown_.view());
    if (error.empty())
        std::fprintf(stderr, "vgademo: saved frame %llu to %s\n",
                     static_cast<unsigned long long>(shown_.number), path.c_str());
    else
        std::fprintf(stderr, "vgademo: cannot save the frame: %s\n", error.c_str());
}

void Player::report_hold()
{
    const SessionState state = session_->state();
    if (!state.paused || state.seeking) {
        reported_hold_.reset();
        return;
    }
    if (reported_hold_ == state.frame || !have_frame_ || shown_.number != state.frame)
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
    if (s.held_ns > 0)
        std::fprintf(stderr, " (%.3f s of it paused)", static_cast<double>(s.held_ns) * 1e-9);
    std::fprintf(stderr, "\n");
    std::fprintf(stderr,
                 "vgademo: stats: mean refresh interval %.4f ms (VGA %.4f ms), worst retrace "
                 "lateness %.3f ms (mean %.3f ms), %llu refreshes missed by late frames\n",
                 s.mean_interval_ns() * 1e-6, VGA_REFRESH_PERIOD_NS * 1e-6,
                 static_cast<double>(s.worst_lateness_ns) * 1e-6, s.mean_lateness_ns() * 1e-6,
                 static_cast<unsigned long long>(s.missed_refreshes));
    std::fprintf(stderr, "vgademo: stats: frames presented %llu, repeated %llu, dropped %llu (",
                 static_cast<unsigned long long>(presented_),
                 static_cast<unsigned long long>(repeated_),
                 static_cast<unsigned long long>(published - std::min(published, presented_)));
    if (settings_.vsync)
        std::fprintf(stderr, "vsync on, host refresh %d Hz%s", host_hz_,
                     host_hz_assumed_ ? " assumed" : "");
    else
        std::fprintf(stderr, "vsync off");
    std::fprintf(stderr, ", %s renderer%s)\n", renderer_name_.c_str(),
                 cpu_scaling_ ? ", picture scaled on the CPU" : "");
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
    const int64_t target = static_cast<int64_t>(session_->state().frame) + frames;
    session_->seek(static_cast<uint64_t>(std::max<int64_t>(target, 0)));
}

// The start of the next scene, or of this one (the one before when within
// the first second of a scene), as players skip chapters.
void Player::seek_scene(int direction)
{
    const uint64_t frame = session_->state().frame;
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
