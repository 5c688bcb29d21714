// The runner's properties: mpv's names where mpv has the property, read
// from the session's state or the view, set through the same controls as
// the commands.
#include <algorithm>
#include <cmath>

#include "demo/timeline.h"
#include "run/command_values.h"
#include "run/commands.h"
#include "run/session.h"

namespace {

// Get and set both look names up here, after their own names have failed to match. Nullopt means
// that the name is no view flag.
std::optional<ViewFlag> view_flag_named(std::string_view name)
{
    if (name == "fullscreen")
        return ViewFlag::fullscreen;
    if (name == "crt")
        return ViewFlag::crt;
    if (name == "square-pixels")
        return ViewFlag::square_pixels;
    if (name == "integer-scale")
        return ViewFlag::integer_scale;
    if (name == "osd-level")
        return ViewFlag::osd;
    return std::nullopt;
}

// Index in TIMELINE_SCENES of the scene holding the frame, found by pointer distance from the
// table's start. A frame that belongs to no scene counts as in the last one, so the result can
// index the table directly.
size_t scene_index(uint64_t frame)
{
    const TimelineScene* scene = timeline_scene_of(frame);
    return scene == nullptr ? TIMELINE_SCENES.size() - 1 : static_cast<size_t>(scene - TIMELINE_SCENES.data());
}

std::string on_off(bool on)
{
    return on ? "on" : "off";
}

}  // namespace

// Text form of a property's value: strings come without JSON quotes, null reads as "no" like a
// false flag, and numbers and lists keep their JSON form. cycle_values compares its arguments with
// this text.
std::string CommandRunner::property_text(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? "yes" : "no";
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "no";
    return value.dump();
}

// Answers from one snapshot of the session's state. Pixel, frame-state and palette names go to the
// view before the table lookup, so they need no entry there. Other names need both a table entry
// and a branch below; without a branch the result's data would keep its default.
CommandResult CommandRunner::get_property(std::string_view name) const
{
    // pixel/X/Y stands for 64000 properties, one a pixel.
    if (name.starts_with("pixel/") || name == "frame-state" || name == "palette") {
        std::optional<nlohmann::json> value = view_.study_property(name);
        if (!value)
            return CommandResult::fail("property unavailable");
        return CommandResult{"success", std::move(*value)};
    }
    if (property_entry(name) == nullptr)
        return CommandResult::fail("property not found");
    const SessionState state = session_.state();
    const uint64_t frame = state.position;
    // Frames count from 0, so the count is one more than the last frame. With a last frame of 99,
    // percent-pos on that frame is 99, not 100.
    const uint64_t frames = session_.last_frame() + 1;
    CommandResult result;
    nlohmann::json& data = result.data;
    if (name == "pause")
        data = state.paused;
    else if (name == "speed")
        data = state.speed;
    else if (name == "time-pos")
        data = seconds_of_frame(frame);
    else if (name == "percent-pos")
        data = static_cast<double>(frame) * 100.0 / static_cast<double>(frames);
    else if (name == "duration")
        data = seconds_of_frame(frames);
    else if (name == "estimated-frame-number")
        data = frame;
    else if (name == "estimated-frame-count")
        data = frames;
    else if (name == "chapter")
        data = scene_index(frame);
    else if (name == "chapters")
        data = TIMELINE_SCENES.size();
    else if (name == "chapter-list") {
        data = nlohmann::json::array();
        for (const TimelineScene& scene : TIMELINE_SCENES)
            data.push_back({{"title", scene.name}, {"time", seconds_of_frame(scene.first_frame)}});
    } else if (name == "ab-loop-a" || name == "ab-loop-b") {
        // An unset loop point reads as the string "no", the same word set_property takes to clear
        // it.
        const std::optional<uint64_t> point = name == "ab-loop-a" ? state.ab_a : state.ab_b;
        data = point ? nlohmann::json(seconds_of_frame(*point)) : nlohmann::json("no");
    } else if (name == "loop-file")
        data = state.loop ? nlohmann::json("inf") : nlohmann::json(false);
    else if (name == "seeking")
        data = state.seeking;
    else if (name == "eof-reached")
        data = state.ended;
    else if (name == "scene")
        data = TIMELINE_SCENES[scene_index(frame)].name;
    else if (name == "scene-frame") {
        const TimelineScene& scene = TIMELINE_SCENES[scene_index(frame)];
        // Held to the scene's own last frame, because scene_index gives the last scene for frames
        // outside them all. With first_frame 100 and 50 frames, frame 160 is treated as 149.
        data = timeline_scene_number(scene, std::min(frame, scene.first_frame + scene.frames - 1));
    } else if (name == "data-dir")
        data = info_.data_dir;
    else if (const auto flag = view_flag_named(name)) {
        const std::optional<bool> on = view_.view_flag(*flag);
        if (!on)
            return CommandResult::fail("property unavailable");
        // The view holds only on or off for this flag, so reading gives 3 or 1. A level set as 2
        // therefore reads back as 1.
        data = *flag == ViewFlag::osd ? nlohmann::json(*on ? 3 : 1) : nlohmann::json(*on);
    }
    return result;
}

