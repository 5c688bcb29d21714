// The window player's parts, one class across files that each do one job:
// window_player.cpp the main loop and the run (mode changes, pacing, the end
// screen), window_input.cpp keys and mouse into the command table,
// window_setup.cpp the window and its renderer, surface_presenter.cpp and
// renderer_presenter.cpp the two render paths, window_chrome.cpp the title,
// cursor, status line, statistics and screenshots; event_wait*.cpp how the
// loop waits. Internal to displays/window.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "displays/window/clip_job.h"
#include "displays/window/crt_mask.h"
#include "displays/window/event_wait.h"
#include "displays/window/frame_mailbox.h"
#include "displays/window/overlay.h"
#include "displays/window/pacing_log.h"
#include "displays/window/picture_layout.h"
#include "displays/window/sharp_scaler.h"
#include "displays/window/study_view.h"
#include "displays/window/window_settings.h"
#include "displays/window/x11_window_guard.h"
#include "run/commands.h"
#include "run/os/system_os.h"
#include "run/player_memory.h"
#include "run/session.h"
#include "run/thumbnail_cache.h"

namespace window_player {

constexpr const char* WINDOW_TITLE = "vgademo";
constexpr int EVENT_WAIT_MS = 50;                  // the longest the main loop sleeps
constexpr int64_t MESSAGE_NS = 1500000000;         // a command's message stays 1.5 s
constexpr int64_t PROGRESS_NS = 2000000000;        // o shows the on-screen display 2 s
constexpr int64_t STATUS_INTERVAL_NS = 250000000;  // the terminal's status line, 4 times a second
constexpr int64_t CURSOR_HIDE_NS = 2000000000;     // the cursor hides after 2 s without moving
constexpr int64_t END_SCREEN_NS = 5000000000;      // the text screen at the end stays 5 s
constexpr int64_t TITLE_INTERVAL_NS = 250000000;   // the title follows the frames 4 times a second
constexpr int64_t CLIP_STALL_NS = 10000000000;     // a quit cancels a clip that wrote no frame for 10 s

using system_os::monotonic_ns;
using system_os::process_cpu_seconds;

// SDL says only "x11 not available" when the X server refuses the
// connection or is not there: the display it tried is named with it.
inline std::string with_x_display(const std::string& reason)
{
    if (reason.find("x11") == std::string::npos && reason.find("X11") == std::string::npos)
        return reason;
    const char* display = SDL_getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return reason + "; DISPLAY is not set";
    return "cannot connect to the X server of display '" + std::string(display) + "': " + reason;
}

inline void no_display(const std::string& reason)
{
    std::fprintf(stderr,
                 "vgademo: no display to open a window on (%s); use --headless to run without one "
                 "or --record FILE to export a video\n",
                 with_x_display(reason).c_str());
}

// True for a window surface that takes 0xFFRRGGBB pixels as they are.
inline bool surface_takes_xrgb(const SDL_Surface* surface)
{
    const SDL_PixelFormat* f = surface->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u &&
           f->Bmask == 0x000000FFu;
}

class Player final : public PlayerView {
public:
    Player(const WindowSettings& settings, WindowMemory* memory)
        : settings_(settings),
          memory_(memory),
          mode_{settings.square_pixels, settings.integer_scale},
          crt_on_(settings.crt),
          study_mode_(settings.study ? StudyMode::state : StudyMode::off),
          osd_visible_(settings.osd)
    {
    }

    int run(Session& session);

    // Demo thread.
    void request_mode(uint8_t mode);
    // Before the frame is published: noted in the pacing record (--pacing).
    void frame_handed(const VgaFrame& frame);
    void frame_published();
    FrameMailbox& mailbox() { return mailbox_; }
    StudyRecorder& study_recorder() { return study_; }

