// The headless displays on the command line: --checksums FILE and
// --frames DIR [--only LIST].
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "displays/headless/checksum_display.h"
#include "displays/headless/png_display.h"
#include "run/display_registry.h"
#include "run/utf8_path.h"

namespace {

// Builds two display descriptors, one for a checksum file and one for a directory of PNG frames,
// and registers both at the end. In each, the wanted callback looks only at the arguments, while
// make does the set-up that can fail. On such a failure make returns nullptr with the reason in
// error; otherwise it hands over a display ready for frames.
DisplayKind checksums_kind()
{
    DisplayKind kind;
    kind.name = "checksums";
    kind.order = 20;
    kind.help = R"(  --checksums FILE      write one line per captured frame to FILE:
                        "N VVVVVVVV PPPPPPPP" = frame number, CRC-32 of the
                        64000 video memory bytes, CRC-32 of the 192000 bytes
                        of 6-bit red, green, blue shown (implies --headless)
)";
    kind.options = {{"--checksums", true}};
    kind.wanted = [](const DisplayArgs& args) { return args.has("--checksums"); };
    kind.make = [](const DisplayArgs& args, const DisplayContext& context,
                   std::string& error) -> std::unique_ptr<RunDisplay> {
        const std::string& path = args.value("--checksums");
        AtomicFile out;
        error = out.open(path);
        // An empty string from open means success, so error doubles as the result.
        if (!error.empty())
            return nullptr;
        // The display takes over the open file and commits it in vga_finish.
        return std::make_unique<ChecksumDisplay>(std::move(out),
                                                 ChecksumDisplay::default_workers(context.processors));
    };
    return kind;
}

DisplayKind frames_kind()
{
    DisplayKind kind;
    kind.name = "frames";
    kind.order = 21;
    kind.help = R"(  --frames DIR          write captured frames as DIR/frame-NNNNN.png, 8-bit
                        indexed with the palette of that moment (implies
                        --headless; DIR is created if missing)
  --only LIST           with --frames: only these frames, e.g. 0,100,4400-4410
                        or 1:02-1:03.5 (frames or times, as for --start-at)
)";
    kind.options = {{"--frames", true}, {"--only", true}};
    kind.check = [](const DisplayArgs& args) -> std::string {
        // On its own --only would select nothing to write, since wanted tests --frames alone.
        if (args.has("--only") && !args.has("--frames"))
            return "--only needs --frames";
        std::string error;
        // Only the error matters here; make parses the list again.
        if (args.has("--only") && !frame_selection_parse(args.value("--only"), error))
            return error;
        return {};
    };
    kind.wanted = [](const DisplayArgs& args) { return args.has("--frames"); };
    kind.make = [](const DisplayArgs& args, const DisplayContext& /*context*/,
                   std::string& error) -> std::unique_ptr<RunDisplay> {
        const std::string& dir = args.value("--frames");
        std::error_code ec;
        // A directory that already exists leaves ec clear, and missing parents are created too.
        std::filesystem::create_directories(host_path(dir), ec);
        if (ec) {
            error = "cannot create directory '" + dir + "': " + ec.message();
            return nullptr;
        }
        // Without --only the ranges stay empty, which selects every frame.
        FrameSelection only;
        // The dereference needs a list that check has accepted. Ranges are inclusive:
        // 0,100,4400-4410 selects 13 frames.
        if (args.has("--only"))
            only = *frame_selection_parse(args.value("--only"), error);
        return std::make_unique<PngDisplay>(dir, only);
    };
    return kind;
}

}  // namespace

VGADEMO_REGISTER_DISPLAY(checksums_kind)
VGADEMO_REGISTER_DISPLAY(frames_kind)
