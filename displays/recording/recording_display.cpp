// The recording on the command line: --record FILE [--record-size WxH].
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "displays/recording/progress_bar.h"
#include "displays/recording/video_recorder.h"
#include "run/display_registry.h"
#include "run/utf8_path.h"

namespace {

// "WxH": whole multiples of 320x200 up to 24 times each, or one of the 16:9
// sizes of video sites.
bool parse_record_size(const std::string& text, int& width, int& height)
{
    // Splits at the first 'x', so in "1600x1200" the width is the text before index 4 and the
    // height all that follows it. A second 'x' lands in the height and fails there.
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    // from_chars stops at the first character that is no digit and still reports success, so the
    // end has to be compared too: "1200p" is refused although 1200 was read. An empty side, as in
    // "1600x", fails with an error code.
    auto number = [](const char* first, const char* last, int& out) {
        const auto [end, ec] = std::from_chars(first, last, out);
        return ec == std::errc() && end == last;
    };
    const char* begin = text.data();
    // The width is parsed first and may already be stored when the height fails, so the two values
    // mean something only after a true result.
    if (!number(begin, begin + x, width) || !number(begin + x + 1, begin + text.size(), height))
        return false;
    // Signs and ranges are not looked at above: "-320x200" parses as numbers and is left to this
    // test, which decides on the pair as a whole.
    return video_size_allowed(width, height);
}

// A whole number from low to high (std::from_chars takes neither an empty
// text nor a leading "+").
bool parse_int_in(const std::string& text, int low, int high, int& out)
{
    // The number is stored in out before its range is tested: "99" with the bounds 1 to 70 leaves
    // 99 there and returns false. Both bounds are allowed values, and trailing text as in "60fps"
    // is refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}

// The recording the options ask for, its settings checked; false with
// error on a bad value (the program then exits with status 2).
bool recording_of(const DisplayArgs& args, VideoRecording& recording, std::string& error)
{
    // The options are written straight into the caller's recording. A bad value returns at once,
    // leaving the request half filled, so the recording must not be used after false. The numeric
    // options are touched only when given, which keeps the request's own defaults for the others.
    VideoRequest& request = recording.request;
    if (args.has("--record-size") &&
        !parse_record_size(args.value("--record-size"), request.width, request.height)) {
        error = "bad --record-size '" + args.value("--record-size") +
                "': give WxH, whole multiples of 320x200 (e.g. 1600x1200), or 1280x720, "
                "1920x1080, 2560x1440 or 3840x2160, or 320x240, 640x480, 800x600, 960x720, "
                "1024x768, 1280x960, 1920x1440 or 2880x2160";
        return false;
    }
    if (args.has("--record-rate") &&
        !parse_int_in(args.value("--record-rate"), 1, 70, request.rate)) {
        error = "bad --record-rate '" + args.value("--record-rate") +
                "': give a whole rate from 1 to 70, e.g. 60";
        return false;
    }
    // 63 is the wider of the two limits in the message, as the file's format has not been
    // considered yet at this point; 60 passes here whatever the file is.
    if (args.has("--crf") && !parse_int_in(args.value("--crf"), 0, 63, request.crf)) {
        error = "bad --crf '" + args.value("--crf") +
                "': give a whole number, 0..51 for .mp4 or 0..63 for .webm";
        return false;
    }
    request.preset = args.value("--preset");
    // The test for presence comes first, so leaving the option out is no error; a given value must
    // match one of the two texts exactly.
    if (args.has("--chroma") && args.value("--chroma") != "420" && args.value("--chroma") != "444") {
        error = "bad --chroma '" + args.value("--chroma") + "': give 420 or 444";
        return false;
    }
    request.chroma444 = args.value("--chroma") == "444";
    request.format = args.value("--format");
    // A bare switch: its presence is the whole setting, and no value is read for it.
    request.force_level = args.has("--force-level");
    request.path = args.value("--record");
    // Every setting is decided and checked here, before the run.
    return video_settings_for(request, error).has_value();
}

DisplayKind recording_kind()
{
    // The callbacks below share no state. Each one that needs the settings builds a fresh
    // VideoRecording from the arguments through recording_of, so a rule added there holds for the
    // checks and for the recording itself, and recording_of has to give the same answer each time
    // it is called.
    DisplayKind kind;
    kind.name = "recording";
    kind.order = 30;
    // In this raw string the line breaks and the leading spaces are part of the text. Several
    // figures repeat limits found in code, such as the rate of 1 to 70 that recording_of tests, so
    // a change to one needs the same change in the other.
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
                          .avi   ZMBV, lossless: the VGA's palette and
                                 bytes, the changed blocks of each frame;
                                 the smallest archive
                          .apng  animated PNG, each frame lasting
                                 533/37356 s (1796/125875 s does not fit
                                 its 16-bit fields; 0.2 ns a frame short)
                          .gif   every frame with its own palette, at 50
                                 frames per second; each picture stores
                                 the rectangle that changed
                        Clips (.apng, .gif) are 640x480 by default: 4:3
                        with square pixels, as a VGA monitor showed them;
                        an APNG is scaled sharply (whole factors, then
                        smoothly), a GIF by nearest pixels (rows of 2 or 3)
                        to keep its palette exact; 320x200 keeps the raw
                        pixels, lossless.
                        The file has the title "vgademo" and a chapter per
                        scene (.mp4, .webm, .mkv). With --start-at, --scene
                        or --end-at only those frames are written, the first
                        at time 0; a clip (.apng, .gif) longer than 1000
                        pictures needs --end-at. A progress bar is drawn when
                        standard error is a terminal. Ctrl-C (or SIGTERM,
                        SIGHUP) stops the recording at once. The file is
                        written under a temporary name beside FILE and
                        renamed to FILE only when complete, so a stopped or
                        failed recording leaves an existing FILE as it was.
                        FILE "-" writes to standard output in the container
                        --format names.
  --format NAME         with --record -: matroska or nut (FFV1), webm (VP9),
                        mp4 (fragmented) or mpegts (H.264)
  --record-size WxH     picture size: whole multiples of 320x200 up to
                        7680x4800 (.mp4: what H.264 level 5.2 takes at the
                        rate, e.g. 3200x2000 at 70 fps; larger sizes are
                        refused, naming the largest that fits, unless
                        --force-level), each VGA pixel a sharp block, flagged to
                        show at 4:3 (default 1600x1200 for .mp4 and .webm,
                        320x200 for .mkv and .avi, which are then
                        bit-exact, 640x480 for clips); or the 16:9 sizes
                        1280x720, 1920x1080, 2560x1440, 3840x2160: a 4:3
                        picture between black bars, enlarged by whole
                        factors then scaled smoothly (not for clips and
                        .avi); or the 4:3 sizes 320x240, 640x480, 800x600,
                        960x720, 1024x768, 1280x960, 1920x1440, 2880x2160
                        (not for .avi)
  --record-rate N       N frames per second (1..70), each showing the newest
                        whole VGA frame as an N Hz monitor would: 60 plays
                        evenly on a 60 Hz screen (a GIF is always 50)
  --crf N               constant quality, lower is better and larger:
                        .mp4 (H.264) 1..51, default 18 (0 is lossless, which
                        browsers do not play: only with --chroma 444);
                        .webm (VP9) 0..63, default 30
  --preset NAME         encoding speed against size: ultrafast, superfast,
                        veryfast, faster, fast, medium, slow, slower,
                        veryslow; .mp4 default faster, .webm default superfast
  --chroma 444          .mp4 only: H.264 High 4:4:4, full colour resolution,
                        sharper colour edges; browsers and phones do not
                        play it (default 420)
  --force-level         .mp4 only: write a size or rate above H.264 level
                        5.2, which many players refuse (up to level 6.2)
)";
    // The flag is true for an option that is followed by a value. An option read in recording_of
    // needs its entry here as well.
    kind.options = {{"--record", true}, {"--record-size", true}, {"--record-rate", true},
                    {"--crf", true},    {"--preset", true},      {"--chroma", true},
                    {"--format", true}, {"--force-level", false}};
    // Returns the message to show, or an empty text when the options are accepted.
    kind.check = [](const DisplayArgs& args) -> std::string {
        // The other options mean nothing alone, so the first one present is named, as in "--crf
        // needs --record". This needs at least one entry in args.values, because begin() is
        // dereferenced.
        if (!args.has("--record"))
            return args.values.begin()->first + " needs --record";
        // Filled only to learn whether the options hold together; it is dropped when the check
        // returns.
        VideoRecording recording;
        std::string error;
        if (!recording_of(args, recording, error))
            return error;
        // Binary video is not for a terminal's eyes.
        if (args.value("--record") == "-" && progress_is_terminal(stdout))
            return "--record - writes the video to standard output, which is a terminal: "
                   "redirect it to a file or a pipe";
        return "";
    };
    kind.check_frames = [](const DisplayArgs& args, uint64_t first, uint64_t last, bool end_given) {
        VideoRecording recording;
        std::string error;
        // Two cases share this return: without --record the error is still empty, which means no
        // objection, and with a bad option it carries the message from recording_of.
        if (!args.has("--record") || !recording_of(args, recording, error))
            return error;
        // The options do not hold the frame range, so the caller supplies it. end_given travels
        // beside last because the number alone does not tell whether an end was asked for.
        recording.first_frame = first;
        recording.last_frame = last;
        recording.end_given = end_given;
        return video_frames_error(recording);
    };
    kind.wanted = [](const DisplayArgs& args) { return args.has("--record"); };
    kind.make = [](const DisplayArgs& args, const DisplayContext& context,
                   std::string& error) -> std::unique_ptr<RunDisplay> {
        // Parsed again from the arguments, as nothing is kept from the checks. A bad value gives
        // nullptr with the reason in error.
        VideoRecording recording;
        if (!recording_of(args, recording, error))
            return nullptr;
        // The processor count and the frame range come from the run and not from the options, so
        // they are filled in after recording_of, which has judged the settings without them.
        recording.request.processors = context.processors;
        recording.first_frame = context.first_frame;
        recording.last_frame = context.last_frame;
        recording.end_given = context.end_given;
        // The lambda keeps the pointer and not the value, so each call reads the flag as it is
        // then, including a change made by a signal handler. The flag must therefore outlive the
        // recorder. Without a flag stop_requested is left as it was.
        if (const volatile std::sig_atomic_t* flag = context.signal_flag; flag != nullptr)
            recording.stop_requested = [flag] { return *flag != 0; };
        // The bar depends on standard error alone, so it can still be drawn while "--record -"
        // sends the video through standard output.
        return VideoRecorder::open(recording, error, progress_is_terminal(stderr));
    };
    return kind;
}

}  // namespace

// recording_kind has internal linkage, so this line is what hands it to the display registry.
VGADEMO_REGISTER_DISPLAY(recording_kind)
