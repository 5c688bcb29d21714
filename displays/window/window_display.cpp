// The window player on the command line: the display used when no headless
// one is asked for.
#include <charconv>
#include <cmath>

#include "displays/window/clip_job.h"
#include "displays/window/window_player.h"
#include "run/commands.h"
#include "run/display_registry.h"

namespace {

// std::from_chars takes neither an empty text nor a leading "+".
bool parse_scale(const std::string& text, int& scale)
{
    // Comparing end with the end of the text refuses trailing characters: "3x" parses as 3 but
    // stops at the x. A number out of range is refused only after it has been written, so "17"
    // returns false with scale already 17; a caller must not use scale after a false.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), scale);
    return ec == std::errc() && end == text.data() + text.size() && scale >= 1 && scale <= 16;
}

// --speed: 1/8, 1/4, 1/2, 1, 2 or 4, as a fraction or a decimal number.
bool parse_speed(const std::string& text, double& speed)
{
    double value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // With position 0, rfind looks at the start of the text only, so this is a "begins with" test.
    // "2/1" therefore takes the decimal branch, stops at the slash and is refused.
    if (text.rfind("1/", 0) == 0) {
        int denominator = 0;
        const auto [p, ec] = std::from_chars(begin + 2, end, denominator);
        // "1/" has no digits and is an error; the test for zero and below keeps "1/0" from the
        // division. "1/3" passes here and is refused by the list of speeds below.
        if (ec != std::errc() || p != end || denominator <= 0)
            return false;
        value = 1.0 / denominator;
    } else {
        const auto [p, ec] = std::from_chars(begin, end, value);
        if (ec != std::errc() || p != end)
            return false;
    }
    // The tolerance is for decimal texts that come out a hair off. "0.2500000001" differs from
    // 0.25 by 1e-10 and is taken; "0.3" is near none of the six.
    for (const double allowed : {0.125, 0.25, 0.5, 1.0, 2.0, 4.0})
        if (std::abs(value - allowed) < 1e-9) {
            // The listed value is stored, not the parsed one, so the player's exact comparison
            // with 1.0 holds for "1.0000000001" too. On every refusal speed keeps what the caller
            // put in it.
            speed = allowed;
            return true;
        }
    return false;
}

// The keys, from the command table, for --help.
std::string key_help()
{
    std::string text = "  Keys (as mpv's, where mpv has the command):\n";
    for (const std::string& line : player_help_lines())
        text += "    " + line + "\n";
    text += "  F12 and s save demo-frame-NNNNN.png, Ctrl+s demo-view-NNNNN.png, in the\n"
            "  current directory (their paths are printed). At the end the window shows\n"
            "  the credit line as a text screen until a key, a close or 5 s; closing the\n"
            "  window ends the run (exit status 0), as Ctrl-C does (exit status 130).\n";
    return text;
}

DisplayKind window_kind()
{
    static const std::string help =
#if defined(_WIN32)
        "Playing in a window (the default):\n"
#else
        "Playing in a window (the default; needs X11 or Wayland):\n"
#endif
        R"(  The picture is 4:3 as on a VGA monitor, sharp (whole-factor enlargement,
  then a smooth scale to the window), centred with black bars; the window can
  be resized. Each refresh of the monitor shows the newest whole frame.
  --fullscreen          start in fullscreen (f, F11 or Alt+Enter toggles it)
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
  --host-rate           each refresh of the monitor advances one retrace:
                        smooth on any monitor, but at its rate (a 60 Hz
                        monitor plays 14 % slower)
  --speed X             play at 1/8, 1/4, 1/2, 1, 2 or 4 times the speed
  --osd                 keep the on-screen display shown (O or Tab)
  --crt                 scanlines and an aperture mask, at 3x and larger
  --clip-format EXT     what C (clip-to-file) writes: gif (the default), apng,
                        mp4, webm, mkv or avi, as --record writes that type
  --study               start with the study view shown (I): the palette,
                        the scene's state, the pixel under the pointer
  --stats               at the end, print to standard error: emulated frames,
                        wall time, mean refresh interval, worst lateness of a
                        retrace, frames presented, repeated and dropped, how
                        they were presented, and the process's CPU time
  --pacing FILE         at the end, write to FILE one line a frame (the last
                        8192): its number, the refresh of the VGA clock's
                        grid it was shown at, the refreshes missed just
                        before it, and whether the window presented it,
                        dropped it (a newer one came first) or was hidden
)" + key_help();
    DisplayKind kind;
    kind.name = "window";
    kind.order = 10;
    kind.real_time = true;
    kind.is_default = true;
    kind.help = help;
    kind.options = {{"--fullscreen", false},    {"--scale", true},    {"--square-pixels", false},
                    {"--integer-scale", false}, {"--no-vsync", false}, {"--stats", false},
                    {"--speed", true},          {"--osd", false},      {"--host-rate", false},
                    {"--crt", false},           {"--pacing", true},    {"--clip-format", true},
                    {"--study", false}};
    kind.check = [](const DisplayArgs& args) -> std::string {
        int scale = 0;
        if (args.has("--scale") && !parse_scale(args.value("--scale"), scale))
            return "bad --scale '" + args.value("--scale") + "': give a whole factor from 1 to 16";
        double speed = 1;
        if (args.has("--speed") && !parse_speed(args.value("--speed"), speed))
            return "bad --speed '" + args.value("--speed") + "': give 1/8, 1/4, 1/2, 1, 2 or 4";
        if (args.has("--clip-format") && !clip_format_known(args.value("--clip-format")))
            return "bad --clip-format '" + args.value("--clip-format") +
                   "': give gif, apng, mp4, webm, mkv or avi";
        return {};
    };
    kind.make = [](const DisplayArgs& args, const DisplayContext& context,
                   std::string& /*error*/) -> std::unique_ptr<RunDisplay> {
        WindowSettings settings;
        settings.fullscreen = args.has("--fullscreen");
        if (args.has("--scale"))
            parse_scale(args.value("--scale"), settings.scale);
        settings.square_pixels = args.has("--square-pixels");
        settings.integer_scale = args.has("--integer-scale");
        settings.vsync = !args.has("--no-vsync");
        settings.stats = args.has("--stats");
        if (args.has("--pacing"))
            settings.pacing_file = args.value("--pacing");
        if (args.has("--speed"))
            parse_speed(args.value("--speed"), settings.speed);
        settings.osd = args.has("--osd");
        settings.host_rate = args.has("--host-rate");
        settings.crt = args.has("--crt");
        if (args.has("--clip-format"))
            settings.clip_format = args.value("--clip-format");
        settings.study = args.has("--study");
        settings.last_frame = context.last_frame;
        settings.status_line = context.stderr_terminal;
        settings.processors = context.processors;
        settings.data_dir = context.data_dir;
        settings.commands = context.commands;
        return window_display_make(settings, context.window_memory);
    };
    return kind;
}

}  // namespace

// window_kind is local to this file, so this line is what makes the display known outside it.
VGADEMO_REGISTER_DISPLAY(window_kind)
