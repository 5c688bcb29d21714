// The lossless ways out decode to the golden frames: ZMBV in .avi, and a
// recording streamed to standard output (--record - --format NAME).
#ifdef DEMO_HAVE_VIDEO

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/decoded_frame.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/video_reader.h"

namespace {

// Records short runs of the demo losslessly, decodes each clip and compares it picture by picture
// with the golden checksums. The test runs the demo through a shell, works out which file the clip
// went to, and hands it to the decoding helper. That helper brings each picture back to 320x200,
// so an enlarged clip can be checked against the same checksums as a native one.
const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";

// Each decoded picture reduced to 320 x 200 (one pixel of each whole-factor
// block), as its checksum.
std::vector<std::string> decoded_pictures(const std::string& path, std::string& codec)
{
    std::vector<std::string> pictures;
    std::string error;
    auto reader = VideoReader::open(path, error);
    // EXPECT with an early return, because gtest's ASSERT macros can't be used in a function that
    // returns a value. The caller then gets an empty list and fails on the picture count.
    EXPECT_TRUE(reader) << error;
    if (!reader)
        return pictures;
    codec = reader->info().codec;
    // Integer factors, so the clip must be a whole multiple of 320x200. At 640x400 both are 2, and
    // source pixel (319, 199) is read from (638, 398).
    const int width = reader->info().width, fx = width / 320, fy = reader->info().height / 200;
    std::vector<uint8_t> rgb, native(320 * 200 * 3);
    for (int64_t pts = 0; reader->next_frame(rgb, pts);) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                for (int k = 0; k < 3; ++k)
                    native[(y * 320 + x) * 3 + k] = rgb[((y * fy) * width + x * fx) * 3 + k];
        pictures.push_back(picture_checksum_of(native));
    }
    // The loop also ends if decoding fails, so the reader must report no error for the list to
    // count as the whole clip.
    EXPECT_EQ(reader->error(), "");
    return pictures;
}

}  // namespace

TEST(VideoLossless, AviAndPipedRecordingsDecodeToTheGoldenFrames)
{
    const std::vector<std::string> golden = golden_pictures();
    ASSERT_EQ(golden.size(), 7106u);
    const TempDir temp;
    const struct {
        const char* record;  // --record and what follows
        const char* codec;
        size_t first, last;  // the frames, across a scene's start
    } cases[] = {
        {"a.avi", "zmbv", 5420, 5434},
        {"b.avi --record-size 640x400", "zmbv", 4398, 4403},
        {"- --format nut > c.nut", "ffv1", 4395, 4405},
        {"- --format matroska > d.mkv", "ffv1", 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const std::string record = c.record;
        // The record text is pasted in unquoted so that the shell splits its options and performs
        // its redirection. The cd makes the bare file names land in the temporary directory.
        const ProcessResult r = run_process("cd " + temp.path() + " && " + demo + data +
                                            " --start-at " + std::to_string(c.first) + " --end-at " +
                                            std::to_string(c.last) + " --record " + record);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err.rfind("wrote ", 0), 0u) << r.err;
        // A piped case names its file last, after the redirection, and the others name it first:
        // "- --format nut > c.nut" gives c.nut, "b.avi --record-size 640x400" gives b.avi. With no
        // space after the name, substr stops at the end of the string.
        const size_t name_start = record[0] == '-' ? record.rfind(' ') + 1 : 0;
        const std::string file = record.substr(name_start, record.find(' ', name_start) - name_start);
        std::string codec;
        const std::vector<std::string> pictures = decoded_pictures(temp.file(file), codec);
        EXPECT_EQ(codec, c.codec);
        // Both ends are recorded, so 5420 to 5434 must give 15 pictures.
        ASSERT_EQ(pictures.size(), c.last - c.first + 1);
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(pictures[i], golden[c.first + i]) << "frame " << c.first + i;
    }
}

#endif  // DEMO_HAVE_VIDEO
