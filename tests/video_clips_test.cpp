// Recording parts of the demo: a range of frames, a monitor's frame rate,
// the 16:9 sizes, the APNG and GIF clips, and the title and chapters. The
// files are decoded back and compared with the frames of a headless run.
#ifdef DEMO_HAVE_VIDEO

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <zlib.h>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "displays/frame_pixels.h"
#include "displays/recording/video_encoder.h"
#include "displays/recording/video_format.h"
#include "tools/video_reader.h"
#include "displays/recording/video_recorder.h"
#include "run/session.h"
#include "support/decoded_frame.h"
#include "support/temp_dir.h"
#include "support/test_card.h"
#include "displays/recording/video_timing.h"
#include "support/headless.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;


// Runs the whole demo headless in a session with a recorder attached.
// Returns the picture checksum of every frame of the run, or sets error when
// the recorder could not be opened or finished.
std::vector<std::string> record_demo(const VideoRecording& recording, std::string& error)
{
    RecordingDisplay checksums;
    std::vector<std::string> pictures;
    {
        auto recorder = VideoRecorder::open(recording, error);
        if (!recorder)
            return {};
        DataFolder data(DEMO_DATA_DIR);
        SessionOptions options;
        options.data_files = &data;
        Session session(options);
        session.attach(checksums);
        session.attach(*recorder);
        if (session.run() != 0)
            error = recorder->error().empty() ? "the run failed" : recorder->error();
    }
    for (const std::string& line : checksums.lines)
        pictures.push_back(line.substr(line.rfind(' ') + 1));
    return pictures;
}

VideoRecording range(const std::string& path, uint64_t first, uint64_t last)
{
    VideoRecording recording;
    recording.request.path = path;
    recording.first_frame = first;
    recording.last_frame = last;
    recording.end_given = true;
    return recording;
}

struct Decoded {
    std::vector<std::string> pictures;  // checksum per decoded frame
    std::vector<int64_t> times;         // in the stream's time base
    VideoFileInfo info;
};

Decoded decode(const std::string& path)
{
    Decoded decoded;
    std::string error;
    auto reader = VideoReader::open(path, error);
    EXPECT_TRUE(reader) << error;
    if (!reader)
        return decoded;
    decoded.info = reader->info();
    std::vector<uint8_t> rgb;
    int64_t pts = 0;
    while (reader->next_frame(rgb, pts)) {
        decoded.pictures.push_back(picture_checksum_of(rgb));
        decoded.times.push_back(pts);
    }
    EXPECT_EQ(reader->error(), "");
    return decoded;
}

const TimelineScene& scene(const char* name)
{
    return *timeline_scene_named(name);
}

}  // namespace

// A cloud-only recording starts at the scene's first frame at time 0 and
// holds exactly its frames, each equal to the headless frame.
TEST(VideoRange, CloudOnlyMkvHoldsExactlyTheCloudFrames)
{
    const TempDir temp;
    const std::string dir = temp.path();
    const TimelineScene& cloud = scene("cloud");
    const uint64_t first = cloud.first_frame, last = cloud.first_frame + cloud.frames - 1;
    ASSERT_EQ(first, 4400u);
    ASSERT_EQ(last, 5424u);
    std::string error;
    const auto headless = record_demo(range(dir + "/cloud.mkv", first, last), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(headless.size(), TIMELINE_FRAMES);

    const Decoded file = decode(dir + "/cloud.mkv");
    ASSERT_EQ(file.pictures.size(), cloud.frames);
    for (size_t n = 0; n < file.pictures.size(); ++n) {
        ASSERT_EQ(file.pictures[n], headless[first + n]) << "file frame " << n;
        // Matroska keeps milliseconds: frame n at n * 1796/125875 s, rounded.
        ASSERT_EQ(file.times[n], (static_cast<int64_t>(n) * 1796000 * 2 + 125875) / (2 * 125875))
            << "file frame " << n;
    }
    ASSERT_EQ(file.info.chapters.size(), 1u);
    EXPECT_EQ(file.info.chapters[0].title, "cloud");
    EXPECT_EQ(file.info.chapters[0].start, 0.0);
    EXPECT_NEAR(file.info.chapters[0].end, 1025 * 1796 / 125875.0, 0.001);
}

// Every container with chapters has the title and one chapter per scene
// the range touches, at the scene's first frame counted from the range's.
TEST(VideoRange, TitleAndSceneChaptersInEveryContainer)
{
    const TempDir temp;
    const std::string dir = temp.path();
    const uint64_t first = 4300, last = 5500;  // the end of swarm to the start of lens
    const double frame = 1796 / 125875.0;
    for (const char* name : {"range.mkv", "range.webm", "range.mp4"}) {
        SCOPED_TRACE(name);
        VideoRecording recording = range(dir + "/" + name, first, last);
        recording.request.width = 320;
        recording.request.height = 200;
        std::string error;
        record_demo(recording, error);
        ASSERT_EQ(error, "");
        const Decoded file = decode(dir + "/" + name);
        // Every frame in order at its time (WebM's VP9 comes from runs
        // encoded at once), rounded to the stream's time base.
        ASSERT_EQ(file.pictures.size(), last - first + 1);
        for (size_t n = 0; n < file.times.size(); ++n) {
            const __int128 unit = __int128{VIDEO_RATE_NUM} * file.info.time_base_num;
            const __int128 twice = __int128(n) * VIDEO_RATE_DEN * file.info.time_base_den * 2;
            ASSERT_EQ(file.times[n], static_cast<int64_t>((twice + unit) / (2 * unit))) << "frame " << n;
        }
        EXPECT_EQ(file.info.title, "vgademo");
        ASSERT_EQ(file.info.chapters.size(), 3u);
        const struct {
            const char* title;
            double start, end;
        } expected[] = {
            {"swarm", 0, 100 * frame},
            {"cloud", 100 * frame, 1125 * frame},
            {"lens", 1125 * frame, 1201 * frame},
        };
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(file.info.chapters[i].title, expected[i].title);
            EXPECT_NEAR(file.info.chapters[i].start, expected[i].start, 0.001) << i;
            EXPECT_NEAR(file.info.chapters[i].end, expected[i].end, 0.001) << i;
        }
    }
}

