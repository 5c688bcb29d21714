// Chapters on their frame: in every container with chapters and over every
// kind of range, each chapter starts at or after the time stored for the
// first frame of its scene in the file and before the next frame's, so a
// player's chapter jump shows the scene's first frame. An MP4 carries two
// chapter lists, a text track (what libavformat reads) and the Nero `chpl`
// box, read here by hand.
#ifdef DEMO_HAVE_VIDEO

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demo/timeline.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/video_reader.h"

namespace {

const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";

uint32_t be32(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3]));
}

// The body of the first box of `type` among the boxes in [begin, end).
bool find_box(const std::string& file, size_t begin, size_t end, const char* type, size_t& body,
              size_t& body_end)
{
    for (size_t at = begin; at + 8 <= end;) {
        const uint64_t size = be32(file, at);
        if (size < 8 || at + size > end)
            return false;
        if (file.compare(at + 4, 4, type) == 0) {
            body = at + 8;
            body_end = at + size;
            return true;
        }
        at += size;
    }
    return false;
}

// The start of every chapter in the MP4's moov/udta/chpl box, in 100 ns.
std::vector<int64_t> nero_chapters(const std::string& file)
{
    size_t moov = 0, moov_end = 0, udta = 0, udta_end = 0, chpl = 0, chpl_end = 0;
    std::vector<int64_t> starts;
    if (!find_box(file, 0, file.size(), "moov", moov, moov_end) ||
        !find_box(file, moov, moov_end, "udta", udta, udta_end) ||
        !find_box(file, udta, udta_end, "chpl", chpl, chpl_end))
        return starts;
    // version 1, flags, 4 reserved bytes, a count byte, then per chapter an
    // 8-byte start and a title of a length byte and its text.
    size_t at = chpl + 9;
    const size_t count = static_cast<uint8_t>(file[chpl + 8]);
    for (size_t i = 0; i < count && at + 9 <= chpl_end; ++i) {
        const int64_t start = static_cast<int64_t>(uint64_t{be32(file, at)} << 32 | be32(file, at + 4));
        starts.push_back(start);
        at += 9 + static_cast<uint8_t>(file[at + 8]);
    }
    return starts;
}

// a / b < c / d for positive denominators, exactly.
bool before(__int128 a, __int128 b, __int128 c, __int128 d) { return a * d < c * b; }

}  // namespace

TEST(VideoChapters, EachChapterStartsOnItsScenesFirstFrame)
{
    const struct {
        uint64_t first, last;
        int rate;  // 0: the native rate
    } ranges[] = {
        {4300, 5500, 0},  // the end of swarm to the start of lens
        {4399, 4402, 0},  // a chapter on the file's second frame
        {5420, 5440, 60}, // at a 60 Hz monitor's rate
        {0, 3, 0},
    };
    const TempDir temp;
    for (const char* name : {"a.mkv", "a.webm", "a.mp4"}) {
        for (const auto& r : ranges) {
            SCOPED_TRACE(std::string(name) + " frames " + std::to_string(r.first) + ".." +
                         std::to_string(r.last) + " rate " + std::to_string(r.rate));
            const std::string path = temp.file(name);
            const std::string rate = r.rate != 0 ? " --record-rate " + std::to_string(r.rate) : "";
            const ProcessResult run = run_process(
                demo + data + " --start-at " + std::to_string(r.first) + " --end-at " +
                std::to_string(r.last) + rate + " --record-size 320x200 --record " + path);
            ASSERT_EQ(run.exit_status, 0) << run.err;

            std::string error;
            auto reader = VideoReader::open(path, error);
            ASSERT_TRUE(reader) << error;
            const VideoFileInfo info = reader->info();
            std::vector<int64_t> times;
            std::vector<uint8_t> rgb;
            for (int64_t pts = 0; reader->next_frame(rgb, pts);)
                times.push_back(pts);
            ASSERT_FALSE(times.empty());

            // The file frame that first shows each scene: at the native rate
            // frame n - first, at N Hz the first refresh k / N s at or after
            // the scene's start (n - first) * 1796/125875 s.
            std::vector<size_t> scene_frames;
            for (const TimelineScene& scene : TIMELINE_SCENES) {
                const uint64_t start = std::max(scene.first_frame, r.first);
                if (start > r.last || scene.first_frame + scene.frames <= r.first)
                    continue;
                const uint64_t n = start - r.first;
                scene_frames.push_back(r.rate == 0 ? n
                    : static_cast<size_t>((n * 1796 * r.rate + 125875 - 1) / 125875));
            }
            ASSERT_EQ(info.chapters.size(), scene_frames.size());
            const std::vector<int64_t> nero =
                std::string(name) == "a.mp4" ? nero_chapters(read_file(path)) : std::vector<int64_t>{};
            if (std::string(name) == "a.mp4") {
                ASSERT_EQ(nero.size(), scene_frames.size());
            }
            for (size_t i = 0; i < scene_frames.size(); ++i) {
                SCOPED_TRACE(info.chapters[i].title);
                const size_t k = scene_frames[i];
                ASSERT_LT(k, times.size());
                const __int128 tb_num = info.time_base_num, tb_den = info.time_base_den;
                const __int128 frame = times[k] * tb_num;  // seconds = frame / tb_den
                const __int128 next = k + 1 < times.size() ? times[k + 1] * tb_num : -1;
                struct {
                    const char* list;
                    __int128 num, den;  // the chapter's start in seconds
                } starts[2] = {{"chapters", __int128{info.chapters[i].start_ticks} *
                                                info.chapters[i].time_base_num,
                                info.chapters[i].time_base_den},
                               {"chpl", nero.empty() ? 0 : __int128{nero[i]}, 10000000}};
                for (const auto& start : starts) {
                    if (start.list == std::string("chpl") && nero.empty())
                        continue;
                    SCOPED_TRACE(start.list);
                    EXPECT_FALSE(before(start.num, start.den, frame, tb_den))
                        << "the chapter starts before its frame " << k;
                    if (next >= 0) {
                        EXPECT_TRUE(before(start.num, start.den, next, tb_den))
                            << "the chapter starts after its frame " << k;
                    }
                }
            }
        }
    }
}

#endif  // DEMO_HAVE_VIDEO