// Takes the value as text, checks it, and only then changes the session or view, so a refused
// value leaves both untouched. change_property and cycle_values end here too, which gives them the
// same checks, limits and messages.
CommandResult CommandRunner::set_property(std::string_view name, const std::string& value, bool show)
{
    const PropertyEntry* signature = property_entry(name);
    if (signature == nullptr)
        return CommandResult::fail("property not found");
    if (!signature->writable)
        return CommandResult::fail("unsupported");
    const CommandResult invalid = CommandResult::fail("invalid parameter");
    const SessionState state = session_.state();
    if (name == "pause") {
        const auto on = value_flag(value);
        if (!on)
            return invalid;
        session_.set_paused(*on);
        message(show, *on ? "paused" : "play");
    } else if (name == "speed") {
        const auto speed = value_number(value);
        if (!speed || *speed <= 0)
            return invalid;
        // A speed outside the limits is clamped, not refused; only zero, negative or unreadable
        // values fail. The message reads the state again, so it shows the session's speed and not
        // the one asked for.
        session_.set_speed(std::clamp(*speed, MIN_SPEED, MAX_SPEED));
        message(show, "speed " + command_speed_text(session_.state().speed));
    } else if (name == "time-pos" || name == "percent-pos") {
        const auto number = value_number(value);
        if (!number)
            return invalid;
        // A percentage becomes seconds of the whole duration first, so both names share one
        // conversion to frames. For a duration of 200 seconds, 25 percent gives 50 seconds.
        const double seconds =
            name == "time-pos" ? *number : seconds_of_frame(session_.last_frame() + 1) * *number / 100.0;
        // Negative frames are raised to 0 while still signed; cast first, they would become huge
        // unsigned numbers.
        return seek(static_cast<uint64_t>(std::max<int64_t>(frame_of_seconds(seconds), 0)), show);
    } else if (name == "chapter") {
        const auto chapter = value_integer(value);
        if (!chapter || *chapter < 0 || *chapter >= static_cast<int64_t>(TIMELINE_SCENES.size()))
            return invalid;
        return seek(TIMELINE_SCENES[static_cast<size_t>(*chapter)].first_frame, show);
    } else if (name == "ab-loop-a" || name == "ab-loop-b") {
        // Stays empty for "no", which clears this end of the loop. Times past the end are cut to
        // the last frame.
        std::optional<uint64_t> point;
        if (value != "no") {
            const auto seconds = value_number(value);
            if (!seconds || *seconds < 0)
                return invalid;
            point = static_cast<uint64_t>(std::min<int64_t>(frame_of_seconds(*seconds),
                                                            static_cast<int64_t>(session_.last_frame())));
        }
        // set_ab_loop takes both ends at once, so the end not named is passed back unchanged from
        // the snapshot above.
        if (name == "ab-loop-a")
            session_.set_ab_loop(point, state.ab_b);
        else
            session_.set_ab_loop(state.ab_a, point);
        message(show, std::string(name) + ": " + (point ? "frame " + std::to_string(*point) : "no"));
    } else if (name == "loop-file") {
        // Accepts "inf", which get_property gives for a loop that is on, besides the usual flag
        // words.
        const auto on = value == "inf" ? std::optional<bool>(true) : value_flag(value);
        if (!on)
            return invalid;
        session_.set_loop(*on);
        message(show, "loop: " + on_off(*on));
    } else if (const auto flag = view_flag_named(name)) {
        std::optional<bool> on;
        if (*flag == ViewFlag::osd) {
            const auto level = value_integer(value);
            if (!level || *level < 0 || *level > 3)
                return invalid;
            // Levels 0, 1 and 2 all turn the flag off; only 3 turns it on.
            on = *level == 3;
        } else {
            on = value_flag(value);
        }
        if (!on)
            return invalid;
        // A view without this flag returns nullopt. The value has been checked by now, so a bad
        // one reports "invalid parameter" even there.
        if (!view_.view_flag(*flag))
            return CommandResult::fail("property unavailable");
        message(show, view_.set_view_flag(*flag, *on));
    }
    return {};
}