// The refresh of an N Hz monitor at k/N s shows the VGA frame that started
// last at or before it, by exact arithmetic on 1796/125875 s per frame.
TEST(VideoRate, EachRefreshShowsTheNewestWholeFrame)
{
    const struct {
        int rate;
        uint64_t k;
        uint64_t shown;
    } cases[] = {
        {60, 0, 0},   {60, 1, 1},    {60, 5, 5},
        {60, 6, 7},   // 6/60 s = 0.1 s; frame 7 started at 0.09988 s, frame 8 at 0.1141 s
        {60, 11, 12}, {60, 12, 14},  // one frame in about seven is never shown
        {60, 6083, 7105},            // the last refresh of the whole demo shows its last frame
        {60, 21552, 25175},          // a refresh exactly at a frame's start shows that frame
        {50, 1, 1},   {50, 3, 4},    {50, 10, 14},
        {70, 70, 70},                // below the VGA rate no frame repeats
    };
    for (const auto& c : cases)
        EXPECT_EQ(video_shown_frame(c.k, c.rate, 1), c.shown) << c.rate << " Hz, refresh " << c.k;
    EXPECT_EQ(video_shown_frame(123, VIDEO_RATE_NUM, VIDEO_RATE_DEN), 123u) << "the native rate";

    const struct {
        uint64_t frames;
        int rate;
        uint64_t outputs;
    } counts[] = {
        {7106, 60, 6084}, {1025, 60, 878}, {600, 50, 429}, {1, 60, 1}, {0, 60, 0},
        {7106, VIDEO_RATE_NUM, 7106},
    };
    for (const auto& c : counts) {
        const int den = c.rate == VIDEO_RATE_NUM ? VIDEO_RATE_DEN : 1;
        EXPECT_EQ(video_output_frames(c.frames, c.rate, den), c.outputs) << c.frames << " @ " << c.rate;
        // The last output shows the last frame; one more would be past the end.
        if (c.outputs > 0) {
            EXPECT_EQ(video_shown_frame(c.outputs - 1, c.rate, den), c.frames - 1);
            EXPECT_GE(video_shown_frame(c.outputs, c.rate, den), c.frames);
        }
    }
}

// A 60 fps Matroska file of the cloud scene holds exactly the frames the
// selection names, at 60/1.
TEST(VideoRate, SixtyFpsMkvHoldsTheFramesTheSelectionNames)
{
    const TempDir temp;
    const std::string dir = temp.path();
    VideoRecording recording = range(dir + "/cloud60.mkv", 4400, 5424);
    recording.request.rate = 60;
    std::string error;
    const auto headless = record_demo(recording, error);
    ASSERT_EQ(error, "");
    const Decoded file = decode(dir + "/cloud60.mkv");
    EXPECT_EQ(file.info.rate_num, 60);
    EXPECT_EQ(file.info.rate_den, 1);
    ASSERT_EQ(file.pictures.size(), video_output_frames(1025, 60, 1));
    for (size_t k = 0; k < file.pictures.size(); ++k) {
        ASSERT_EQ(file.pictures[k], headless[4400 + video_shown_frame(k, 60, 1)]) << "file frame " << k;
        ASSERT_EQ(file.times[k], (static_cast<int64_t>(k) * 1000 * 2 + 60) / 120) << "file frame " << k;
    }
}

