#include "host/options.h"

std::string host_usage()
{
    return R"(Usage: demo [OPTION]...
Plays the VGA demo: three scenes (swarm, cloud, lens) in 320 x 200 with 256
colours at the VGA refresh of 70.086 Hz, then prints the credit line.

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

General:
  --data DIR            directory holding plavik.dat, kelvine.dat and
                        qurak.bmp (default: the current directory if it holds
                        them, else the data files installed with the demo)
  --help                show this help and exit
  --version             show the version and exit

Exit status: 0 when the demo ran to the end, 1 on an error, 2 on a bad
command line.
)";
}

std::optional<HostOptions> host_parse_options(const std::vector<std::string>& args,
                                              std::string& error)
{
    HostOptions options;
    bool only_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        } else if (arg == "--data") {
            if (!value(options.data_dir))
                return std::nullopt;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return std::nullopt;
        }
    }
    if (only_given && options.frames_dir.empty()) {
        error = "--only needs --frames";
        return std::nullopt;
    }
    return options;
}
