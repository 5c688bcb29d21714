// Video export: recordings decode back to exactly the frames the headless
// run shows, at the exact VGA frame rate, sharp and at 4:3; progress, Ctrl-C
// and the errors of `demo --record`.
#ifdef DEMO_HAVE_VIDEO

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include <zlib.h>

#include "displays/frame_pixels.h"
#include "support/test_card.h"
#include "displays/recording/progress_bar.h"
#include "displays/recording/video_encoder.h"
#include "displays/recording/video_format.h"
#include "tools/video_reader.h"
#include "displays/recording/video_recorder.h"
#include "host/options.h"
#include "support/process.h"
#include "support/decoded_frame.h"
#include "support/demo_on_terminal.h"
#include "support/temp_dir.h"

namespace {

const std::string demo = DEMO_EXECUTABLE;
// The leading space lets this follow the program path directly, and the single quotes keep a
// folder name with spaces in one argument, even inside the double quotes of the `script` command
// below.
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";
namespace fs = std::filesystem;

// The third field of every checksum line: CRC-32 of the 6-bit RGB shown.
std::vector<std::string> picture_checksums(const std::string& file)
{
    std::vector<std::string> result;
    std::istringstream lines(read_file(file));
    // Extraction skips spaces and line ends alike, so the fields stay in step only while a line
    // has exactly three. Reading stops at the first incomplete triple, and an empty file gives an
    // empty list.
    for (std::string number, vram, picture; lines >> number >> vram >> picture;)
        result.push_back(picture);
    return result;
}


// The time of frame n in a time base of num/den seconds, rounded to the
// nearest tick as libavformat rounds.
int64_t frame_time(int64_t n, int num, int den)
{
    // Both sides are doubled so that adding one unit before the division rounds to the nearest
    // tick in whole numbers. Frame 2 in milliseconds: (2 * 1796 * 1000 * 2 + 125875) / 251750 =
    // 29, for an exact time of 28.54 ms.
    const __int128 ticks_x2 = static_cast<__int128>(n) * VIDEO_RATE_DEN * den * 2;
    const __int128 unit = static_cast<__int128>(VIDEO_RATE_NUM) * num;
    return static_cast<int64_t>((ticks_x2 + unit) / (2 * unit));
}

int count_lines(const std::string& text)
{
    // Counts line ends, so a message counted as one line must also finish with a newline.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// The whole demo recorded losslessly at native size decodes to exactly the
// frames of the headless run, in order, one per frame, at consecutive
// frame times. Run on a terminal, so the progress bar is drawn as well.
TEST(VideoExport, LosslessRecordingDecodesToTheHeadlessFrames)
{
    const TempDir temp;
    const std::string& dir = temp.path();
    // The reference comes from a process of its own, so the comparison below also needs the demo
    // to show the same pictures on each run.
    const ProcessResult headless = run_process(demo + data + " --checksums " + dir + "/run.crc");
    ASSERT_EQ(headless.exit_status, 0) << headless.err;
    const std::vector<std::string> expected = picture_checksums(dir + "/run.crc");

    // `script` gives the demo a terminal as standard error.
    const std::string command = demo + data + " --record " + dir + "/demo.mkv";
    // Where `script` is not installed the recording still runs and is still compared; just the
    // checks of the progress bar are skipped.
    const bool have_script = std::system("command -v script >/dev/null 2>&1") == 0;
    // With -e, `script` exits with the demo's own status, so the check below still sees a failed
    // recording. What the demo draws on that terminal arrives in r.out, not r.err.
    const ProcessResult r =
        have_script ? run_process("script -qec \"" + command + "\" /dev/null") : run_process(command);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    if (have_script && !expected.empty()) {
        // The total grows with a run longer than VIDEO_DEMO_FRAMES, hence the maximum: the last
        // count drawn has the same number on both sides.
        const std::string done = std::to_string(expected.size()) + "/" +
                                 std::to_string(std::max<size_t>(expected.size(), VIDEO_DEMO_FRAMES)) +
                                 " frames";
        EXPECT_NE(r.out.find(done), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" fps "), std::string::npos);
    }

    std::string error;
    auto reader = VideoReader::open(dir + "/demo.mkv", error);
    ASSERT_TRUE(reader) << error;
    const VideoFileInfo& info = reader->info();
    EXPECT_EQ(info.codec, "ffv1");
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 200);
    // 4:3 from 320x200 needs pixels of 5:6, as 320 * 5 / 6 is 266.67 and 266.67 / 200 is 4/3.
    // Multiplying crosswise avoids a division and accepts an unreduced ratio.
    EXPECT_EQ(info.sar_num * 6, info.sar_den * 5) << info.sar_num << ":" << info.sar_den;
    // The planes hold RGB as it is. A conversion to YUV would round colours, and the checksums
    // below could not match.
    EXPECT_EQ(info.colorspace, "gbr");