namespace {

struct ApngDelays {
    uint32_t frames = 0, plays = 0;  // acTL
    std::vector<std::pair<int, int>> delays;  // fcTL delay_num, delay_den
};

uint32_t big_endian(const std::string& bytes, size_t at)
{
    return uint32_t{static_cast<uint8_t>(bytes[at])} << 24 | uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8 | static_cast<uint8_t>(bytes[at + 3]);
}

// Walks the PNG chunks of an APNG file.
ApngDelays apng_delays(const std::string& path)
{
    ApngDelays result;
    const std::string bytes = read_file(path);
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = big_endian(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        const size_t data = at + 8;
        if (type == "acTL") {
            result.frames = big_endian(bytes, data);
            result.plays = big_endian(bytes, data + 4);
        } else if (type == "fcTL") {
            const uint32_t fraction = big_endian(bytes, data + 20);
            result.delays.emplace_back(fraction >> 16, fraction & 0xFFFF);
        }
        at = data + length + 4;
    }
    return result;
}

}  // namespace

// An APNG clip decodes to exactly the headless frames; every frame lasts
// 533/37356 s, the fraction of 16-bit terms nearest to 1796/125875 s.
TEST(VideoClips, ApngIsLosslessWithTheNearestFrameDelay)
{
    const TempDir temp;
    const std::string dir = temp.path();
    const uint64_t first = 5425, last = 5624;
    std::string error;
    VideoRecording recording = range(dir + "/lens.apng", first, last);
    recording.request.width = 320;  // the raw pixels
    recording.request.height = 200;
    const auto headless = record_demo(recording, error);
    ASSERT_EQ(error, "");
    const Decoded file = decode(dir + "/lens.apng");
    ASSERT_EQ(file.pictures.size(), last - first + 1);
    for (size_t n = 0; n < file.pictures.size(); ++n)
        ASSERT_EQ(file.pictures[n], headless[first + n]) << "file frame " << n;

    const ApngDelays apng = apng_delays(dir + "/lens.apng");
    EXPECT_EQ(apng.frames, last - first + 1);
    EXPECT_EQ(apng.plays, 0u) << "loops";
    ASSERT_EQ(apng.delays.size(), last - first + 1);
    for (const auto& [num, den] : apng.delays)
        ASSERT_EQ(std::make_pair(num, den), std::make_pair(533, 37356));
    // No fraction with terms below 65536 comes closer to 1796/125875.
    const double exact = 1796.0 / 125875.0;
    const double best = std::abs(533.0 / 37356.0 - exact);
    EXPECT_LT(best, 1e-9);
    for (int d = 1; d < 65536; ++d)
        for (int n : {static_cast<int>(std::floor(exact * d)), static_cast<int>(std::ceil(exact * d))})
            if (n > 0 && n * 37356LL != 533LL * d) {
                ASSERT_GT(std::abs(static_cast<double>(n) / d - exact), best) << n << "/" << d;
            }
}

// A GIF clip plays at 50 frames per second, each frame the newest VGA frame
// of its moment and exact in every pixel, although the palette changes.
TEST(VideoClips, GifHoldsTheFramesTheSelectionNamesExactly)
{
    const TempDir temp;
    const std::string dir = temp.path();
    const uint64_t first = 5300, last = 5899;  // the end of the cloud, the lens fading in
    std::string error;
    VideoRecording recording = range(dir + "/clip.gif", first, last);
    recording.request.width = 320;  // the raw pixels
    recording.request.height = 200;
    const auto headless = record_demo(recording, error);
    ASSERT_EQ(error, "");
    const Decoded file = decode(dir + "/clip.gif");
    ASSERT_EQ(file.pictures.size(), video_output_frames(last - first + 1, 50, 1));
    for (size_t k = 0; k < file.pictures.size(); ++k) {
        ASSERT_EQ(file.pictures[k], headless[first + video_shown_frame(k, 50, 1)]) << "file frame " << k;
        ASSERT_EQ(file.times[k], 2 * static_cast<int64_t>(k)) << "hundredths, file frame " << k;
    }
}

