// The window player on the command line: the display used when no headless
// one is asked for.
#include <charconv>

#include "displays/window/window_player.h"
#include "run/display_registry.h"

namespace {

bool parse_scale(const std::string& text, int& scale)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), scale);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() &&
           text[0] != '+' && scale >= 1 && scale <= 16;
}

DisplayKind window_kind()
{
    DisplayKind kind;
    kind.name = "window";
    kind.order = 10;
    kind.real_time = true;
    kind.is_default = true;
    kind.help = R"(Playing in a window (the default; needs X11 or Wayland):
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
  --stats               at the end, print to standard error: emulated frames,
                        wall time, mean refresh interval, worst lateness of a
                        retrace, frames presented, repeated and dropped, and
                        the process's CPU time
  Keys: Space or P pauses and resumes; . and , step one frame forward and
  back (Right and Left while paused); Right and Left while playing seek 5 s;
  Page Down and Page Up go to the next and previous scene; Home restarts; L
  turns looping on and off; F12 saves the frame on the screen as an indexed
  PNG in the current directory (demo-frame-NNNNN.png; its path is printed);
  F11 or Alt+Enter toggles fullscreen; Esc or closing the window ends the
  run at once (exit status 0), as does Ctrl-C (exit status 130).
)";
    kind.options = {{"--fullscreen", false},    {"--scale", true},    {"--square-pixels", false},
                    {"--integer-scale", false}, {"--no-vsync", false}, {"--stats", false}};
    kind.check = [](const DisplayArgs& args) -> std::string {
        int scale = 0;
        if (args.has("--scale") && !parse_scale(args.value("--scale"), scale))
            return "bad --scale '" + args.value("--scale") + "': give a whole factor from 1 to 16";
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
        return window_display_make(settings, context.start_dir);
    };
    return kind;
}

}  // namespace

VGADEMO_REGISTER_DISPLAY(window_kind)
