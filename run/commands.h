// The player's commands, each once, as mpv has them: a table of commands by
// name with typed arguments (`seek <target> [<flags>]`), a table of
// properties (get, set, cycle, observe), and the key bindings as data, key to
// command line (`Right seek 5`, `[ multiply speed 1/1.1`), one table for the
// window and the page's differences from it. The window, the page (through
// its WebAssembly module) and the JSON IPC all run commands through a
// CommandRunner over the session; what only a face can do (fullscreen, a
// picture as shown, its overlays, quitting) goes through its PlayerView.
//
// Names are mpv's wherever mpv has the command or property, our own only for
// what mpv lacks. Key names are the table's own, not a toolkit's: a printable
// key is the character it types ("p", "P", ".", "{", "?"), the others are
// named ("Space", "Left", "Shift+Left", "PgUp", "Backspace", "Enter", "Esc",
// "F12", "Ctrl+s", "Alt+Enter"); mouse actions: "right click", "double
// click", "wheel up", "wheel down". Each face maps its own events onto these.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/command_parse.h"

class Session;

// What a command or a property access answers: mpv's error string
// ("success", "invalid parameter", "property not found", "property
// unavailable", "unsupported", "error running command") and its data.
struct CommandResult {
    std::string error = "success";
    nlohmann::json data;  // null when the command gives nothing back
    bool ok() const { return error == "success"; }
    // As mpv's JSON IPC answers: {"error": ..., "data": ...} ("data" only
    // on success).
    nlohmann::json reply() const
    {
        nlohmann::json out = {{"error", error}};
        if (ok())
            out["data"] = data;
        return out;
    }
    static CommandResult fail(std::string error) { return CommandResult{std::move(error), nullptr}; }
};

// Argument kinds of the command table.
enum class ArgKind {
    number,    // a real: 5, -1.5, 1/1.1
    integer,   // a whole number
    text,      // anything
    choice,    // one of `choices`, or several joined by + when `flags`
    property,  // a property's name
};

struct ArgSignature {
    std::string_view name;
    ArgKind kind;
    bool optional = false;
    std::string_view choices = {};  // "relative|absolute|..." for choice
    bool flags = false;             // choices may be joined by +
    bool rest = false;              // takes every argument left (cycle-values)
};

struct CommandSignature {
    std::string_view name;
    std::vector<ArgSignature> args;
    std::string_view help;
    bool repeats = false;   // a held key repeats it (seeks, steps, speed)
    bool by_client = false; // served by the caller's connection (observe_property)
    // The page's own: only a page can do it (its help says why); a window
    // and the IPC answer "unsupported".
    std::string_view page_only = {};
};

struct PropertyEntry {
    std::string_view name;
    std::string_view type;  // "flag", "number", "integer", "text", "list", "choice"
    bool writable;
    std::string_view help;
};

// One key binding: the key, the command line it runs, and what the help
// says of it ("" for a key that shares the line above's help).
struct KeyBinding {
    std::string_view key;
    std::string_view command;  // "" : nothing (a face's deliberate gap)
    std::string_view help;
};

// A binding where the page must differ from the window, and why.
struct BindingDifference {
    KeyBinding binding;
    std::string_view why;
};

std::span<const CommandSignature> command_specs();
const CommandSignature* command_signature(std::string_view name);
std::span<const PropertyEntry> property_specs();
const PropertyEntry* property_entry(std::string_view name);

// The window's bindings, in the order the help lists them.
std::span<const KeyBinding> window_bindings();
// The page's differences from the window's bindings: a window's key
// replaced or unbound, or a key of the page's own (after the window's).
std::span<const BindingDifference> page_binding_differences();
// The page's bindings: the window's with the differences applied, then the
// page's own keys.
std::vector<KeyBinding> page_bindings();
// The binding of a key in a table, or nullptr.
const KeyBinding* binding_for(std::span<const KeyBinding> bindings, std::string_view key);
// mpv's name of a key ("RIGHT", "Shift+RIGHT", "SPACE", "BS", "PGUP",
// "MBTN_RIGHT", "WHEEL_UP", "KP_ENTER") as the table's ("Right", ...); a name
// that is already the table's comes back as it is.
std::string key_from_mpv_name(std::string_view key);

// The bindings as the help groups them: one row a help text, its key and
// the keys of the same command line after it ("Space, p, k, right click").
struct BindingRow {
    std::vector<std::string_view> keys;
    std::string_view command;
    std::string_view help;
};
std::vector<BindingRow> binding_rows(std::span<const KeyBinding> bindings);
// The help's lines: the keys of a row, padded, then what they do; the
// timeline bar at the end.
std::vector<std::string> binding_help_lines(std::span<const KeyBinding> bindings);
// The window's help lines (binding_help_lines of window_bindings()).
std::span<const std::string> player_help_lines();
// What `--input-keylist` and `--input-cmdlist` print: one key a line with
// its command line; one command a line with its arguments, then the
// properties.
std::string input_key_list(std::span<const KeyBinding> bindings);
// The page's (`--input-keylist-page`): its bindings as input_key_list gives
// them, each difference from the window with its reason after a #, and the
// window's keys the page leaves unbound as comment lines.
std::string page_key_list();
std::string input_command_list();
// The bindings for a face outside C++ (the page): {"bindings": [{"key",
// "command", "help"}, ...], "help": [the help's lines], "differences":
// [{"key", "command", "why"}, ...] (the page's from the window's)}.
nlohmann::json bindings_json(std::span<const KeyBinding> bindings);