// A clip longer than 1000 pictures is refused before anything is written,
// with the size to expect, unless the last frame was given.
TEST(VideoClips, LongClipsNeedAnExplicitEnd)
{
    const TempDir temp;
    const std::string dir = temp.path();
    const struct {
        const char* name;
        uint64_t first, last;
        bool end_given;
        bool opens;
    } cases[] = {
        {"a.gif", 0, 7105, false, false},     // 6084 pictures at 50 fps
        {"a.apng", 4400, 5424, false, false}, // 1025 pictures
        {"a.apng", 4400, 5399, false, true},  // exactly 1000
        {"a.gif", 4400, 5424, false, true},   // 732 pictures at 50 fps
        {"a.gif", 0, 7105, true, true},
        {"a.mkv", 0, 7105, false, true},      // videos have no limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.first) + ".." + std::to_string(c.last));
        VideoRecording recording = range(dir + "/" + c.name, c.first, c.last);
        recording.end_given = c.end_given;
        std::string error;
        auto recorder = VideoRecorder::open(recording, error);
        EXPECT_EQ(recorder != nullptr, c.opens) << error;
        if (recorder) {
            recorder->vga_finish(false);
        } else {
            EXPECT_NE(error.find("give --end-at"), std::string::npos) << error;
            EXPECT_NE(error.find(" MB"), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(dir + "/" + c.name));
    }
    std::string error;
    EXPECT_FALSE(VideoRecorder::open(range(dir + "/a.mkv", 5000, 7106), error));
    EXPECT_NE(error.find("0..7105"), std::string::npos) << error;
}

// At the 16:9 sizes the picture is 4:3 with square pixels, centred between
// black bars, and sharp: the middle of every VGA pixel keeps its colour.
TEST(VideoLayout, WideSizesShowA43PictureBetweenBlackBars)
{
    const TempDir temp;
    const std::string dir = temp.path();
    const TestCard card(0);
    const struct {
        const char* name;
        int width, height;
        int bar_tolerance, centre_tolerance;
    } cases[] = {
        {"wide.mkv", 1920, 1080, 0, 2},
        {"wide4k.mkv", 3840, 2160, 0, 2},
        {"wide.mp4", 1920, 1080, 2, -1},  // lossy 4:2:0: single-pixel colour detail blurs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        std::string error;
        auto settings = video_settings_for(path, c.width, c.height, error);
        ASSERT_TRUE(settings) << error;
        const int picture_width = c.height * 4 / 3, left = (c.width - picture_width) / 2;
        EXPECT_EQ(settings->picture.width, picture_width);
        EXPECT_EQ(settings->picture.x, left);
        {
            auto encoder = VideoEncoder::open(path, *settings, error);
            ASSERT_TRUE(encoder) << error;
            ASSERT_TRUE(encoder->add_frame(card.frame()));
            ASSERT_TRUE(encoder->finish()) << encoder->error();
        }
        auto reader = VideoReader::open(path, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->info().width, c.width);
        EXPECT_EQ(reader->info().height, c.height);
        EXPECT_EQ(reader->info().sar_num, reader->info().sar_den) << "square pixels";
        std::vector<uint8_t> rgb;
        int64_t pts = 0;
        ASSERT_TRUE(reader->next_frame(rgb, pts));
        auto at = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * c.width + x) * 3]; };
        int worst_bar = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                if (x >= left - 8 && x < left + picture_width + 8)
                    continue;
                for (int k = 0; k < 3; ++k)
                    worst_bar = std::max(worst_bar, int{at(x, y)[k]});
            }
        EXPECT_LE(worst_bar, c.bar_tolerance);
        int worst_centre = 0;
        for (int sy = 0; sy < 200; ++sy)
            for (int sx = 0; sx < 320; ++sx) {
                const int x = left + (2 * sx + 1) * picture_width / 640;
                const int y = (2 * sy + 1) * c.height / 400;
                const uint32_t want = card.argb(static_cast<size_t>(sy * 320 + sx));
                const uint8_t* got = at(x, y);
                worst_centre = std::max({worst_centre, std::abs(got[0] - int((want >> 16) & 255)),
                                         std::abs(got[1] - int((want >> 8) & 255)),
                                         std::abs(got[2] - int(want & 255))});
            }
        if (c.centre_tolerance >= 0) {
            EXPECT_LE(worst_centre, c.centre_tolerance);
        }
        // The picture reaches the bars: its outer columns are not black.
        int lit = 0;
        for (int y = 0; y < c.height; ++y)
            lit += at(left, y)[0] + at(left, y)[1] + at(left, y)[2] > 0 &&
                   at(left + picture_width - 1, y)[0] + at(left + picture_width - 1, y)[1] +
                           at(left + picture_width - 1, y)[2] > 0;
        EXPECT_GT(lit, c.height / 2);
    }
}

