/*
 * Turns the command line into HostOptions, or into one error line at the first thing wrong.
 * split_values first rewrites --name=value into separate words, then the loop in
 * host_parse_options reads the words in order, and the checks after it judge the options together.
 * The order of those checks counts: the displays decide whether the run is headless, a headless
 * run may then get its last frame from them, and the range checks use that result. Display options
 * come from display_kinds(), which supplies their flags, help and checks, so they are not spelled
 * out in the parser.
 */
#include "host/options.h"

#include <algorithm>
#include <charconv>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "host/data_dir.h"
#include "run/frame_text.h"

namespace {

// Used by the help and by the --scene error, so both follow the timeline's table. Three scenes
// read as "a (n), b (n) or c (n)", n being the first frame.
std::string scene_names()
{
    std::string names;
    for (size_t i = 0; i < TIMELINE_SCENES.size(); ++i) {
        const TimelineScene& scene = TIMELINE_SCENES[i];
        names += (i == 0 ? "" : i + 1 == TIMELINE_SCENES.size() ? " or " : ", ") +
                 std::string(scene.name) + " (" + std::to_string(scene.first_frame) + ")";
    }
    return names;
}

// True for the options that are followed by a value.
bool takes_value(std::string_view flag)
{
    // A general option that takes a value must stand here as well as in the parser's loop. Left
    // out, its --name=value form would be refused as a switch with a value, and the message for
    // giving it twice would not show the values.
    for (const char* general :
         {"--start-at", "--scene", "--end-at", "--pause-at", "--data", "--ab-loop-a", "--ab-loop-b",
          "--input-ipc-server"})
        if (flag == general)
            return true;
    // A display's options carry this in their own table, so a new display needs no change here.
    if (const DisplayKind* kind = display_kind_with_flag(flag))
        for (const DisplayOption& option : kind->options)
            if (option.flag == flag)
                return option.takes_value;
    return false;
}

}  // namespace

std::string host_usage()
{
    // The raw strings are printed as typed, so their line breaks and columns are the layout the
    // user sees. Scene names, data file names and the displays' help are spliced in from their
    // tables.
    std::string text = R"(Usage: vgademo [OPTION]...
   or: vgademo FILE|DIR   play a picture or 3D model (through vgademo-make,
                          into a temporary folder) or a data folder
Plays the VGA demo: three scenes (swarm, cloud, lens) in 320 x 200 with 256
colours at the VGA refresh of 70.086 Hz, then prints the credit line.

Which frames (for every display): N is a frame number from 0 to 7105, or a
time of the run naming the frame on the screen then (62.5s, 1:02, 1:02.5)
  --start-at N          the first frame shown: frames 0..N-1 are played at
                        full speed unseen
  --scene NAME          start at a scene: )" + scene_names() + R"(
  --end-at N            the last frame played (included); the run ends there
  --pause-at N          in a window: pause when frame N is on the screen
  --loop                in a window: play again at the end, for ever (from
                        --start-at when --end-at is given, else from frame 0)
  --ab-loop-a N, --ab-loop-b N
                        in a window: an A-B loop, as the l key sets one:
                        playing on past frame B goes back to frame A (a
                        seek past B plays on); either alone loops from the
                        first frame shown or to the last
  --resume              in a window: start (playing) at the frame where the
                        last window run of the same data folder was quit; at
                        frame 0 when none was saved (or that run reached its
                        end); one line on standard error says which
)";
    // The text so far ends in a line break, so the one added here leaves a blank line before each
    // display's help.
    for (const DisplayKind& kind : display_kinds())
        text += "\n" + std::string(kind.help);
    text += R"(