// Frames of the 70.086 Hz refresh.
constexpr uint64_t SEEK_SHORT_FRAMES = 70;   // 1 s
constexpr uint64_t SEEK_FRAMES = 350;        // 5 s
constexpr uint64_t SEEK_LONG_FRAMES = 4205;  // 60 s
// "Previous scene" within this many frames of a scene's start goes to the
// scene before (mpv's chapter-seek-threshold: 5 s).
constexpr uint64_t PREVIOUS_SCENE_THRESHOLD_FRAMES = 350;
constexpr double MIN_SPEED = 0.125, MAX_SPEED = 4.0;
// The most digits a typed frame number takes (the last frame is 7105).
constexpr size_t TYPED_FRAME_DIGITS = 5;

// The frame on the screen `seconds` into the run: floor(t x 125875/1796),
// as every time option does; and the time a frame starts at, which maps
// back to the frame.
int64_t frame_of_seconds(double seconds);
double seconds_of_frame(uint64_t frame);

// What only a face can do.
enum class ViewAction { quit, leave_fullscreen_or_quit, show_progress, statistics, help, study };
enum class ViewFlag { fullscreen, osd, crt, square_pixels, integer_scale };

class PlayerView {
public:
    virtual ~PlayerView() = default;
    // Does an action; returns the message to show ("" for none), or sets
    // error (mpv's "unsupported" for what this face cannot do).
    virtual std::string view_action(ViewAction action, std::string& error) = 0;
    // A view's switch: its state, or nullopt when this face has none.
    virtual std::optional<bool> view_flag(ViewFlag flag) const = 0;
    // Sets it; returns the message to show.
    virtual std::string set_view_flag(ViewFlag flag, bool on) = 0;
    // Saves a picture: the frame as captured (320 x 200) or, as_shown, the
    // picture as the face shows it; to `path`, or ("") to the face's usual
    // name. Returns the message to show; error on failure.
    virtual std::string screenshot(const std::string& path, bool as_shown, std::string& error) = 0;
    // Saves the A-B loop (else the last 5 s) as a GIF clip, to `path` or
    // ("") the face's usual name; returns the message to show.
    virtual std::string clip_to_file(const std::string& /*path*/, std::string& error)
    {
        error = "unsupported";
        return {};
    }
    // A command of the page's own (CommandSignature::page_only: a link, the
    // embed code, "Make it yours"); returns the message to show. A window
    // has none.
    virtual std::string page_action(std::string_view /*name*/, std::string& error)
    {
        error = "unsupported";
        return {};
    }
    // Shows a short message on the picture for a moment.
    virtual void show_message(const std::string& text) = 0;
    // The study properties of the frame on the screen: frame-state (as a
    // line of --state), palette (256 [r, g, b] of 6 bits) and pixel/X/Y
    // ({x, y, index, rgb}); nullopt when the face has no frame (or no such
    // pixel).
    virtual std::optional<nlohmann::json> study_property(std::string_view /*name*/) const
    {
        return std::nullopt;
    }
};

// What the runner knows of the run besides the session.
struct RunnerInfo {
    std::string data_dir;  // the data folder the run reads
};

// Runs commands and keys over a session and a face's view, with the state
// commands keep between them (the number being typed, where the last seek
// came from). One per face; called on the thread that serves the face.
class CommandRunner {
public:
    CommandRunner(Session& session, PlayerView& view, RunnerInfo info = {},
                  std::span<const KeyBinding> bindings = window_bindings())
        : session_(session), view_(view), info_(std::move(info)), bindings_(bindings)
    {
    }

    // A key or mouse action by its table name; false when nothing is bound
    // to it (nothing happens). repeat: a held key's repetition. Digits are
    // a frame number being typed (Enter goes there, Backspace takes one
    // back, Esc drops it; any other key drops it and does its command).
    bool press(std::string_view key, bool repeat = false);
    // A parsed command, a command line, a JSON array.
    CommandResult execute(const ParsedCommand& command);
    CommandResult execute_line(std::string_view line);
    CommandResult execute_json(const nlohmann::json& array);
    CommandResult get_property(std::string_view name) const;
    CommandResult set_property(std::string_view name, const std::string& value, bool show = true);
    // A property's value as mpv's *_string variants give it.
    static std::string property_text(const nlohmann::json& value);
    // A seek asked for otherwise (a click on the timeline bar): undoable.
    void seek_to(uint64_t frame);
    // The frame number typed so far ("" when none).
    const std::string& typed() const { return typed_; }
    std::span<const KeyBinding> bindings() const { return bindings_; }

private:
    bool typing(std::string_view key);
    CommandResult seek(uint64_t frame, bool show);
    CommandResult seek_command(const ParsedCommand& command);
    CommandResult seek_chapter(int64_t by, bool show);
    CommandResult change_property(const ParsedCommand& command);
    CommandResult cycle_values(const ParsedCommand& command);
    CommandResult ab_loop(bool show);
    CommandResult view_action(ViewAction action, bool show);
    CommandResult screenshot(const std::string& path, const std::string& mode, bool show);
    void message(bool show, const std::string& text);

    Session& session_;
    PlayerView& view_;
    RunnerInfo info_;
    std::span<const KeyBinding> bindings_;
    std::string typed_;
    std::optional<uint64_t> undo_to_;  // where the last seek came from
};

// The short texts of the messages: "speed 1.1x".
std::string command_speed_text(double speed);
