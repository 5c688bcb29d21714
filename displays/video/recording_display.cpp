// The recording on the command line: --record FILE [--record-size WxH].
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "displays/video/progress_bar.h"
#include "displays/video/video_recorder.h"
#include "run/display_registry.h"

namespace {

// "WxH" with W a multiple of 320 and H a multiple of 200, at most 24 times each.
bool parse_record_size(const std::string& text, int& width, int& height)
{
    // Splits at the first lower-case x. A second one lands in the height text and fails there,
    // since each number must use up its whole part.
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    // An empty part or a value too large for int comes back as an error code. A minus sign is
    // accepted here and rejected by the range test below.
    auto number = [](const char* first, const char* last, int& out) {
        const auto [end, ec] = std::from_chars(first, last, out);
        return ec == std::errc() && end == last && first != last && *first != '+';
    };
    const char* begin = text.data();
    if (!number(begin, begin + x, width) || !number(begin + x + 1, begin + text.size(), height))
        return false;
    // The lower bounds are needed because 0 also divides evenly by 320 and 200. The two factors
    // are independent: 960x400 passes as 3 by 2, while 8000x200 fails with a factor of 25.
    return width >= 320 && height >= 200 && width % 320 == 0 && height % 200 == 0 &&
           width / 320 <= 24 && height / 200 <= 24;
}

DisplayKind recording_kind()
{
    DisplayKind kind;
    kind.name = "recording";
    kind.order = 30;
    kind.help = R"(Video export (headless, as fast as encoding goes):
  --record FILE         write every frame as one video frame, at exactly
                        125875/1796 (70.086) frames per second; the file
                        type follows the name:
                          .mp4   H.264 4:2:0, plays in browsers and phones
                          .webm  VP9 4:2:0; WebM keeps times in whole
                                 milliseconds, so frame times are rounded
                                 to the millisecond (the frames are exact)
                          .mkv   FFV1, lossless RGB; Matroska rounds frame
                                 times to the millisecond too
                        With --start-at, --scene or --end-at only those
                        frames are written. A progress bar is drawn when
                        standard error is a terminal. Ctrl-C (or SIGTERM,
                        SIGHUP) stops the recording and removes the
                        unfinished file.
  --record-size WxH     picture size: whole multiples of 320x200 up to
                        7680x4800, each VGA pixel a sharp block, flagged to
                        show at 4:3 (default 1600x1200 for .mp4 and .webm,
                        320x200 for .mkv, which is then bit-exact)
)";
    kind.options = {{"--record", true}, {"--record-size", true}};
    // An empty string means the arguments are fine. The parsed size is dropped here; make parses
    // the text again.
    kind.check = [](const DisplayArgs& args) -> std::string {
        int width = 0;
        int height = 0;
        if (args.has("--record-size") && !args.has("--record"))
            return "--record-size needs --record";
        if (args.has("--record-size") &&
            !parse_record_size(args.value("--record-size"), width, height))
            return "bad --record-size '" + args.value("--record-size") +
                   "': give WxH, whole multiples of 320x200, e.g. 1600x1200";
        return {};
    };
    kind.wanted = [](const DisplayArgs& args) { return args.has("--record"); };
    kind.make = [](const DisplayArgs& args, const DisplayContext& context,
                   std::string& error) -> std::unique_ptr<RunDisplay> {
        int width = 0;
        int height = 0;
        // The result can be ignored because check has refused malformed sizes. Without the option
        // both stay 0, which leaves the size to the default.
        if (args.has("--record-size"))
            parse_record_size(args.value("--record-size"), width, height);
        // A relative name is taken from start_dir, while an absolute one replaces it. Dots are
        // resolved in the text alone, without looking at the disk: /work/run and ../out.mp4 give
        // /work/out.mp4.
        const std::string path =
            (std::filesystem::path(context.start_dir) / args.value("--record")).lexically_normal();
        // Both ends of the range are included, hence the 1: frames 100 to 199 count as 100.
        return VideoRecorder::open(path, width, height, error, progress_is_terminal(stderr),
                                   context.last_frame + 1 - context.first_frame);
    };
    return kind;
}

}  // namespace

// recording_kind is local to this source file, so it has to be registered here; nothing else calls
// it.
VGADEMO_REGISTER_DISPLAY(recording_kind)
