// The player's commands, each once: its name, its default keys and mouse
// actions, its help text, and what it does (through the session, or through
// the player's view for what only a display can do: fullscreen, saving the
// view, the on-screen display). A window and the page both take their
// bindings and their help from player_commands(); the README's and the man
// page's key tables are checked against it by a test.
//
// The keys are mpv's defaults (its input.conf) wherever mpv has one. Key
// names are the table's own, not a toolkit's: a printable key is its
// character ("p", "P", ".", "{", "?"), the others are named ("Space",
// "Left", "Shift+Left", "PgUp", "Backspace", "Enter", "Esc", "F12",
// "Ctrl+s", "Alt+Enter"). Mouse actions: "right click", "double click",
// "wheel up", "wheel down". Each display maps its own events onto these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class Session;

enum class CommandId {
    pause,
    frame_step,
    frame_back_step,
    seek_forward,        // 5 s
    seek_back,
    seek_forward_long,   // 60 s
    seek_back_long,
    seek_forward_short,  // 1 s
    seek_back_short,
    next_scene,
    previous_scene,
    restart,
    go_to_frame,         // the number typed before Enter
    speed_down,          // / 1.1
    speed_up,            // x 1.1
    speed_half,
    speed_double,
    speed_reset,
    undo_seek,
    ab_loop,
    loop_all,
    fullscreen,
    escape,              // leaves fullscreen; quits when not fullscreen
    quit,
    save_frame,          // the captured frame, raw
    save_view,           // the picture as shown
    clip_to_file,        // the A-B loop (else the last 5 s) as a clip
    show_progress,
    osd,
    statistics,
    help,
    crt,
    square_pixels,
    integer_scale,
    study,
};

struct PlayerCommand {
    CommandId id;
    std::string_view name;                 // "seek-forward"
    std::array<std::string_view, 3> keys;  // "" for none
    std::string_view mouse;                // "" for none
    std::string_view help;                 // what it does, and where it differs from mpv
    bool by_view;                          // done by the player's view, not the session
    bool repeats;                          // a held key repeats it
};

// Every command, in the order the help lists them.
std::span<const PlayerCommand> player_commands();
// The command a key or a mouse action is bound to, or nullptr.
const PlayerCommand* player_command_for(std::string_view key);
// The keys and mouse actions of a command as the help shows them:
// "Space, p, right click".
std::string player_command_keys(const PlayerCommand& command);
// The help's lines: keys, padded, then what they do; the digits and Enter
// (a typed frame number) and the timeline bar come in their places.
std::span<const std::string> player_help_lines();

// Seeks of the arrow keys, in frames of the 70.086 Hz refresh.
constexpr uint64_t SEEK_SHORT_FRAMES = 70;   // 1 s
constexpr uint64_t SEEK_FRAMES = 350;        // 5 s
constexpr uint64_t SEEK_LONG_FRAMES = 4205;  // 60 s
// "Previous scene" within this many frames of a scene's start goes to the
// scene before (mpv's chapter-seek-threshold: 5 s).
constexpr uint64_t PREVIOUS_SCENE_THRESHOLD_FRAMES = 350;
constexpr double SPEED_STEP = 1.1;
constexpr double MIN_SPEED = 0.125, MAX_SPEED = 4.0;
// The most digits a typed frame number takes (the last frame is 7105).
constexpr size_t TYPED_FRAME_DIGITS = 5;

// What a player does for the commands the session cannot: a window's
// fullscreen and overlays, saving pictures.
class PlayerView {
public:
    virtual ~PlayerView() = default;
    // Does a by_view command; returns the message to show ("" for none).
    virtual std::string view_command(CommandId id) = 0;
    // Shows a short message on the picture for a moment.
    virtual void show_message(const std::string& text) = 0;
};

// Turns keys, mouse actions and commands into the session's controls and the
// view's, with the state the commands keep between them (the number being
// typed, where the last seek came from). One per player; the thread that
// serves the player's input.
class CommandRunner {
public:
    CommandRunner(Session& session, PlayerView& view) : session_(session), view_(view) {}

    // A key or mouse action by its table name; false when nothing is bound
    // to it (nothing happens). repeat: a held key's repetition.
    bool press(std::string_view key, bool repeat = false);
    void run(CommandId id);
    // A seek asked for otherwise (a click on the timeline bar): undoable.
    void seek_to(uint64_t frame);
    // The frame number typed so far ("" when none).
    const std::string& typed() const { return typed_; }

private:
    void seek(uint64_t frame);
    void seek_by(int64_t frames);
    void seek_scene(int direction);
    void change_speed(double factor);  // 0: normal speed
    void toggle_ab_loop();
    bool typing(std::string_view key);

    Session& session_;
    PlayerView& view_;
    std::string typed_;
    std::optional<uint64_t> undo_to_;  // where the last seek came from
};

// The short texts of the messages: "speed 1.1x", "frame 4402 (cloud frame 3)".
std::string command_speed_text(double speed);
