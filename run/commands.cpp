#include "run/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "demo/timeline.h"
#include "run/session.h"

namespace {

using enum CommandId;

constexpr PlayerCommand COMMANDS[] = {
    {CommandId::pause, "pause", {"Space", "p"}, "right click", "pause / play", false, false},
    {frame_step, "frame-step", {"."}, "", "one frame on (pauses)", false, true},
    {frame_back_step, "frame-back-step", {","}, "", "one frame back (pauses)", false, true},
    {seek_forward, "seek-forward", {"Right", "Shift+Up"}, "wheel up", "seek 5 s on", false, true},
    {seek_back, "seek-back", {"Left", "Shift+Down"}, "wheel down", "seek 5 s back", false, true},
    {seek_forward_long, "seek-forward-long", {"Up"}, "", "seek 60 s on", false, true},
    {seek_back_long, "seek-back-long", {"Down"}, "", "seek 60 s back", false, true},
    {seek_forward_short, "seek-forward-short", {"Shift+Right"}, "", "seek 1 s on", false, true},
    {seek_back_short, "seek-back-short", {"Shift+Left"}, "", "seek 1 s back", false, true},
    {next_scene, "next-scene", {"PgUp"}, "", "next scene (in the last: its end)", false,
     false},
    {previous_scene, "previous-scene", {"PgDn"}, "",
     "scene start (in its first 5 s: the one before)", false, false},
    {restart, "restart", {"Home"}, "", "frame 0 (not in mpv)", false, false},
    {go_to_frame, "go-to-frame", {"Enter"}, "",
     "after digits: go to that frame (not in mpv)", false, false},
    {speed_down, "speed-down", {"["}, "", "speed / 1.1 (1/8x to 4x)", false, true},
    {speed_up, "speed-up", {"]"}, "", "speed x 1.1", false, true},
    {speed_half, "speed-half", {"{"}, "", "speed / 2", false, false},
    {speed_double, "speed-double", {"}"}, "", "speed x 2", false, false},
    {speed_reset, "speed-reset", {"Backspace"}, "", "normal speed", false, false},
    {undo_seek, "undo-seek", {"Shift+Backspace"}, "", "undo the last seek", false, false},
    {ab_loop, "ab-loop", {"l"}, "", "A-B loop: set A, set B, clear", false, false},
    {loop_all, "loop", {"L"}, "", "loop the run on / off", false, false},
    {fullscreen, "fullscreen", {"f", "F11", "Alt+Enter"}, "double click", "fullscreen", true,
     false},
    {escape, "escape", {"Esc"}, "",
     "leave fullscreen, else quit (mpv: leave only)", true, false},
    {quit, "quit", {"q"}, "", "quit", true, false},
    {save_frame, "screenshot-raw", {"s", "F12"}, "",
     "save the frame as captured (PNG)", true, false},
    {save_view, "screenshot-view", {"Ctrl+s"}, "", "save the picture as shown (PNG)", true,
     false},
    {clip_to_file, "clip-to-file", {"C"}, "",
     "save the A-B loop (else the last 5 s) as a GIF clip (not in mpv)", true, false},
    {show_progress, "show-progress", {"o", "P"}, "", "show the progress bar", true, false},
    {osd, "osd", {"O", "Tab"}, "", "keep the on-screen display on / off", true, false},
    {statistics, "statistics", {"i"}, "", "statistics for a moment", true, false},
    {help, "help", {"?", "F1"}, "", "this list of keys", true, false},
    {crt, "crt", {"c"}, "", "CRT look on / off (not in mpv)", true, false},
    {square_pixels, "square-pixels", {"A"}, "", "square pixels / 4:3 (mpv: aspect)", true, false},
    {integer_scale, "integer-scale", {"n"}, "", "whole-factor scale on / off (not in mpv)", true,
     false},
    {study, "study", {"I"}, "",
     "study view: palette, state, pixel; again: video memory, changes, off (mpv: stats)", true,
     false},
};

std::string frame_text(uint64_t frame)
{
    return timeline_frame_name(frame) + "  " + timeline_clock_text(frame);
}

}  // namespace

std::span<const PlayerCommand> player_commands()
{
    return COMMANDS;
}

const PlayerCommand* player_command_for(std::string_view key)
{
    if (key.empty())
        return nullptr;
    for (const PlayerCommand& command : COMMANDS) {
        if (command.mouse == key)
            return &command;
        for (const std::string_view bound : command.keys)
            if (bound == key)
                return &command;
    }
    return nullptr;
}

std::string player_command_keys(const PlayerCommand& command)
{
    std::string text;
    for (const std::string_view key : command.keys)
        if (!key.empty())
            text += (text.empty() ? "" : ", ") + std::string(key);
    if (!command.mouse.empty())
        text += (text.empty() ? "" : ", ") + std::string(command.mouse);
    return text;
}

std::span<const std::string> player_help_lines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        size_t width = 0;
        for (const PlayerCommand& command : COMMANDS)
            width = std::max(width, player_command_keys(command).size());
        for (const PlayerCommand& command : COMMANDS) {
            std::string keys = player_command_keys(command);
            keys.resize(width + 2, ' ');
            out.push_back(keys + std::string(command.help));
        }
        out.push_back("Click or drag the timeline bar to seek (a scene mark: its start)");
        return out;
    }();
    return lines;
}

std::string command_speed_text(double speed)
{
    char text[32];
    const double inverse = 1.0 / speed;
    if (speed < 1.0 && std::abs(inverse - std::round(inverse)) < 1e-6) {
        std::snprintf(text, sizeof text, "1/%.0fx", std::round(inverse));
        return text;
    }
    std::snprintf(text, sizeof text, "%.2f", speed);
    std::string out = text;
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out + "x";
}

