// The command runner: keys to command lines through the bindings, command
// lines and JSON arrays to the session's controls and the view's. The
// properties are in run/properties.cpp, the tables in run/command_table.cpp.
#include "run/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "demo/timeline.h"
#include "run/command_values.h"
#include "run/frame_text.h"
#include "run/session.h"

namespace {

std::string frame_text(uint64_t frame)
{
    return timeline_frame_name(frame) + "  " + timeline_clock_text(frame);
}

bool has_flag(const ParsedCommand& command, std::string_view flag)
{
    // Argument 0 is the target, so the search starts at 1. Pieces are compared whole: asking for
    // "absolute" does not match "absolute-percent".
    for (size_t i = 1; i < command.args.size(); ++i) {
        std::string_view flags = command.args[i];
        while (true) {
            const size_t plus = flags.find('+');
            if (flags.substr(0, plus) == flag)
                return true;
            if (plus == std::string_view::npos)
                break;
            flags.remove_prefix(plus + 1);
        }
    }
    return false;
}

}  // namespace

// Finds the frame that contains a time by a floor estimate, then corrects it in whole frames.
// Negative times are worked out by magnitude and negated, so a step back covers as many frames as
// the same step forward.
int64_t frame_of_seconds(double seconds)
{
    // Half the int64 range leaves room for seek_command to add a position or the run's length. NaN
    // compares false and takes the negative value.
    if (!std::isfinite(seconds))
        return seconds > 0 ? INT64_MAX / 2 : -(INT64_MAX / 2);
    const double limit = 1e9;  // far past any run: no conversion out of range
    if (std::fabs(seconds) > limit)
        return seconds > 0 ? static_cast<int64_t>(limit) : -static_cast<int64_t>(limit);
    const bool negative = seconds < 0;
    const double t = std::fabs(seconds);
    auto frame = static_cast<int64_t>(std::floor(static_cast<long double>(t) * TIMELINE_RATE_NUM /
                                                 TIMELINE_RATE_DEN));
    // The time a frame starts at, as seconds_of_frame writes it, names it.
    while (seconds_of_frame(static_cast<uint64_t>(frame + 1)) <= t)
        ++frame;
    // The loop above raises an estimate that rounding left short; this one lowers an estimate
    // whose start lies after t. Together they make the time written for frame n lead back to n.
    while (frame > 0 && seconds_of_frame(static_cast<uint64_t>(frame)) > t)
        --frame;
    return negative ? -frame : frame;
}

double seconds_of_frame(uint64_t frame)
{
    // Multiplying first leaves a single rounding, at the division, while the product is below
    // 2^53. frame_of_seconds compares against this exact result, so the two must keep using the
    // same formula.
    return static_cast<double>(frame) * static_cast<double>(TIMELINE_RATE_DEN) /
           static_cast<double>(TIMELINE_RATE_NUM);
}

std::string command_speed_text(double speed)
{
    char text[32];
    const double inverse = 1.0 / speed;
    // Slow speeds with a whole inverse read as a fraction: 0.25 gives "1/4x", while 0.75 has the
    // inverse 1.333 and ends as "0.75x". The tolerance absorbs rounding in the speed and its
    // inverse.
    if (speed < 1.0 && std::abs(inverse - std::round(inverse)) < 1e-6) {
        std::snprintf(text, sizeof text, "1/%.0fx", std::round(inverse));
        return text;
    }
    std::snprintf(text, sizeof text, "%.2f", speed);
    std::string out = text;
    for (char& c : out)
        if (c == ',')
            c = '.';  // (a locale's decimal comma)
    // The comma has to be a point by now, or it would survive the last trim. Zeros are cut back to
    // the point at most: 1.50 becomes 1.5, 2.00 becomes 2, and 100.00 keeps the zeros of 100.
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out + "x";
}

void CommandRunner::message(bool show, const std::string& text)
{
    if (show && !text.empty())
        view_.show_message(text);
}

// Collects a frame number in typed_ and returns true when the key is used up. Backspace and Esc
// count as editing only while a number is pending; otherwise they go on to their bindings.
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
    // Enter keeps the number, because go-to-frame without an argument reads it from typed_ in
    // execute.
    if (key != "Enter")
        typed_.clear();  // any other key's command drops the number
    return false;
}

bool CommandRunner::press(std::string_view key, bool repeat)
{
    // Repeats from a held key skip number entry, so a long press on a digit adds it once.
    if (!repeat && typing(key))
        return true;
    const KeyBinding* binding = binding_for(bindings_, key);
    if (binding == nullptr || binding->command.empty())
        return false;
    ParsedCommand command;
    std::string error;
    if (!parse_command_line(binding->command, command, error))
        return false;
    const CommandSignature* signature = command_signature(command.name);
    // The repeat is swallowed but reported as used, so the caller does not take the key for an
    // unbound one.
    if (repeat && (signature == nullptr || !signature->repeats))
        return true;
    const CommandResult result = execute(command);
    if (!result.ok() && result.error != "unsupported")
        view_.show_message(command_line_text(command) + ": " + result.error);
    return true;
}