    std::vector<uint8_t> rgb;
    int64_t pts = 0;
    size_t n = 0;
    while (reader->next_frame(rgb, pts)) {
        // Must come before expected[n] is read: a file with too many frames would index past the
        // end.
        ASSERT_LT(n, expected.size()) << "more frames than the headless run";
        ASSERT_EQ(rgb.size(), size_t{VGA_VRAM_BYTES} * 3);
        ASSERT_EQ(picture_checksum_of(rgb), expected[n]) << "frame " << n;
        ASSERT_EQ(pts, frame_time(static_cast<int64_t>(n), info.time_base_num, info.time_base_den))
            << "frame " << n;
        ++n;
    }
    // The loop ends at the first false from next_frame; the empty error tells the end of the file
    // from a failed read.
    EXPECT_EQ(reader->error(), "");
    // Catches a file that is too short, which the checks inside the loop cannot notice.
    EXPECT_EQ(n, expected.size());
}

// An .mp4 holds every frame at exactly 125875/1796 frames per second, each
// 1796 ticks of 1/125875 s, and is shown at 4:3.
TEST(VideoExport, Mp4HasTheExactFrameRateAndEveryFrame)
{
    const TempDir temp;
    const std::string& dir = temp.path();
    // One run writes both the video and the checksums, so the two frame counts compared below
    // belong to the same pictures.
    const ProcessResult r = run_process(demo + data + " --record " + dir +
                                        "/demo.mp4 --record-size 320x200 --checksums " + dir +
                                        "/run.crc");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // No progress bar when standard error is not a terminal: the summary alone.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("wrote " + dir + "/demo\\.mp4: 7106 frames, "
                                                   "1:41\\.389, [0-9]+\\.[0-9] MB in [0-9.]+ s\n")))
        << r.err;
    // Just the number of checksums is used. H.264 in 4:2:0 is lossy, so the pictures themselves
    // cannot be compared by checksum.
    const auto frames = static_cast<int64_t>(picture_checksums(dir + "/run.crc").size());

    std::string error;
    auto reader = VideoReader::open(dir + "/demo.mp4", error);
    ASSERT_TRUE(reader) << error;
    const VideoFileInfo& info = reader->info();
    EXPECT_EQ(info.codec, "h264");
    EXPECT_EQ(info.pixel_format, "yuv420p");
    EXPECT_EQ(info.rate_num, 125875);
    EXPECT_EQ(info.rate_den, 1796);
    // With ticks of 1/125875 s a frame lasts a whole 1796 of them, so the times below are compared
    // without the rounding that Matroska's milliseconds need.
    EXPECT_EQ(info.time_base_num, 1);
    EXPECT_EQ(info.time_base_den, 125875);
    EXPECT_EQ(info.frame_count, frames);
    // A recording of no frames is not held to any duration.
    if (frames > 0) {
        EXPECT_NEAR(info.duration, static_cast<double>(frames) * 1796 / 125875, 0.001);
    }
    EXPECT_EQ(info.width * info.sar_num * 3, info.height * info.sar_den * 4) << "4:3";
    // Players use these two tags to turn YUV back into RGB; a wrong matrix or range would shift
    // the colours although the data is right.
    EXPECT_EQ(info.colorspace, "bt709");
    EXPECT_FALSE(info.full_range);

    std::vector<uint8_t> rgb;
    int64_t pts = 0;
    int64_t n = 0;
    while (reader->next_frame(rgb, pts)) {
        ASSERT_EQ(pts, n * 1796) << "frame " << n;
        ++n;
    }
    // A read that fails early also shows up here, as too few frames.
    EXPECT_EQ(n, frames);
}

