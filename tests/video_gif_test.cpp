// Clips are 640x480 by default, square pixels at 4:3, as libavformat (and
// so ffprobe) reports them; a GIF keeps its palette exact at that size
// (nearest pixels), so its pictures reduce to the golden frames. And:
// a GIF picture stores only the rectangle whose colours changed since the
// previous one, drawn over it (disposal "keep"), whatever its palette. (That the pictures decode exactly
// is VideoClips.GifHoldsTheFramesTheSelectionNamesExactly.)
#ifdef DEMO_HAVE_VIDEO

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/decoded_frame.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/video_reader.h"

namespace {

const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";

struct GifPicture {
    int left, top, width, height;
    int disposal;       // of the graphic control extension before it
    bool local_palette;
};

struct GifFile {
    int width = 0, height = 0;
    std::vector<GifPicture> pictures;
    bool ok = false;  // the blocks parsed to the trailer
};

// Walks the blocks of a GIF file: the screen descriptor, extensions and
// image descriptors with their data sub-blocks.
GifFile parse_gif(const std::string& b)
{
    GifFile gif;
    auto u8 = [&](size_t at) { return at < b.size() ? static_cast<uint8_t>(b[at]) : 0; };
    auto u16 = [&](size_t at) { return u8(at) | u8(at + 1) << 8; };
    if (b.compare(0, 3, "GIF") != 0)
        return gif;
    gif.width = u16(6);
    gif.height = u16(8);
    size_t at = 13;
    if (u8(10) & 0x80)
        at += 3u << ((u8(10) & 7) + 1);
    auto skip_sub_blocks = [&] {
        while (at < b.size() && u8(at) != 0)
            at += 1 + u8(at);
        ++at;
    };
    int disposal = 0;
    while (at < b.size()) {
        const uint8_t kind = u8(at);
        if (kind == 0x3B) {
            gif.ok = true;
            break;
        }
        if (kind == 0x21) {  // an extension
            if (u8(at + 1) == 0xF9)
                disposal = (u8(at + 3) >> 2) & 7;
            at += 2;
            skip_sub_blocks();
        } else if (kind == 0x2C) {  // an image
            const uint8_t packed = u8(at + 9);
            gif.pictures.push_back({u16(at + 1), u16(at + 3), u16(at + 5), u16(at + 7), disposal,
                                    (packed & 0x80) != 0});
            at += 10;
            if (packed & 0x80)
                at += 3u << ((packed & 7) + 1);
            ++at;  // the LZW code size
            skip_sub_blocks();
            disposal = 0;
        } else {
            break;
        }
    }
    return gif;
}

}  // namespace

TEST(VideoGif, PicturesStoreTheRectangleWhoseColoursChangedWhateverThePalette)
{
    const TempDir temp;
    const std::string path = temp.file("lens.gif");
    // Five cloud frames, then the lens scene (the palette set once for it):
    // the lens pictures' palette is not the file's, and they still store
    // only where the lens moved.
    const ProcessResult r = run_process(demo + data +
                                        " --start-at 5420 --end-at 5524 --record-size 320x200 --record " + path);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const GifFile gif = parse_gif(read_file(path));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 200);
    ASSERT_GT(gif.pictures.size(), 50u);
    EXPECT_EQ(gif.pictures[0].width, 320);
    EXPECT_EQ(gif.pictures[0].height, 200);
    EXPECT_FALSE(gif.pictures[0].local_palette) << "the first picture's colours are the file's";
    size_t local = 0, cropped_local = 0;
    for (size_t i = 0; i < gif.pictures.size(); ++i) {
        const GifPicture& p = gif.pictures[i];
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_LE(p.left + p.width, gif.width);
        EXPECT_LE(p.top + p.height, gif.height);
        // Drawn over the previous picture: "keep" or unspecified (the same
        // for every decoder), never "restore to background/previous".
        EXPECT_LE(p.disposal, 1);
        local += p.local_palette;
        cropped_local += p.local_palette && p.width * p.height < gif.width * gif.height;
    }
    EXPECT_GT(local, gif.pictures.size() / 2) << "the lens's palette is not the cloud's";
    EXPECT_GT(cropped_local, local / 2) << "the lens moves over a still background";
}

