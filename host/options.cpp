#include "host/options.h"

#include <charconv>
#include <map>

#include "demo/timeline.h"

namespace {

// "WxH" with W a multiple of 320 and H a multiple of 200, at most 24 times each.
bool parse_record_size(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    auto number = [](const char* first, const char* last, int& out) {
        const auto [end, ec] = std::from_chars(first, last, out);
        return ec == std::errc() && end == last && first != last && *first != '+';
    };
    const char* begin = text.data();
    if (!number(begin, begin + x, width) || !number(begin + x + 1, begin + text.size(), height))
        return false;
    return width >= 320 && height >= 200 && width % 320 == 0 && height % 200 == 0 &&
           width / 320 <= 24 && height / 200 <= 24;
}

// A frame number or a whole factor: decimal digits only.
bool parse_count(const std::string& text, uint64_t& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() &&
           text[0] != '+';
}

// Options that choose the same thing share a slot; giving a slot twice is
// refused, since only one of the values could take effect. --help and
// --version are not listed: asking twice asks for the same.
struct OptionSlot {
    const char* option;
    const char* slot;
    bool takes_value;
};
constexpr OptionSlot OPTION_SLOTS[] = {
    {"--headless", "--headless", false},     {"--checksums", "--checksums", true},
    {"--frames", "--frames", true},          {"--only", "--only", true},
    {"--record", "--record", true},          {"--record-size", "--record-size", true},
    {"--record-rate", "--record-rate", true}, {"--crf", "--crf", true},
    {"--preset", "--preset", true},          {"--chroma", "--chroma", true},
    {"--end-at", "--end-at", true},          {"--fullscreen", "--fullscreen", false},
    {"--square-pixels", "--square-pixels", false}, {"--integer-scale", "--integer-scale", false},
    {"--no-vsync", "--no-vsync", false},     {"--stats", "--stats", false},
    {"--scale", "--scale", true},            {"--start-at", "first frame", true},
    {"--scene", "first frame", true},        {"--pause-at", "--pause-at", true},
    {"--data", "--data", true},
};

// "" when args[i] is not given twice yet; else the one-line error.
std::string repeated_option(const std::vector<std::string>& args, size_t i,
                            std::map<std::string, std::pair<std::string, std::string>>& given)
{
    for (const OptionSlot& entry : OPTION_SLOTS) {
        if (args[i] != entry.option)
            continue;
        const std::string value = entry.takes_value && i + 1 < args.size() ? args[i + 1] : "";
        const auto [previous, inserted] = given.try_emplace(entry.slot, args[i], value);
        if (inserted)
            return {};
        const auto& [first_option, first_value] = previous->second;
        if (first_option != args[i])
            return first_option + " and " + args[i] + " both choose the first frame; give one of them";
        if (!entry.takes_value)
            return args[i] + " is given twice; give it once";
        return args[i] + " is given twice ('" + first_value + "', then '" + value +
               "'); give it once";
    }
    return {};
}

// A whole number from low to high.
bool parse_int_in(const std::string& text, int low, int high, int& out)
{
    uint64_t n = 0;
    if (!parse_count(text, n) || n < static_cast<uint64_t>(low) || n > static_cast<uint64_t>(high))
        return false;
    out = static_cast<int>(n);
    return true;
}

}  // namespace