// What each format takes: sizes, quality settings and rates, one line each.
TEST(VideoLayout, SettingsTheFormatsRefuse)
{
    const struct {
        VideoRequest request;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {{"a.mp4", 1920, 1080, 0, -1, "", false, "", false}, nullptr},
        {{"a.webm", 3840, 2160, 60, 40, "veryfast", false, "", false}, nullptr},
        {{"a.mp4", 0, 0, 0, 51, "veryslow", true, "", false}, nullptr},
        {{"a.mp4", 1920, 1200, 0, -1, "", false, "", false}, nullptr},
        {{"a.gif", 1920, 1080, 0, -1, "", false, "", false}, "whole multiples of 320x200"},
        {{"a.apng", 1280, 720, 0, -1, "", false, "", false}, "whole multiples of 320x200"},
        {{"a.mp4", 1920, 1100, 0, -1, "", false, "", false}, "1920x1080"},
        {{"a.mp4", 0, 0, 0, 52, "", false, "", false}, "outside libx264's range 0..51"},
        {{"a.webm", 0, 0, 0, 64, "", false, "", false}, "outside libvpx-vp9's range 0..63"},
        {{"a.mkv", 0, 0, 0, 10, "", false, "", false}, "--crf is for .mp4 and .webm"},
        {{"a.mp4", 0, 0, 0, -1, "quick", false, "", false}, "unknown --preset 'quick'"},
        {{"a.mp4", 0, 0, 0, -1, "fast,", false, "", false}, "unknown --preset"},
        {{"a.gif", 0, 0, 0, -1, "fast", false, "", false}, "--preset is for .mp4 and .webm"},
        {{"a.webm", 0, 0, 0, -1, "", true, "", false}, "--chroma 444 is for .mp4"},
        {{"a.gif", 0, 0, 60, -1, "", false, "", false}, "50 frames per second"},
        {{"a.flv", 0, 0, 0, -1, "", false, "", false}, ".avi, .apng or .gif"},
        {{"a.avi", 0, 0, 0, -1, "", false, "", false}, nullptr},
        {{"a.avi", 1280, 720, 0, -1, "", false, "", false}, "whole multiples of 320x200"},
        // H.264: lossless and the levels players decode.
        {{"a.mp4", 0, 0, 0, 0, "", false, "", false}, "use .mkv or .avi"},
        {{"a.mp4", 0, 0, 0, 0, "", true, "", false}, nullptr},
        {{"a.mp4", 7680, 4800, 0, -1, "", false, "", false}, "exceeds every H.264 level"},
        {{"a.mp4", 7680, 4800, 0, -1, "", false, "", true}, "exceeds every H.264 level"},
        {{"a.mp4", 3840, 2400, 0, -1, "", false, "", false}, "needs H.264 level 6, above level 5.2"},
        {{"a.mp4", 3840, 2400, 0, -1, "", false, "", false}, "the largest size that fits is 3200x2000"},
        {{"a.mp4", 3840, 2400, 0, -1, "", false, "", true}, nullptr},
        {{"a.mp4", 3840, 2160, 0, -1, "", false, "", false}, "the largest size that fits is 2560x1440"},
        {{"a.mp4", 3840, 2160, 60, -1, "", false, "", false}, nullptr},
        {{"a.webm", 7680, 4800, 0, -1, "", false, "", false}, nullptr},
        {{"a.webm", 0, 0, 0, -1, "", false, "", true}, "--force-level is for .mp4"},
        // Standard output in a named container.
        {{"-", 0, 0, 0, -1, "", false, "", false}, "give --format NAME"},
        {{"-", 0, 0, 0, -1, "", false, "avi", false}, "unknown --format 'avi'"},
        {{"-", 0, 0, 0, -1, "", false, "nut", false}, nullptr},
        {{"a.mkv", 0, 0, 0, -1, "", false, "nut", false}, "--format is for --record -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.path + " " + std::to_string(c.request.width) + "x" +
                     std::to_string(c.request.height));
        std::string error;
        const auto settings = video_settings_for(c.request, error);
        if (c.message == nullptr) {
            ASSERT_TRUE(settings) << error;
            if (c.request.chroma444) {
                EXPECT_EQ(settings->pixels, VideoPixels::yuv444);
            }
            if (c.request.rate != 0) {
                EXPECT_EQ(settings->rate_num, c.request.rate);
            }
        } else {
            EXPECT_FALSE(settings);
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

#endif  // DEMO_HAVE_VIDEO