// Every VGA pixel becomes a whole block of exactly its colour, at any
// allowed size, and the sample aspect ratio shows the picture at 4:3.
TEST(VideoExport, EnlargementIsNearestNeighbourByWholeFactors)
{
    const TempDir temp;
    const std::string& dir = temp.path();
    // The factors are 1x1, 2x2, 5x6 and 3x1. The unequal pairs would expose width and height being
    // swapped or scaled by one common factor.
    const std::array<std::pair<int, int>, 4> sizes{{{320, 200}, {640, 400}, {1600, 1200}, {960, 200}}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::string path = dir + "/card.mkv";
        std::string error;
        auto settings = video_settings_for(path, width, height, error);
        ASSERT_TRUE(settings) << error;
        {
            auto encoder = VideoEncoder::open(path, *settings, error);
            ASSERT_TRUE(encoder) << error;
            // Three cards made from different seeds; the same seeds rebuild them after decoding,
            // in the same order.
            for (int seed = 0; seed < 3; ++seed)
                ASSERT_TRUE(encoder->add_frame(TestCard(seed).frame())) << encoder->error();
            ASSERT_TRUE(encoder->finish()) << encoder->error();
        }
        auto reader = VideoReader::open(path, error);
        ASSERT_TRUE(reader) << error;
        const VideoFileInfo& info = reader->info();
        ASSERT_EQ(info.width, width);
        ASSERT_EQ(info.height, height);
        // The products are taken in 64 bits because the terms of the aspect ratio come from the
        // file.
        EXPECT_EQ(static_cast<int64_t>(width) * info.sar_num * 3,
                  static_cast<int64_t>(height) * info.sar_den * 4);
        const int fx = width / 320, fy = height / 200;
        std::vector<uint8_t> rgb;
        int64_t pts = 0;
        for (int seed = 0; seed < 3; ++seed) {
            ASSERT_TRUE(reader->next_frame(rgb, pts)) << reader->error();
            const TestCard card(seed);
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Maps an output pixel back to its VGA pixel. At 1600x1200, x 7 and y 13 give
                    // column 7 / 5 = 1 and row 13 / 6 = 2, so index 2 * 320 + 1 = 641.
                    const uint32_t want = card.argb(static_cast<size_t>((y / fy) * 320 + x / fx));
                    const uint8_t* got = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                    const uint32_t have = 0xFF000000u | uint32_t{got[0]} << 16 |
                                          uint32_t{got[1]} << 8 | got[2];
                    // Mismatches are counted and checked once per frame; a check per pixel could
                    // print up to 1,920,000 failures.
                    wrong += have != want;
                }
            EXPECT_EQ(wrong, 0) << "frame " << seed;
        }
        EXPECT_FALSE(reader->next_frame(rgb, pts));
        // Closes the file before it is removed, as the next size uses the same name.
        reader.reset();
        fs::remove(path);
    }
}