std::string host_usage()
{
    return R"(Usage: vgademo [OPTION]...
Plays the VGA demo: three scenes (swarm, cloud, lens) in 320 x 200 with 256
colours at the VGA refresh of 70.086 Hz, then prints the credit line.

Playing in a window (the default; needs X11 or Wayland):
  The picture is 4:3 as on a VGA monitor, sharp (whole-factor enlargement,
  then a smooth scale to the window), centred with black bars; the window can
  be resized. Each refresh of the monitor shows the newest whole frame.
  --fullscreen          start in fullscreen (F11 or Alt+Enter toggles it)
  --scale N             window N times 320x240 (320x200 with --square-pixels;
                        with --integer-scale 320N wide and 200 times the
                        whole number nearest to 1.2N high), instead of the
                        largest picture within 90 % of the screen
  --square-pixels       show the 320 x 200 pixels square (16:10 picture)
  --integer-scale       whole-factor scaling only, no smoothing (N x N with
                        --square-pixels, else N x the whole number nearest
                        to 1.2N, the closest to 4:3 that whole factors give)
  --no-vsync            present each frame as it comes (for monitors with a
                        variable refresh), not at the monitor's refresh
  --start-at N          run frames 0..N-1 headless at full speed, then play
                        in real time from frame N
  --scene NAME          start at a scene: swarm (frame 0), cloud (4400) or
                        lens (5425)
  --pause-at N          pause when frame N is on the screen
  --stats               at the end, print to standard error: emulated frames,
                        wall time, mean refresh interval, worst lateness of a
                        retrace, frames presented, repeated and dropped, and
                        the process's CPU time
  Keys: Space pauses and resumes, Right steps one frame while paused, F12
  saves the frame on the screen as an indexed PNG in the current directory
  (demo-frame-NNNNN.png; its path is printed), F11 or Alt+Enter toggles
  fullscreen, Esc or closing the window ends the run at once (exit status
  0), as does Ctrl-C (exit status 130).

Headless runs (virtual clock, as fast as the machine goes, no window):
  --headless            run the whole demo without a display
  --checksums FILE      write one line per captured frame to FILE:
                        "N VVVVVVVV PPPPPPPP" = frame number, CRC-32 of the
                        64000 video memory bytes, CRC-32 of the 192000 bytes
                        of 6-bit red, green, blue shown (implies --headless)
  --frames DIR          write captured frames as DIR/frame-NNNNN.png, 8-bit
                        indexed with the palette of that moment (implies
                        --headless; DIR is created if missing)
  --only LIST           with --frames: only these frames, e.g. 0,100,4400-4410

Video export (headless, as fast as encoding goes):
  --record FILE         write every frame as one video frame, at exactly
                        125875/1796 (70.086) frames per second; the file
                        type follows the name:
                          .mp4   H.264 4:2:0, plays in browsers and phones
                          .webm  VP9 4:2:0; WebM keeps times in whole
                                 milliseconds, so frame times are rounded
                                 to the millisecond (the frames are exact)
                          .mkv   FFV1, lossless RGB; Matroska rounds frame
                                 times to the millisecond too
                        A progress bar is drawn when standard error is a
                        terminal. Ctrl-C stops the recording and removes the
                        unfinished file.
                          .apng  animated PNG, lossless, each frame lasting
                                 533/37356 s (1796/125875 s does not fit
                                 its 16-bit fields; 0.2 ns a frame short)
                          .gif   lossless, every frame with its own
                                 palette, at 50 frames per second
                        The file has the title "vgademo" and a chapter per
                        scene (.mp4, .webm, .mkv).
  --start-at N, --scene NAME
                        record from frame N or the scene's first frame; the
                        file starts at time 0 there
  --end-at N            the last frame to record, included (also stops the
                        window there). A clip (.apng, .gif) longer than 1000
                        pictures needs --end-at
  --record-size WxH     picture size: whole multiples of 320x200 up to
                        7680x4800, each VGA pixel a sharp block, flagged to
                        show at 4:3 (default 1600x1200 for .mp4 and .webm,
                        320x200 for .mkv, .apng and .gif, which are then
                        bit-exact); or the 16:9 sizes 1280x720, 1920x1080,
                        2560x1440, 3840x2160: a 4:3 picture between black
                        bars, enlarged by whole factors then scaled smoothly
                        (not for .apng and .gif)
  --record-rate N       N frames per second (1..70), each showing the newest
                        whole VGA frame as an N Hz monitor would: 60 plays
                        evenly on a 60 Hz screen (a GIF is always 50)
  --crf N               constant quality, lower is better and larger:
                        .mp4 (H.264) 0..51, default 18; .webm (VP9) 0..63,
                        default 30
  --preset NAME         encoding speed against size: ultrafast, superfast,
                        veryfast, faster, fast, medium, slow, slower,
                        veryslow; .mp4 default faster, .webm default superfast
  --chroma 444          .mp4 only: H.264 High 4:4:4, full colour resolution,
                        sharper colour edges; browsers and phones do not
                        play it (default 420)

General:
  --data DIR            directory holding plavik.dat, kelvine.dat and
                        qurak.bmp (default: the current directory if it holds
                        them, else the data files installed with the demo)
  --help                show this help and exit
  --version             show the version and exit

Exit status: 0 when the demo ran to the end, 1 on an error, 2 on a bad
command line (an unknown option or value, or an option given twice), 130
when Ctrl-C stopped a recording or the window.
)";
}