General:
  --headless            run the whole demo on the virtual clock, no window
  --data DIR            directory holding )" + std::string(DEMO_DATA_FILES[0]) + ", " +
                        DEMO_DATA_FILES[1] + " and\n                        " + DEMO_DATA_FILES[2] + R"( (default: the current directory if it holds
                        them, else the data files installed with the demo)
)";
    if (data_dir_falls_back_to_source())
        text += "                        (this source build, run from its build folder, also\n"
                "                        plays the source tree's data/)\n";
    text += R"(  --no-remember         in a window: open at the usual place, not where the
                        window last was, and keep neither the window's place
                        nor where the run stopped (--resume still reads the
                        place saved before). Both are kept in
                        $XDG_STATE_HOME/vgademo (~/.local/state/vgademo;
                        Windows: %LOCALAPPDATA%\vgademo)
  --timeline            print the scenes (name, first frame, frames, the
                        scene's number of its first frame) and exit
  --input-keylist       print the window's key bindings (key, command line)
                        and exit
  --input-keylist-page  print the page's (each difference from the window's
                        with its reason after a #) and exit
  --input-cmdlist       print the commands with their arguments and the
                        properties, and exit
  --input-ipc-server PATH
                        in a window: mpv's JSON IPC on a Unix socket at PATH
                        (the user's only; removed at exit; Windows: the
                        named pipe \\.\pipe\PATH): one JSON object
                        a line, {"command": ["seek", 5], "request_id": 1}
                        gets {"error": "success", "data": null,
                        "request_id": 1}; the commands of --input-cmdlist

Every option also takes mpv's form --name=value (--start-at=4400); a switch
takes =yes or =no.
  --help                show this help and exit
  --version             show the version and exit

Exit status: 0 when the demo ran to the end, 1 on an error, 2 on a bad
command line, 128 + N when signal N (Ctrl-C: 130) stopped the run.
)";
    return text;
}