    // What only the window can do, for the command runner.
    std::string view_action(ViewAction action, std::string& error) override;
    std::optional<bool> view_flag(ViewFlag flag) const override;
    std::string set_view_flag(ViewFlag flag, bool on) override;
    std::string screenshot(const std::string& path, bool as_shown, std::string& error) override;
    // clip-to-file PATH ("" for the default name); the message to show.
    std::string clip_to_file(const std::string& path, std::string& error) override;
    void show_message(const std::string& text) override;

private:
    void handle(const SDL_Event& event);
    void handle_key(const SDL_Keysym& key, bool repeat);
    void handle_mouse(const SDL_Event& event);
    void serve_mode_request();
    bool open_window();
    void close_window();
    // Where the window opens: the remembered place, when it is to be used
    // and still fits a screen, else the default size centred.
    SDL_Rect initial_place(const SDL_Rect& usable, bool& fullscreen);
    void remember_place();
    void present();
    void draw_surface(bool full);
    void draw_renderer(bool fresh);
    // True when the CRT look went on with the scale.
    bool draw_picture(const PictureLayout& layout, bool fresh, bool crt);
    void convert_frame();
    void draw_overlay_texture(const PictureRect& dest);
    std::string current_message() const;
    // The study view (window_study.cpp): what decides its repaint, and the
    // paint itself, under the other overlays.
    std::string study_key() const;
    void paint_study_view(OverlayCanvas& canvas, const PictureRect& picture,
                          std::vector<PictureRect>& boxes);
    std::optional<std::pair<int, int>> pointer_pixel() const;
public:
    std::optional<nlohmann::json> study_property(std::string_view name) const override;
private:
    void paint_overlays(OverlayCanvas& canvas, const PictureRect& picture,
                        std::vector<PictureRect>& boxes);
    bool create_renderer();
    void toggle_fullscreen();
    void place_fullscreen(bool fullscreen);
    std::string save_frame(const std::string& path, std::string& error);
    std::string save_view(const std::string& path, std::string& error);
    // The timeline's thumbnails (window_thumbnails.cpp): made again for the
    // bar's width when it changes; the one under the pointer painted.
    void keep_thumbnails(const PictureRect& picture);
    std::string thumbnail_key(const PictureRect& picture) const;
    void paint_hover_thumbnail(OverlayCanvas& canvas, const OsdLayout& layout,
                               const PictureRect& picture, std::vector<PictureRect>& boxes);
    void serve_clip();
    void print_thumbnail_stats() const;
    void relayout();
    void query_host_refresh();
    void print_stats() const;
    void write_pacing() const;
    void quit(int status);
    bool is_fullscreen() const;
    std::string statistics_text() const;
    void update_status_line();
    void update_title();
    void update_cursor();
    void tick_host_rate();
    int wait_ms() const;
    void update_pacing();
    bool holding_end_screen() const;
    // The on-screen display is up: kept on (O), for a moment (o, the mouse),
    // or while the pointer rests on its timeline.
    bool osd_shown() const
    {
        return osd_visible_ || monotonic_ns() < progress_until_ns_ || hover_x_.has_value() || hover_button_ >= 0;
    }
    // What the viewer sees of the run: the session's state, with the
    // player's own pause and speed when it paces the clock (--host-rate).
    SessionState view_state() const;
    // The layout of the picture in the window as it was last drawn.
    PictureLayout current_layout() const;
    // A point of the window in output pixels.
    void to_output(int& x, int& y) const;

    const WindowSettings settings_;
    WindowMemory* const memory_;  // null: nothing remembered between runs
    PictureMode mode_;            // square pixels and whole factors, switched at run time
    bool crt_on_ = false;
    StudyMode study_mode_ = StudyMode::off;
    StudyRecorder study_;  // the newest frames' states, from the demo thread
    StudyPanelCache study_panel_;  // the palette grid and strip as last painted
    StudyFrameParts study_parts_;  // what a paint shows, its room kept from paint to paint
    Session* session_ = nullptr;
    std::optional<CommandRunner> runner_;
    bool quitting_ = false;
    FrameMailbox mailbox_;
    PacingLog pacing_log_;           // --pacing only
    uint64_t pacing_counted_ = 0;    // demo thread: the clock's real-time frames noted
    int64_t start_ns_ = monotonic_ns();
    double start_cpu_ = process_cpu_seconds();

    // Demo thread to main thread.
    std::unique_ptr<EventWait> events_;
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
    bool layout_dirty_ = false;  // the picture's mode changed: lay out again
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
    bool scaled_with_crt_ = false;  // the CPU-scaled texture holds the CRT look
    // Where the overlay was painted over the picture in the window surface
    // (picture coordinates): scaled again on the next draw.
    std::vector<PictureRect> painted_over_;
    std::vector<SDL_Rect> update_rects_;  // what the last draw sent to the screen
    std::vector<PictureRect> overlay_boxes_;
    SDL_Texture* scaled_ = nullptr;
    PictureLayout scaled_layout_;
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(VGA_VRAM_BYTES);
    bool pixels_valid_ = false;  // pixels_ holds shown_
    std::vector<uint32_t> overlay_pixels_;
    CapturedFrame shown_;
    bool have_frame_ = false;
    bool redraw_ = false;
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
    int64_t progress_until_ns_ = 0;  // o: the on-screen display for a moment
    std::string message_;            // the latest command's message, until message_until_ns_
    int64_t message_until_ns_ = 0;
    std::string status_;             // the terminal's status line as last drawn
    int64_t status_ns_ = 0;
    std::string overlay_key_;  // what the overlay showed when last drawn
    bool dragging_ = false;
    // A key press that types a character: its text event names the key.
    bool text_pending_ = false;
    bool text_repeat_ = false;
    bool have_pointer_ = false;  // where the pointer was last seen
    int pointer_x_ = 0, pointer_y_ = 0;
    std::optional<int> hover_x_;  // the pointer over the timeline: its tooltip at this x
    int hover_button_ = -1;        // the on-screen display's button under the pointer
    uint64_t drag_frame_ = 0;
    bool cursor_shown_ = true;
    int64_t last_motion_ns_ = monotonic_ns();
    std::string title_, title_state_;
    int64_t title_ns_ = 0;
    // The text screen at the end.
    bool end_screen_ = false;
    int64_t end_screen_until_ns_ = 0;
    std::vector<uint32_t> text_pixels_;
    // --host-rate: each refresh of the monitor lets the clock go one tick.
    std::optional<int> signal_status_;  // a signal ended the text screen at the end
    int64_t next_tick_ns_ = 0;
    uint64_t ticks_ = 0;
    bool frame_since_tick_ = false;

    // Made in unseen runs of their own (declared last: their threads, which
    // wake the main loop, end first).
    ThumbnailCache thumbnails_;
    PictureRect thumbnails_for_;   // the picture they were made for
    bool thumbnails_failed_ = false;
    int64_t thumbnails_start_ns_ = 0;  // the longest make() kept the main loop (the fork)
    ClipJob clip_;
};

}  // namespace window_player