std::optional<HostOptions> host_parse_options(const std::vector<std::string>& args,
                                              std::string& error)
{
    HostOptions options;
    bool only_given = false;
    bool record_size_given = false;
    std::string window_option;  // the last option that only the window player takes
    std::string start_option;   // --start-at or --scene, which also go with --record
    std::string record_option;  // the last option that needs --record
    std::map<std::string, std::pair<std::string, std::string>> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (std::string repeated = repeated_option(args, i, given); !repeated.empty()) {
            error = repeated;
            return std::nullopt;
        }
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
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--checksums") {
            if (!value(options.checksums_path))
                return std::nullopt;
            options.headless = true;
        } else if (arg == "--frames") {
            if (!value(options.frames_dir))
                return std::nullopt;
            options.headless = true;
        } else if (arg == "--only") {
            std::string list;
            if (!value(list))
                return std::nullopt;
            auto selection = frame_selection_parse(list, error);
            if (!selection)
                return std::nullopt;
            options.only = *selection;
            only_given = true;
        } else if (arg == "--record") {
            if (!value(options.record_path))
                return std::nullopt;
            options.headless = true;
        } else if (arg == "--record-size") {
            std::string size;
            if (!value(size))
                return std::nullopt;
            if (!parse_record_size(size, options.record_width, options.record_height)) {
                error = "bad --record-size '" + size +
                        "': give WxH, whole multiples of 320x200, e.g. 1600x1200";
                return std::nullopt;
            }
            record_size_given = true;
        } else if (arg == "--fullscreen") {
            options.window.fullscreen = true;
            window_option = arg;
        } else if (arg == "--square-pixels") {
            options.window.square_pixels = true;
            window_option = arg;
        } else if (arg == "--integer-scale") {
            options.window.integer_scale = true;
            window_option = arg;
        } else if (arg == "--no-vsync") {
            options.window.vsync = false;
            window_option = arg;
        } else if (arg == "--stats") {
            options.window.stats = true;
            window_option = arg;
        } else if (arg == "--scale" || arg == "--start-at" || arg == "--pause-at") {
            std::string text;
            uint64_t n = 0;
            if (!value(text))
                return std::nullopt;
            if (!parse_count(text, n) || (arg == "--scale" && (n < 1 || n > 16)) ||
                n > 100000000) {
                error = "bad " + arg + " '" + text + "': give " +
                        (arg == "--scale" ? "a whole factor from 1 to 16" : "a frame number");
                return std::nullopt;
            }
            if (arg == "--scale") {
                options.window.scale = static_cast<int>(n);
                window_option = arg;
            } else if (arg == "--start-at") {
                options.window.start_at = n;
                start_option = arg;
            } else {
                options.window.pause_at = n;
                window_option = arg;
            }
        } else if (arg == "--scene") {
            std::string name;
            if (!value(name))
                return std::nullopt;
            if (const TimelineScene* scene = timeline_scene_named(name))
                options.window.start_at = scene->first_frame;
            else {
                error = "bad --scene '" + name + "': give swarm, cloud or lens";
                return std::nullopt;
            }
            start_option = arg;
        } else if (arg == "--end-at") {
            std::string text;
            uint64_t n = 0;
            if (!value(text))
                return std::nullopt;
            if (!parse_count(text, n) || n >= TIMELINE_FRAMES) {
                error = "bad --end-at '" + text + "': give a frame number from 0 to " +
                        std::to_string(TIMELINE_FRAMES - 1);
                return std::nullopt;
            }
            options.end_at = n;
        } else if (arg == "--record-rate" || arg == "--crf") {
            std::string text;
            if (!value(text))
                return std::nullopt;
            const bool rate = arg == "--record-rate";
            if (!parse_int_in(text, rate ? 1 : 0, rate ? 70 : 63,
                              rate ? options.record_rate : options.record_crf)) {
                error = "bad " + arg + " '" + text + "': give " +
                        (rate ? "a whole rate from 1 to 70, e.g. 60"
                              : "a whole number, 0..51 for .mp4 or 0..63 for .webm");
                return std::nullopt;
            }
            record_option = arg;
        } else if (arg == "--preset") {
            if (!value(options.record_preset))
                return std::nullopt;
            record_option = arg;
        } else if (arg == "--chroma") {
            std::string text;
            if (!value(text))
                return std::nullopt;
            if (text != "420" && text != "444") {
                error = "bad --chroma '" + text + "': give 420 or 444";
                return std::nullopt;
            }
            options.record_chroma444 = text == "444";
            record_option = arg;
        } else if (arg == "--data") {
            if (!value(options.data_dir))
                return std::nullopt;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return std::nullopt;
        }
    }
    if (record_size_given && options.record_path.empty()) {
        error = "--record-size needs --record";
        return std::nullopt;
    }
    if (!record_option.empty() && options.record_path.empty()) {
        error = record_option + " needs --record";
        return std::nullopt;
    }
    const bool playing_or_recording = !options.headless || !options.record_path.empty();
    if (!start_option.empty() && !playing_or_recording) {
        error = start_option + " is for the window player and --record; it does not go with "
                "--headless, --checksums or --frames alone";
        return std::nullopt;
    }
    if (options.end_at && !playing_or_recording) {
        error = "--end-at is for the window player and --record; it does not go with "
                "--headless, --checksums or --frames alone";
        return std::nullopt;
    }
    if (options.end_at && *options.end_at < options.window.start_at) {
        error = "--end-at " + std::to_string(*options.end_at) +
                " comes before the starting frame " + std::to_string(options.window.start_at);
        return std::nullopt;
    }
    if (only_given && options.frames_dir.empty()) {
        error = "--only needs --frames";
        return std::nullopt;
    }
    if (!window_option.empty() && options.headless) {
        error = window_option + " is for the window player; it does not go with --headless, "
                "--checksums, --frames or --record";
        return std::nullopt;
    }
    if (options.window.pause_at && *options.window.pause_at < options.window.start_at) {
        error = "--pause-at " + std::to_string(*options.window.pause_at) +
                " comes before the starting frame " + std::to_string(options.window.start_at);
        return std::nullopt;
    }
    return options;
}