// The demo may capture no frame at all: every format still gives a file
// that reads as empty.
TEST(VideoExport, EveryFormatSurvivesZeroFrames)
{
    const TempDir temp;
    const std::string& dir = temp.path();
    for (const char* name : {"a.mp4", "a.webm", "a.mkv"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        std::string error;
        auto settings = video_settings_for(path, 320, 200, error);
        ASSERT_TRUE(settings) << error;
        {
            auto encoder = VideoEncoder::open(path, *settings, error);
            ASSERT_TRUE(encoder) << error;
            // Until finish() succeeds nothing may appear at the requested path, so whoever finds a
            // file there finds a complete one.
            EXPECT_FALSE(fs::exists(path)) << "under its own name before it is complete";
            EXPECT_TRUE(encoder->finish()) << encoder->error();
            EXPECT_TRUE(fs::exists(path));
        }
        auto reader = VideoReader::open(path, error);
        // A reader may refuse a file without frames; one that does open must deliver none.
        if (reader) {
            std::vector<uint8_t> rgb;
            int64_t pts = 0;
            EXPECT_FALSE(reader->next_frame(rgb, pts));
        }
    }
}

// Failures of the file before the demo starts and while it runs: one line
// naming the problem, exit status 1, and no file left behind.
TEST(VideoExport, RecordingErrorsAreOneLineAndLeaveNoFile)
{
    const TempDir temp;
    const std::string& dir = temp.path();
    // An ordinary file, used below as if it were a folder, to provoke "Not a directory".
    std::FILE* blocker = std::fopen((dir + "/plain-file").c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {dir + "/demo.flv", "unknown file type"},
        {dir + "/demo", "unknown file type"},
        {dir + "/no-such-dir/demo.mp4", "No such file or directory"},
        {dir + "/plain-file/demo.mkv", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ProcessResult r = run_process(demo + data + " --record '" + c.path + "'");
        // An unknown file type is a bad argument, status 2; a path that cannot be opened is a
        // failed run, status 1. The std::string makes this compare text, not pointers.
        EXPECT_EQ(r.exit_status, c.message == std::string("unknown file type") ? 2 : 1);
        EXPECT_EQ(r.out, "") << "the demo must not start";
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(c.path));
    }

    // An encoder this FFmpeg lacks.
    std::string error;
    auto settings = video_settings_for(dir + "/x.mp4", 0, 0, error);
    ASSERT_TRUE(settings);
    // Replaced after the settings were accepted, so the refusal has to come from
    // VideoEncoder::open itself.
    settings->encoder = "no-such-encoder";
    EXPECT_FALSE(VideoEncoder::open(dir + "/x.mp4", *settings, error));
    EXPECT_NE(error.find("no 'no-such-encoder' encoder"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/x.mp4"));

    // A full disk while the demo runs: the device is not removed.
    fs::create_symlink("/dev/full", dir + "/full.mkv");
    // /dev/full can be opened, but writes to it fail for lack of space. The link gives it a name
    // ending in .mkv, which passes the file type check.
    const ProcessResult full = run_process(demo + data + " --record " + dir + "/full.mkv");
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    // Cleaning up after the failure must not delete the device behind the link or put an ordinary
    // file in its place.
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    if (full.exit_status != 0 || !full.err.empty()) {  // a run of no frames may write nothing
        EXPECT_EQ(full.exit_status, 1);
        EXPECT_EQ(count_lines(full.err), 1) << full.err;
        EXPECT_NE(full.err.find("No space left"), std::string::npos) << full.err;
    }
}

// Checks the parser directly, where the error text is at hand, then runs the program once to see a
// refusal become its exit status.
TEST(VideoExport, RecordOptionsOnTheCommandLine)
{
    std::string error;
    auto ok = host_parse_options({"--record", "x.mp4", "--record-size", "3200x2400", "--force-level"}, error);
    ASSERT_TRUE(ok) << error;
    // Recording implies a headless run, though no option here asks for one.
    EXPECT_TRUE(ok->headless);
    const DisplayArgs& recording = ok->displays.at("recording");
    EXPECT_EQ(recording.value("--record"), "x.mp4");
    EXPECT_EQ(recording.value("--record-size"), "3200x2400");

    // Both sides must be whole multiples of 320x200: 1201 is not one of 200, nor 1000 of 320.
    // 8000x200 is 25 by 1 and still refused, so size has a limit too. Signs, missing numbers and
    // trailing characters are errors, not ignored.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--record-size", "640x400"}, "--record-size needs --record"},
        {{"--record"}, "needs a value"},
        {{"--record", "x.mp4", "--record-size"}, "needs a value"},
        {{"--record", "x.mp4", "--record-size", "1600x1201"}, "bad --record-size"},
        {{"--record", "x.mp4", "--record-size", "1000x1000"}, "bad --record-size"},
        {{"--record", "x.mp4", "--record-size", "0x0"}, "bad --record-size"},
        {{"--record", "x.mp4", "--record-size", "-320x200"}, "bad --record-size"},
        {{"--record", "x.mp4", "--record-size", "8000x200"}, "bad --record-size"},
        {{"--record", "x.mp4", "--record-size", "640x400x"}, "bad --record-size"},
        {{"--record", "x.mp4", "--record-size", "640"}, "bad --record-size"},
        {{"--record", "x.mp4", "--record-size", "+640x400"}, "bad --record-size"},
        {{"--record", "x.mp4", "--record-size", "640x+400"}, "bad --record-size"},
        {{"--record", "x.mp4", "--record-size", "x400"}, "bad --record-size"},
        {{"--record", "x.mp4", "--record-size", "640x"}, "bad --record-size"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(host_parse_options(c.args, error)) << c.args.back();
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    const ProcessResult r = run_process(demo + " --record-size 640x400");
    EXPECT_EQ(r.exit_status, 2);
}

// Splits each line at the bracket that closes the bar: the text after it must match exactly, while
// the bar is checked by proportion because its length depends on the terminal's width.
TEST(VideoExport, ProgressLineShowsFramesRateAndTimeLeft)
{
    // 100 frames in 50 s are 2.0 fps, so the other 7006 need 3503 s, or 58:23. With nothing done
    // there is no rate to show, and 7200 frames of 7106 raise the total to 7200.
    const struct {
        uint64_t done, total;
        double seconds;
        const char* counts;
        double filled;
    } cases[] = {
        {0, 7106, 0.0, "] 0/7106 frames", 0.0},
        {3553, 7106, 10.0, "] 3553/7106 frames  355.3 fps  0:10 left", 0.5},
        {100, 7106, 50.0, "] 100/7106 frames  2.0 fps  58:23 left", 100.0 / 7106},
        {7200, 7106, 1.0, "] 7200/7200 frames  7200.0 fps  0:00 left", 1.0},
    };
    for (const int columns : {80, 60}) {
        for (const auto& c : cases) {
            const std::string line = progress_line(c.done, c.total, c.seconds, columns);
            SCOPED_TRACE(line);
            // Strictly shorter than the terminal: a line that filled the last column could wrap,
            // and redrawing it would then leave pieces behind.
            EXPECT_LT(line.size(), static_cast<size_t>(columns));
            ASSERT_EQ(line[0], '[');
            const size_t end = line.find(']');
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(line.substr(end), c.counts);
            const auto hashes = static_cast<double>(std::count(line.begin(), line.end(), '#'));
            // The bar starts after the bracket at index 0, so it has end - 1 cells, each either
            // '#' or '-'.
            EXPECT_EQ(hashes + static_cast<double>(std::count(line.begin(), line.end(), '-')),
                      static_cast<double>(end - 1));
            // Whole cells cannot show an exact fraction, so the filled part may be off by one
            // cell.
            EXPECT_NEAR(hashes / static_cast<double>(end - 1), c.filled, 1.0 / static_cast<double>(end - 1));
        }
    }
    // The time left follows the recent rate when there is one, and is
    // left out while there is none yet.
    EXPECT_NE(progress_line(3553, 7106, 10.0, 80, 100.0).find("100.0 fps  0:36 left"), std::string::npos);
    // At a recent rate of 100.0 the 3553 frames left take 35.53 s, shown as 0:36. A recent rate of
    // 0.0 means none is known yet, although the average could be worked out.
    EXPECT_EQ(progress_line(3553, 7106, 1.0, 80, 0.0).find("left"), std::string::npos);
    // 7106 * 1796 / 125875 is 101.389 s, hence 1:41.389. A megabyte is 1,000,000 bytes here.
    EXPECT_EQ(video_summary_line("demo.mp4", 7106, VIDEO_RATE_NUM, VIDEO_RATE_DEN, 255300000, 66.63),
              "wrote demo.mp4: 7106 frames, 1:41.389, 255.3 MB in 66.6 s");
    EXPECT_EQ(video_summary_line("a.gif", 50, 50, 1, 1000000, 0.04),
              "wrote a.gif: 50 frames, 0:01.000, 1.0 MB in 0.0 s");
    const std::string narrow = progress_line(3553, 7106, 10.0, 30);
    EXPECT_LT(narrow.size(), 30u) << narrow;
    // In 30 columns the bar gives way and the line starts with the counts; rfind from position 0
    // tests for a prefix.
    EXPECT_EQ(narrow.rfind("3553/7106 frames", 0), 0u) << narrow;
}

// Ctrl-C, kill and a closed terminal all stop a recording the same way: the
// unfinished file is removed, one line says so, the status is 128 + signal.
// The signal goes out once the progress bar counts an encoded frame.
TEST(VideoExport, InterruptRemovesTheUnfinishedFile)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // A new folder for each signal, so the emptiness check at the end concerns this run alone.
        const TempDir temp;
        const std::string path = temp.file("demo.mp4");
        DemoOnTerminal run(demo, DEMO_DATA_DIR, {"--record", path});
        ASSERT_TRUE(run.started()) << std::strerror(errno);

        std::string screen;
        ASSERT_TRUE(run.wait_for_progress(screen)) << "the demo ended without drawing progress: " << screen;
        // Looked up before the signal, because afterwards the file should be gone in either case.
        const bool file_was_there = fs::exists(path);
        ASSERT_EQ(kill(run.pid(), signal), 0);
        // Reads until the terminal closes, before waiting: a demo blocked on a full terminal
        // buffer would not exit, and the final message would be lost.
        while (run.read_more(screen)) {
        }
        const int status = run.wait();
        EXPECT_FALSE(file_was_there) << "written under its own name before it was complete";
        // The demo must catch the signal and exit by itself. Being killed by it would not count as
        // exited, even though a shell reports both as 128 + signal, such as 130 for SIGINT.
        ASSERT_TRUE(WIFEXITED(status)) << screen;
        ASSERT_NE(WEXITSTATUS(status), 0) << "the recording ended before the signal: " << screen;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << screen;
        // The last progress line ends its line, then comes the one-line message.
        const size_t message = screen.rfind("vgademo: ");
        ASSERT_NE(message, std::string::npos) << screen;
        EXPECT_NE(screen.find("interrupted; nothing was written to '" + path + "'", message),
                  std::string::npos)
            << screen;
        EXPECT_EQ(count_lines(screen.substr(message)), 1) << screen;
        // Checks the whole folder, so a leftover is found whatever its temporary name.
        EXPECT_TRUE(fs::is_empty(temp.path())) << "the temporary file was left behind";
    }
}

#endif  // DEMO_HAVE_VIDEO