// Reads the current value, works out the next and hands it to set_property as text. The name must
// be in the property table and a second argument, if given, must be a number for properties other
// than chapter, as both are dereferenced without a check.
CommandResult CommandRunner::change_property(const ParsedCommand& command)
{
    const std::string& name = command.args[0];
    const bool show = !command.no_osd;
    const PropertyEntry* signature = property_entry(name);
    if (!signature->writable)
        return CommandResult::fail("unsupported");
    // Chapter steps go to seek_chapter as a relative move instead of through the arithmetic below.
    // A missing or non-integer step counts as 1.
    if (command.name == "add" && name == "chapter")
        return seek_chapter(value_integer(command.args.size() > 1 ? command.args[1] : "1").value_or(1), show);
    CommandResult current = get_property(name);
    if (!current.ok())
        return current;
    if (command.name == "cycle") {
        const nlohmann::json& now = current.data;
        if (now.is_boolean())
            return set_property(name, now.get<bool>() ? "no" : "yes", show);
        // A loop that is off reads as false, so the boolean branch above has already handled it.
        // What arrives here is "inf", which becomes "no".
        if (name == "loop-file")
            return set_property(name, now.is_string() ? "no" : "inf", show);
        if (name == "osd-level")
            return set_property(name, now.get<int>() == 3 ? "1" : "3", show);
        return CommandResult::fail("unsupported");
    }
    // Also stops an unset loop point, which reads as the string "no" and has nothing to add to.
    if (!current.data.is_number())
        return CommandResult::fail("unsupported");
    // Without an argument, add steps by 1, while multiplying by 1 keeps the value.
    const double by = command.args.size() > 1 ? *value_number(command.args[1]) : 1.0;
    const double now = current.data.get<double>();
    const double next = command.name == "add" ? now + by : now * by;
    // JSON prints a double with enough digits to read back as the same number; std::to_string
    // would cut it to six decimals. Integer properties are rounded to the nearest instead, halves
    // away from zero: 2 times 1.25 is 2.5 and becomes 3.
    nlohmann::json text = next;
    return set_property(name, signature->type == std::string_view("integer")
                                  ? std::to_string(static_cast<int64_t>(std::llround(next)))
                                  : text.dump(),
                        show);
}

CommandResult CommandRunner::cycle_values(const ParsedCommand& command)
{
    const std::string& name = command.args[0];
    CommandResult current = get_property(name);
    if (!current.ok())
        return current;
    const std::string now = property_text(current.data);
    // At least one value must follow the name, because an entry is read below even when nothing
    // matches.
    const std::vector<std::string> values(command.args.begin() + 1, command.args.end());
    // The value after the current one (matched as text, as mpv does), else the first.
    size_t next = 0;
    // Numbers also match by value, so "1" finds a speed that reads as "1.0". With 0.5, 1 and 2 at
    // speed 1.0, the match at index 1 selects 2; at speed 2 the remainder wraps to 0.5.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == now || (value_number(values[i]) && value_number(now) &&
                                 *value_number(values[i]) == *value_number(now))) {
            next = (i + 1) % values.size();
            // The first match wins, so a value listed twice is always followed by its first
            // successor: in "a b a c", "a" leads to "b" and "c" is not reached from it.
            break;
        }
    return set_property(name, values[next], !command.no_osd);
}