CommandResult CommandRunner::execute_line(std::string_view line)
{
    ParsedCommand command;
    std::string error;
    if (!parse_command_line(line, command, error))
        return CommandResult::fail("invalid parameter");
    return execute(command);
}

CommandResult CommandRunner::execute_json(const nlohmann::json& array)
{
    ParsedCommand command;
    std::string error;
    if (!parse_command_json(array, command, error))
        return CommandResult::fail("invalid parameter");
    return execute(command);
}

// Commands from keys, text lines and JSON all meet here. The name is checked first, then the
// properties, then the remaining arguments, before a branch runs. Branches that index args without
// a test depend on the table marking those arguments as required.
CommandResult CommandRunner::execute(const ParsedCommand& command)
{
    const CommandSignature* signature = command_signature(command.name);
    if (signature == nullptr || signature->by_client)
        return CommandResult::fail(signature == nullptr ? "invalid parameter" : "unsupported");
    // Runs before check_arguments, whose failure would turn an unknown property into a plain
    // "invalid parameter". The argument count is still unchecked here, hence both bounds.
    for (size_t i = 0; i < signature->args.size() && i < command.args.size(); ++i)
        if (signature->args[i].kind == ArgKind::property && property_entry(command.args[i]) == nullptr)
            return CommandResult::fail("property not found");
    if (!check_arguments(*signature, command).empty())
        return CommandResult::fail("invalid parameter");
    const std::string& name = command.name;
    const bool show = !command.no_osd;
    // Any other command drops a typed frame number; reading a property
    // (a script or a face watching the state) leaves it.
    if (name != "go-to-frame" && name != "keypress" && name != "get_property" && name != "get_property_string")
        typed_.clear();
    const std::vector<std::string>& args = command.args;
    if (name == "seek")
        return seek_command(command);
    if (name == "revert-seek") {
        if (!undo_to_) {
            message(show, "no seek to undo");
            return CommandResult::fail("error running command");
        }
        // seek takes the frame by value and then saves the current position in undo_to_, so
        // reverting twice returns: after a seek from 100 to 500, the first revert goes to 100 and
        // the second to 500.
        return seek(*undo_to_, show);
    }
    if (name == "frame-step" || name == "frame-back-step") {
        if (name == "frame-step")
            session_.step();
        else
            session_.step_back();
        message(show, frame_text(session_.position()));
        return {};
    }
    if (name == "go-to-frame") {
        // Copied before typed_ is cleared; clearing ahead of the checks means a rejected number
        // does not linger for the next Enter.
        std::string text = args.empty() ? typed_ : args[0];
        typed_.clear();
        uint64_t frame = 0;
        std::string why;
        if (text.empty() || !frame_from_text(text, frame, why)) {
            // A typed number past the end goes to the last frame.
            if (args.empty() && !text.empty())
                return seek(session_.last_frame(), show);
            return CommandResult::fail("invalid parameter");
        }
        return seek(frame, show);
    }
    if (name == "set" || name == "set_property" || name == "set_property_string")
        return set_property(args[0], args[1], show && name == "set");
    if (name == "get_property")
        return get_property(args[0]);
    if (name == "get_property_string") {
        CommandResult result = get_property(args[0]);
        if (result.ok())
            result.data = property_text(result.data);
        return result;
    }
    if (name == "add" || name == "multiply" || name == "cycle")
        return change_property(command);
    if (name == "cycle-values")
        return cycle_values(command);
    if (name == "ab-loop")
        return ab_loop(show);
    if (name == "screenshot")
        return screenshot("", args.empty() ? "video" : args[0], show);
    if (name == "screenshot-to-file")
        return screenshot(args[0], args.size() > 1 ? args[1] : "video", show);
    if (name == "show-text") {
        view_.show_message(args[0]);
        return {};
    }
    // press passes the key to typing, which extends or drops typed_ itself, so the clearing above
    // must leave keypress out.
    if (name == "keypress")
        return press(key_from_mpv_name(args[0])) ? CommandResult{} : CommandResult::fail("invalid parameter");
    if (name == "clip-to-file") {
        std::string error;
        const std::string text = view_.clip_to_file(args.empty() ? "" : args[0], error);
        if (!error.empty())
            return CommandResult::fail(error);
        message(show, text);
        return {};
    }
    // Names with a branch above do not get this far. A non-empty page_only hands the name itself
    // to the view, so the branches below serve only commands where it is empty.
    if (!signature->page_only.empty()) {
        std::string error;
        const std::string text = view_.page_action(name, error);
        if (!error.empty())
            return CommandResult::fail(error);
        message(show, text);
        return {};
    }
    if (name == "study")
        return view_action(ViewAction::study, show);
    if (name == "show-progress")
        return view_action(ViewAction::show_progress, show);
    if (name == "statistics")
        return view_action(ViewAction::statistics, show);
    if (name == "help")
        return view_action(ViewAction::help, show);
    if (name == "leave-fullscreen-or-quit")
        return view_action(ViewAction::leave_fullscreen_or_quit, show);
    if (name == "quit")
        return view_action(ViewAction::quit, show);
    // A table entry without a branch ends here; press shows no message for this error.
    return CommandResult::fail("unsupported");
}