bool CommandRunner::typing(std::string_view key)
{
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
        if (typed_.size() < TYPED_FRAME_DIGITS)
            typed_ += key;
        view_.show_message("go to frame: " + typed_ + "_");
        return true;
    }
    if (typed_.empty())
        return false;
    if (key == "Backspace") {
        typed_.pop_back();
        view_.show_message(typed_.empty() ? "go to frame: cancelled" : "go to frame: " + typed_ + "_");
        return true;
    }
    if (key == "Esc") {
        typed_.clear();
        view_.show_message("go to frame: cancelled");
        return true;
    }
    return false;  // Enter runs go-to-frame; any other key leaves the number for later
}

bool CommandRunner::press(std::string_view key, bool repeat)
{
    if (!repeat && typing(key))
        return true;
    const PlayerCommand* command = player_command_for(key);
    if (command == nullptr || (repeat && !command->repeats))
        return command != nullptr;
    run(command->id);
    return true;
}

void CommandRunner::run(CommandId id)
{
    const SessionState state = session_.state();
    switch (id) {
    case CommandId::pause:
        session_.toggle_paused();
        view_.show_message(state.paused ? "play" : "paused");
        return;
    case CommandId::frame_step:
        session_.step();
        view_.show_message(frame_text(session_.position()));
        return;
    case CommandId::frame_back_step:
        session_.step_back();
        view_.show_message(frame_text(session_.position()));
        return;
    case CommandId::seek_forward:
        return seek_by(static_cast<int64_t>(SEEK_FRAMES));
    case CommandId::seek_back:
        return seek_by(-static_cast<int64_t>(SEEK_FRAMES));
    case CommandId::seek_forward_long:
        return seek_by(static_cast<int64_t>(SEEK_LONG_FRAMES));
    case CommandId::seek_back_long:
        return seek_by(-static_cast<int64_t>(SEEK_LONG_FRAMES));
    case CommandId::seek_forward_short:
        return seek_by(static_cast<int64_t>(SEEK_SHORT_FRAMES));
    case CommandId::seek_back_short:
        return seek_by(-static_cast<int64_t>(SEEK_SHORT_FRAMES));
    case CommandId::next_scene:
        return seek_scene(1);
    case CommandId::previous_scene:
        return seek_scene(-1);
    case CommandId::restart:
        return seek(0);
    case CommandId::go_to_frame: {
        if (typed_.empty())
            return;
        const uint64_t frame = std::stoull(typed_);
        typed_.clear();
        return seek(frame);
    }
    case CommandId::speed_down:
        return change_speed(1.0 / SPEED_STEP);
    case CommandId::speed_up:
        return change_speed(SPEED_STEP);
    case CommandId::speed_half:
        return change_speed(0.5);
    case CommandId::speed_double:
        return change_speed(2.0);
    case CommandId::speed_reset:
        return change_speed(0.0);
    case CommandId::undo_seek:
        if (!undo_to_) {
            view_.show_message("no seek to undo");
            return;
        }
        return seek(*undo_to_);
    case CommandId::ab_loop:
        return toggle_ab_loop();
    case CommandId::loop_all:
        session_.set_loop(!state.loop);
        view_.show_message(state.loop ? "loop: off" : "loop: on");
        return;
    default:
        break;
    }
    if (const std::string message = view_.view_command(id); !message.empty())
        view_.show_message(message);
}

void CommandRunner::seek_to(uint64_t frame)
{
    seek(frame);
}

void CommandRunner::seek(uint64_t frame)
{
    undo_to_ = session_.position();
    frame = std::min(frame, session_.last_frame());
    session_.seek(frame);
    view_.show_message(frame_text(frame));
}

void CommandRunner::seek_by(int64_t frames)
{
    const int64_t target = static_cast<int64_t>(session_.position()) + frames;
    seek(static_cast<uint64_t>(std::max<int64_t>(target, 0)));
}

// The next scene's start (from the last scene: its last frame, as a video
// player's next chapter goes to the end), or this scene's start (the one
// before within its first 5 s).
void CommandRunner::seek_scene(int direction)
{
    const uint64_t frame = session_.position();
    const TimelineScene* scene = timeline_scene_of(frame);
    if (scene == nullptr)
        return;
    const size_t index = static_cast<size_t>(scene - TIMELINE_SCENES.data());
    if (direction > 0) {
        seek(index + 1 < TIMELINE_SCENES.size() ? TIMELINE_SCENES[index + 1].first_frame
                                                : session_.last_frame());
        return;
    }
    const bool near_start = frame - scene->first_frame < PREVIOUS_SCENE_THRESHOLD_FRAMES && index > 0;
    seek(TIMELINE_SCENES[near_start ? index - 1 : index].first_frame);
}

void CommandRunner::change_speed(double factor)
{
    const double current = session_.state().speed;
    const double speed = factor == 0.0 ? 1.0 : std::clamp(current * factor, MIN_SPEED, MAX_SPEED);
    session_.set_speed(speed);
    view_.show_message("speed " + command_speed_text(speed));
}

// As mpv's: the first press sets A where the run is, the second B, the
// third clears both.
void CommandRunner::toggle_ab_loop()
{
    const SessionState state = session_.state();
    const uint64_t at = session_.position();
    if (!state.ab_a) {
        session_.set_ab_loop(at, std::nullopt);
        view_.show_message("A-B loop start: frame " + std::to_string(at));
    } else if (!state.ab_b) {
        session_.set_ab_loop(state.ab_a, at);
        view_.show_message("A-B loop: frames " + std::to_string(std::min(*state.ab_a, at)) + " to " +
                           std::to_string(std::max(*state.ab_a, at)));
    } else {
        session_.set_ab_loop(std::nullopt, std::nullopt);
        view_.show_message("A-B loop cleared");
    }
}