namespace {

// mpv's --name=value as --name value; a switch's =yes as the switch, =no
// as nothing. False with an error for a switch given another value.
bool split_values(const std::vector<std::string>& given, std::vector<std::string>& args, std::string& error)
{
    for (const std::string& arg : given) {
        const size_t equals = arg.find('=');
        // Only the first = divides: --data=a=b becomes --data and a=b. A word without leading
        // dashes passes whole, so the separate value in --data a=b is not cut.
        if (arg.rfind("--", 0) != 0 || equals == std::string::npos) {
            args.push_back(arg);
            continue;
        }
        const std::string flag = arg.substr(0, equals);
        const std::string value = arg.substr(equals + 1);
        // An empty value is passed on as an empty word: --start-at= is refused later, where the
        // option asks for a non-empty value.
        if (takes_value(flag)) {
            args.push_back(flag);
            args.push_back(value);
        } else if (value == "yes") {
            args.push_back(flag);
        } else if (value != "no") {
            // Reached for values other than yes and no. A switch with =no has left no word behind,
            // so --loop=no --loop counts as --loop given once.
            error = "option " + flag + " takes no value ('" + value + "'); give " + flag + " alone, or =yes or =no";
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<HostOptions> host_parse_options(const std::vector<std::string>& given_args,
                                              std::string& error)
{
    // Clashes over the first frame are found while reading; rules that need the whole line wait
    // until after the loop, so that the order of the options does not matter to them.
    std::vector<std::string> args;
    if (!split_values(given_args, args, error))
        return std::nullopt;
    HostOptions options;
    std::map<std::string, std::string, std::less<>> given;  // option: its first value
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the following word and moves i onto it, so the loop does not read it again as an
        // option. arg stays bound to the option's own word, which is why the messages can still
        // name it after the step. The word is taken whatever it looks like, even with leading
        // dashes.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = args[++i];
            if (out.empty()) {
                error = "option " + arg + " needs a non-empty value";
                return false;
            }
            return true;
        };
        // Like value, but the word must also be a frame or time that frame_from_text accepts; its
        // reason is added to the message.
        auto frame = [&](uint64_t& out) {
            std::string text;
            if (!value(text))
                return false;
            std::string why;
            if (!frame_from_text(text, out, why)) {
                error = "bad " + arg + " '" + text + "': " + why;
                return false;
            }
            return true;
        };
        // An option given twice could only take one of its values.
        if (arg != "--help" && arg != "-h" && arg != "--version" && arg != "--headless") {
            // Kept only for the message: --start-at 5 --start-at 7 reports '5', then '7'. For a
            // switch it is merely the word that happens to follow, and the message leaves it out.
            const std::string next = i + 1 < args.size() ? args[i + 1] : "";
            const auto [previous, first] = given.try_emplace(arg, next);
            if (!first) {
                error = takes_value(arg) ? arg + " is given twice ('" + previous->second + "', then '" +
                                          next + "'); give it once"
                                    : arg + " is given twice; give it once";
                return std::nullopt;
            }
        }
        if (arg == "--help" || arg == "-h") {
            // Only noted here; reading goes on, so a mistake later on the line is still an error
            // even with --help.
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--timeline") {
            options.timeline = true;
        } else if (arg == "--input-keylist") {
            options.input_keylist = true;
        } else if (arg == "--input-keylist-page") {
            options.input_keylist_page = true;
        } else if (arg == "--input-cmdlist") {
            options.input_cmdlist = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--loop") {
            options.loop = true;
        } else if (arg == "--resume") {
            // --start-at and --scene make the same test against --resume, so the clash is found
            // whichever comes first. start_at_option remembers which of the two to name.
            if (options.start_given) {
                error = "--resume and " + std::string(options.start_at_option) +
                        " both choose the first frame; give one of them";
                return std::nullopt;
            }
            options.resume = true;
        } else if (arg == "--no-remember") {
            options.remember = false;
        } else if (arg == "--start-at") {
            if (options.resume) {
                error = "--resume and --start-at both choose the first frame; give one of them";
                return std::nullopt;
            }
            // A repeated --start-at was refused above, so a start already given must have come
            // from --scene.
            if (options.start_given) {
                error = "--start-at and --scene both choose the first frame; give one of them";
                return std::nullopt;
            }
            if (!frame(options.start_at))
                return std::nullopt;
            // A flag of its own, because frame 0 is a valid choice and the number alone could not
            // tell that it was given.
            options.start_given = true;
            options.start_at_option = "--start-at";
        } else if (arg == "--scene") {
            std::string name;
            if (!value(name))
                return std::nullopt;
            // Looked up before the clashes are tested, so a misspelt name is reported first.
            const TimelineScene* scene = timeline_scene_named(name);
            if (scene == nullptr) {
                error = "bad --scene '" + name + "': give " + scene_names();
                return std::nullopt;
            }
            if (options.resume) {
                error = "--resume and --scene both choose the first frame; give one of them";
                return std::nullopt;
            }
            if (options.start_given) {
                error = "--start-at and --scene both choose the first frame; give one of them";
                return std::nullopt;
            }
            options.start_at = scene->first_frame;
            options.start_given = true;
            options.start_at_option = "--scene";
        } else if (arg == "--pause-at" || arg == "--end-at") {
            // Read into a plain number first: the targets are optionals, and an unset one has to
            // stay distinct from frame 0.
            uint64_t n = 0;
            if (!frame(n))
                return std::nullopt;
            (arg == "--pause-at" ? options.pause_at : options.end_at) = n;
        } else if (arg == "--ab-loop-a" || arg == "--ab-loop-b") {
            uint64_t n = 0;
            if (!frame(n))
                return std::nullopt;
            (arg == "--ab-loop-a" ? options.ab_loop_a : options.ab_loop_b) = n;
        } else if (arg == "--data") {
            if (!value(options.data_dir))
                return std::nullopt;
        } else if (arg == "--input-ipc-server") {
            if (!value(options.ipc_server))
                return std::nullopt;
        } else if (const DisplayKind* kind = display_kind_with_flag(arg)) {
            std::string text;
            if (takes_value(arg) && !value(text))
                return std::nullopt;
            // An option may need further words after its first value. They are joined with line
            // breaks into one string: with more_values 2, the words a, b and c are stored as
            // "a\nb\nc", and a missing or empty one reports that 3 values are needed. After
            // --name=a the others still follow as separate words.
            for (const DisplayOption& option : kind->options)
                for (int more = 0; option.flag == arg && more < option.more_values; ++more) {
                    std::string next;
                    if (i + 1 >= args.size() || args[i + 1].empty()) {
                        error = "option " + arg + " needs " + std::to_string(option.more_values + 1) +
                                " values (see --help)";
                        return std::nullopt;
                    }
                    text += "\n" + args[++i];
                }
            // Storing the value also creates the display's entry, and the checks below take that
            // entry as the sign that the display was asked for.
            options.displays[std::string(kind->name)].values[arg] = text;
        } else if (arg.empty() || arg[0] != '-') {
            // The empty test must come first, since the other one reads the first character.
            error = "stray word '" + arg + "': options start with -- and none takes it as a value (see --help)";
            return std::nullopt;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return std::nullopt;
        }
    }
    std::string window_option;
    for (const DisplayKind& kind : display_kinds()) {
        const auto it = options.displays.find(kind.name);
        if (it == options.displays.end())
            continue;
        // The display judges its own options here, once all of them are stored, so it can also
        // compare them with each other.
        if (kind.check) {
            error = kind.check(it->second);
            if (!error.empty())
                return std::nullopt;
        }
        // An entry exists only once an option is stored in it, so begin() has something to point
        // at. One option's name is enough for the error below. A display not in real time makes
        // the run headless unless its wanted() declines.
        if (kind.real_time)
            window_option = it->second.values.begin()->first;
        else if (!kind.wanted || kind.wanted(it->second))
            options.headless = true;
    }
    // A run whose every display needs only the frames up to some frame
    // (--state, --diff) ends after the highest of them.
    if (options.headless && !options.end_at && !options.displays.empty()) {
        // Starts at 0 as the floor for max; empty means that some display has no last frame of its
        // own, and it then stays empty. Needs of 300 and 120 give 300, and the run ends there; one
        // display without a limit lets the run go on to the timeline's end.
        std::optional<uint64_t> last = 0;
        for (const DisplayKind& kind : display_kinds()) {
            const auto it = options.displays.find(kind.name);
            if (it == options.displays.end() || !last)
                continue;
            const std::optional<uint64_t> needed =
                kind.last_frame ? kind.last_frame(it->second) : std::nullopt;
            last = needed ? std::max(*last, *needed) : needed;
        }
        // Tested here because the later check would blame --end-at, which the user has not given.
        if (last && *last < options.start_at) {
            error = "the frames asked for end at " + std::to_string(*last) +
                    ", before the starting frame " + std::to_string(options.start_at);
            return std::nullopt;
        }
        if (last)
            options.end_at = *last;
    }
    // headless may come from --headless or from another display asked for on the same line; both
    // clash with a window option.
    if (!window_option.empty() && options.headless) {
        error = window_option + " is for the window player; it does not go with --headless, "
                "--checksums, --frames or --record";
        return std::nullopt;
    }
    if (options.headless && (options.pause_at || options.loop || options.ab_loop_a ||
                             options.ab_loop_b || options.resume || !options.remember ||
                             !options.ipc_server.empty())) {
        // Names the first match in this order. It must cover the same options as the condition
        // above: one added only there would be reported as --no-remember, the last case.
        error = std::string(options.loop        ? "--loop"
                            : !options.ipc_server.empty() ? "--input-ipc-server"
                            : options.pause_at  ? "--pause-at"
                            : options.ab_loop_a ? "--ab-loop-a"
                            : options.ab_loop_b ? "--ab-loop-b"
                            : options.resume    ? "--resume"
                                                : "--no-remember") +
                " is for the window player; it does not go with a headless run";
        return std::nullopt;
    }
    // Equal frames pass: a run may pause on its last frame.
    if (options.pause_at && options.end_at && *options.pause_at > *options.end_at) {
        error = "--pause-at " + std::to_string(*options.pause_at) + " comes after the last frame " +
                std::to_string(*options.end_at) + " (--end-at)";
        return std::nullopt;
    }
    // Both ends count as inside: with frames 100 to 500, a point at 500 is accepted and one at 501
    // refused. Without an end only the start is compared, and the message shows the timeline's
    // last frame as the end.
    for (const auto& [flag, point] : {std::pair{"--ab-loop-a", options.ab_loop_a},
                                      std::pair{"--ab-loop-b", options.ab_loop_b}})
        if (point && (*point < options.start_at || (options.end_at && *point > *options.end_at))) {
            error = std::string(flag) + " " + std::to_string(*point) +
                    " lies outside the frames played (" + std::to_string(options.start_at) + " to " +
                    std::to_string(options.end_at.value_or(TIMELINE_FRAMES - 1)) + ")";
            return std::nullopt;
        }
    // With --resume the caller sets start_at after this function returns, so the comparison uses
    // the value held before that.
    if (options.pause_at && *options.pause_at < options.start_at) {
        error = "--pause-at " + std::to_string(*options.pause_at) +
                " comes before the starting frame " + std::to_string(options.start_at);
        return std::nullopt;
    }
    // An end equal to the start is accepted and plays that single frame. An end worked out from
    // the displays has already passed this test above.
    if (options.end_at && *options.end_at < options.start_at) {
        error = "--end-at " + std::to_string(*options.end_at) +
                " comes before the starting frame " + std::to_string(options.start_at);
        return std::nullopt;
    }
    for (const DisplayKind& kind : display_kinds()) {
        const auto it = options.displays.find(kind.name);
        if (it != options.displays.end() && kind.check_frames) {
            // Last, because a display can only judge the frames once start and end are settled.
            // The flag tells it whether the end was set, by --end-at or by the displays' needs, or
            // is just the timeline's last frame.
            error = kind.check_frames(it->second, options.start_at, options.end_at.value_or(TIMELINE_FRAMES - 1),
                                      options.end_at.has_value());
            if (!error.empty())
                return std::nullopt;
        }
    }
    return options;
}