CommandResult CommandRunner::view_action(ViewAction action, bool show)
{
    std::string error;
    const std::string text = view_.view_action(action, error);
    if (!error.empty())
        return CommandResult::fail(error);
    message(show, text);
    return {};
}

CommandResult CommandRunner::screenshot(const std::string& path, const std::string& mode, bool show)
{
    std::string error;
    const std::string text = view_.screenshot(path, mode != "video", error);
    if (!error.empty()) {
        message(show, error);
        return CommandResult::fail("error running command");
    }
    message(show, text);
    return {};
}

void CommandRunner::seek_to(uint64_t frame)
{
    seek(frame, true);
}

CommandResult CommandRunner::seek(uint64_t frame, bool show)
{
    // Saved before the session moves, since position() is the place to return to only until then.
    // Frame steps bypass this method and leave undo_to_ as it was.
    undo_to_ = session_.position();
    frame = std::min(frame, session_.last_frame());
    session_.seek(frame);
    message(show, frame_text(frame));
    return {};
}

CommandResult CommandRunner::seek_command(const ParsedCommand& command)
{
    // Dereferenced without a test, so execute must have passed this argument through
    // check_arguments as a required number.
    const double target = *value_number(command.args[0]);
    const int64_t position = static_cast<int64_t>(session_.position());
    const int64_t frames = static_cast<int64_t>(session_.last_frame()) + 1;
    // A percentage of the run's frames, toward zero.
    auto percent_frames = [&](double p) {
        // The clamp limits the product to 10000 times the run's length before the integer cast.
        // With 1000 frames, 50 gives 500, and -12.55 gives -125.5, cut to -125.
        const long double x = std::clamp(static_cast<long double>(p), -1e6L, 1e6L) * frames / 100;
        return static_cast<int64_t>(std::trunc(x));
    };
    int64_t frame = 0;
    // Without one of these flags the target is a time relative to the position. A negative
    // absolute time counts back from the end: in a run of 1000 frames, a target worth -300 frames
    // lands on 700.
    if (has_flag(command, "absolute-percent"))
        frame = percent_frames(target);
    else if (has_flag(command, "relative-percent"))
        frame = position + percent_frames(target);
    else if (has_flag(command, "absolute"))
        frame = target < 0 ? frames + frame_of_seconds(target) : frame_of_seconds(target);
    else
        frame = position + frame_of_seconds(target);
    // Clamped while still signed: a negative frame cast to uint64_t would become huge, and seek
    // would then go to the last frame instead of the first.
    return seek(static_cast<uint64_t>(std::clamp<int64_t>(frame, 0, frames - 1)), !command.no_osd);
}

// mpv's add chapter: on to the next scene's start (from the last scene: its
// last frame, as a video player's next chapter goes to the end), or back to
// this scene's start (the one before within its first 5 s).
CommandResult CommandRunner::seek_chapter(int64_t by, bool show)
{
    const uint64_t frame = session_.position();
    const TimelineScene* scene = timeline_scene_of(frame);
    // Succeeds without seeking, so undo_to_ is left alone.
    if (scene == nullptr || by == 0)
        return {};
    int64_t index = scene - TIMELINE_SCENES.data();
    const int64_t count = static_cast<int64_t>(TIMELINE_SCENES.size());
    if (by > 0) {
        index += by;
        return seek(index < count ? TIMELINE_SCENES[static_cast<size_t>(index)].first_frame
                                  : session_.last_frame(),
                    show);
    }
    if (frame - scene->first_frame < PREVIOUS_SCENE_THRESHOLD_FRAMES)
        --index;
    // The first step back is spent on reaching this scene's own start, hence the + 1. From index
    // 3, a by of -1 stays at 3, or gives 2 if the threshold lowered the index; -2 gives 2 or 1.
    // Results below 0 become the first scene.
    index += by + 1;
    return seek(TIMELINE_SCENES[static_cast<size_t>(std::max<int64_t>(index, 0))].first_frame, show);
}

// Each call moves one step through set A, set B and clear, chosen from the points the session
// holds at that moment.
CommandResult CommandRunner::ab_loop(bool show)
{
    const SessionState state = session_.state();
    const uint64_t at = state.position;
    if (!state.ab_a) {
        session_.set_ab_loop(at, std::nullopt);
        message(show, "A-B loop: A at frame " + std::to_string(at));
    } else if (!state.ab_b) {
        // The points are passed on in the order they were set; only the message sorts them, so A
        // at 300 and B at 120 reads "frames 120 to 300".
        session_.set_ab_loop(state.ab_a, at);
        message(show, "A-B loop: frames " + std::to_string(std::min(*state.ab_a, at)) + " to " +
                          std::to_string(std::max(*state.ab_a, at)));
    } else {
        session_.set_ab_loop(std::nullopt, std::nullopt);
        message(show, "A-B loop cleared");
    }
    return {};
}