#endif  // DEMO_HAVE_VIDEO

#ifdef DEMO_HAVE_VIDEO
TEST(VideoGif, ClipsAre640x480WithSquarePixelsAndGifKeepsItsPalette)
{
    const std::vector<std::string> golden = golden_pictures();
    ASSERT_EQ(golden.size(), 7106u);
    const TempDir temp;
    const struct {
        const char* name;
        const char* size;  // --record-size, "" for the default
        int width, height, sar_num, sar_den;
    } cases[] = {
        {"a.gif", "", 640, 480, 1, 1},
        {"a.apng", "", 640, 480, 1, 1},
        {"b.apng", "320x200", 320, 200, 5, 6},
        {"b.gif", "320x200", 320, 200, 0, 0},  // GIF stores no pixel shape
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp.file(c.name);
        const std::string size = *c.size != 0 ? std::string(" --record-size ") + c.size : "";
        // At 50 frames a second file frame k shows VGA frame floor(k * 125875 / 89800).
        const ProcessResult r = run_process(demo + data + " --start-at 5420 --end-at 5440" + size +
                                            " --record " + path);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        std::string error;
        auto reader = VideoReader::open(path, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->info().width, c.width);
        EXPECT_EQ(reader->info().height, c.height);
        if (c.sar_num != 0) {
            EXPECT_EQ(reader->info().sar_num, c.sar_num);
            EXPECT_EQ(reader->info().sar_den, c.sar_den);
        }
        if (std::string(c.name) != "a.gif")
            continue;
        std::vector<uint8_t> rgb, native(320 * 200 * 3);
        int64_t k = 0;
        for (int64_t pts = 0; reader->next_frame(rgb, pts); ++k) {
            // The first output pixel that shows each source pixel.
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    for (int i = 0; i < 3; ++i)
                        native[(y * 320 + x) * 3 + i] =
                            rgb[((((y * 480) + 199) / 200) * 640 + (x * 640 + 319) / 320) * 3 + i];
            const auto shown = static_cast<size_t>(5420 + k * 125875 / 89800);
            EXPECT_EQ(picture_checksum_of(native), golden[shown]) << "file frame " << k;
        }
        EXPECT_GT(k, 10);
    }
}
#endif  // DEMO_HAVE_VIDEO

#ifdef DEMO_HAVE_VIDEO
// The whole demo as a raw GIF: a picture for every 1/50 s, each decoding to
// the golden frame on screen at its time, although most pictures store a
// rectangle and many a colour table of their own.
TEST(VideoGif, WholeDemoDecodesToTheGoldenFrames)
{
    const std::vector<std::string> golden = golden_pictures();
    ASSERT_EQ(golden.size(), 7106u);
    const TempDir temp;
    const std::string path = temp.file("demo.gif");
    const ProcessResult r =
        run_process(demo + data + " --end-at 7105 --record-size 320x200 --record " + path);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const GifFile gif = parse_gif(read_file(path));
    ASSERT_TRUE(gif.ok);
    std::string error;
    auto reader = VideoReader::open(path, error);
    ASSERT_TRUE(reader) << error;
    std::vector<uint8_t> rgb;
    size_t k = 0;
    for (int64_t pts = 0; reader->next_frame(rgb, pts); ++k) {
        const auto shown = static_cast<size_t>(static_cast<uint64_t>(k) * 125875 / 89800);
        ASSERT_LT(shown, golden.size());
        ASSERT_EQ(picture_checksum_of(rgb), golden[shown]) << "file frame " << k;
        ASSERT_EQ(pts, 2 * static_cast<int64_t>(k)) << "hundredths, file frame " << k;
    }
    EXPECT_EQ(reader->error(), "");
    EXPECT_EQ(k, gif.pictures.size());
    EXPECT_EQ((k - 1) * 125875 / 89800, 7105u) << "the last picture shows the last frame";
    EXPECT_EQ(k * 125875 / 89800, 7106u);
}
#endif  // DEMO_HAVE_VIDEO
