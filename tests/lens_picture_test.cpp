// The picture loader's fixed layout, files that end early, and the shipped
// picture qurak.bmp with the tool that computes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/video.h"
#include "platform/platform.h"
#include "scenes/lens/lens_ops.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Feeds lens_load_picture files of known content and compares canvas, adapter palette and shadow
// palette with values computed from file offsets. The fixture sets the video mode, makes a fresh
// canvas for each test and writes the picture files into a temporary directory. Two further tests
// need no canvas: they compare the shipped picture with the output of its generating tool and
// check its header and detail. The size is 54 header bytes, 256 palette entries of 4 bytes, and
// 320 x 200 pixels.
constexpr size_t FULL_FILE = 1078 + 64000;

// A file of the full layout whose every byte says where it lies.
std::vector<uint8_t> layout_file()
{
    // The 54 header bytes keep this filler, so the file has no valid BMP header and loads
    // correctly only if the loader goes by fixed offsets.
    std::vector<uint8_t> bytes(FULL_FILE, 0xEE);
    for (int i = 0; i < 256; ++i) {
        // Each channel follows its own formula, so swapped channels or a reserved byte taken for a
        // colour would show up.
        bytes[54 + 4 * i + 0] = static_cast<uint8_t>(i);             // blue
        bytes[54 + 4 * i + 1] = static_cast<uint8_t>(255 - i);       // green
        bytes[54 + 4 * i + 2] = static_cast<uint8_t>(i * 7);         // red
        bytes[54 + 4 * i + 3] = static_cast<uint8_t>(i * 13 + 5);    // reserved
    }
    // The pattern repeats every 753 bytes, not a multiple of 320, so a shift by one row is
    // noticed. Values stop at 250, which keeps them apart from the 255 expected for absent pixels.
    for (size_t i = 0; i < 64000; ++i)
        bytes[1078 + i] = static_cast<uint8_t>(i * 5 / 3 % 251);
    return bytes;
}

// Loads a file into a fresh canvas on the emulated adapter.
class LensPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mode is set before the palette is read, so the shadow copy starts equal to the
        // adapter's palette in that mode.
        set_video_mode(0x13);
        shadow_palette = palette_get_all();
        canvas = bitmap_create(LENS_CANVAS_WIDTH, LENS_CANVAS_HEIGHT);
    }
    void TearDown() override { bitmap_destroy(canvas); }

    // Writes bytes as the fixture's picture file (replacing the last one).
    std::string write_picture(const std::vector<uint8_t>& bytes) const
    {
        const std::string path = temp.file("picture.bmp");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr) << path;
        if (f == nullptr)
            return path;
        // An empty vector may have a null data pointer; skipping the write still leaves a file of
        // length zero.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    // The byte of the file that a canvas pixel shows: rows bottom first.
    static size_t file_offset(int canvas_row, int column)
    {
        // Canvas rows 64 to 263 hold the picture. Row 263 starts at byte 1078, and row 64, column
        // 319 is byte 1078 + 199 * 320 + 319 = 65077, the last one.
        return 1078 + static_cast<size_t>(263 - canvas_row) * 320 + column;
    }

    HeadlessSession session;
    TempDir temp;
    Bitmap* canvas = nullptr;
};

}  // namespace

TEST_F(LensPicture, RowsRunBottomUpAndColoursAreDividedByFour)
{
    const std::vector<uint8_t> bytes = layout_file();
    lens_load_picture(canvas, write_picture(bytes).c_str());

    EXPECT_EQ(canvas->pixels[263 * 320], bytes[1078]) << "byte 1078 is the bottom-left pixel";
    EXPECT_EQ(canvas->pixels[64 * 320 + 319], bytes[1078 + 63999]) << "the last is top-right";
    for (int row = 64; row < 264; ++row)
        for (int column = 0; column < 320; ++column)
            ASSERT_EQ(canvas->pixels[row * 320 + column], bytes[file_offset(row, column)])
                << "row " << row << " column " << column;
    for (int i = 0; i < 64 * 320; ++i)
        ASSERT_EQ(canvas->pixels[i], 0) << "the band stays blank";

    const Palette dac = palette_get_all();
    for (int i = 0; i < 256; ++i) {
        // The mask repeats the wrap to a byte made in layout_file: for entry 100, 700 & 255 = 188,
        // and 188 / 4 = 47.
        const Rgb want{static_cast<uint8_t>((i * 7 & 255) / 4), static_cast<uint8_t>((255 - i) / 4),
                       static_cast<uint8_t>(i / 4)};
        ASSERT_EQ(dac.entries[i].r, want.r) << i;
        ASSERT_EQ(dac.entries[i].g, want.g) << i;
        ASSERT_EQ(dac.entries[i].b, want.b) << i;
        // The loader must update the shadow palette along with the adapter, or the two would
        // disagree.
        ASSERT_EQ(shadow_palette.entries[i].r, want.r) << i;
        ASSERT_EQ(shadow_palette.entries[i].b, want.b) << i;
    }
    // Blue bytes 252..255 give 63, 0..3 give 0.
    for (int i = 252; i < 256; ++i)
        EXPECT_EQ(dac.entries[i].b, 63);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dac.entries[i].b, 0);
}

TEST_F(LensPicture, BytesPastTheEndReadAsColourZeroAndPixel255)
{
    const std::vector<uint8_t> full = layout_file();
    // The cuts fall at nothing, inside the header, inside palette entry 10, right after the
    // palette, five pixels into the fourth stored row, and one byte before the end.
    for (const size_t length : {size_t{0}, size_t{30}, size_t{54 + 4 * 10 + 2}, size_t{1078},
                                size_t{1078 + 3 * 320 + 5}, FULL_FILE - 1}) {
        // Clearing keeps pixels loaded at the previous length from passing as the result of this
        // one.
        bitmap_clear(canvas, 0);
        const std::vector<uint8_t> bytes(full.begin(), full.begin() + length);
        lens_load_picture(canvas, write_picture(bytes).c_str());

        const Palette dac = palette_get_all();
        for (int i = 0; i < 256; ++i) {
            const size_t entry = 54 + 4 * static_cast<size_t>(i);
            // Each channel is judged alone: with length 96, entry 10 still has blue at 94 and
            // green at 95, but its red at 96 reads as 0.
            const uint8_t b = entry < length ? full[entry] / 4 : 0;
            const uint8_t g = entry + 1 < length ? full[entry + 1] / 4 : 0;
            const uint8_t r = entry + 2 < length ? full[entry + 2] / 4 : 0;
            ASSERT_TRUE(dac.entries[i].r == r && dac.entries[i].g == g && dac.entries[i].b == b)
                << "length " << length << " entry " << i;
        }
        for (int row = 64; row < 264; ++row)
            for (int column = 0; column < 320; ++column) {
                const size_t at = file_offset(row, column);
                ASSERT_EQ(canvas->pixels[row * 320 + column], at < length ? full[at] : 255)
                    << "length " << length << " row " << row << " column " << column;
            }
        for (int i = 0; i < 64 * 320; ++i)
            ASSERT_EQ(canvas->pixels[i], 0);
    }
}

TEST_F(LensPicture, MissingFileReadsAsAnEmptyOne)
{
    lens_load_picture(canvas, "/nonexistent/qurak.bmp");
    const Palette dac = palette_get_all();
    for (const Rgb& e : dac.entries)
        ASSERT_TRUE(e.r == 0 && e.g == 0 && e.b == 0);
    // Starts at the first picture pixel, since the 64 band rows above it are not filled with 255.
    for (int i = 64 * 320; i < canvas->pixel_count; ++i)
        ASSERT_EQ(canvas->pixels[i], 255);
}

TEST(Qurak, ToolReproducesTheShippedPictureByteForByte)
{
    const TempDir temp;
    const std::string out = temp.file("qurak.bmp");
    const ProcessResult run = run_process(std::string(DEMO_TOOLS_DIR "/make_qurak ") + out);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string made = read_file(out);
    const std::string shipped = read_file(DEMO_DATA_DIR "/qurak.bmp");
    ASSERT_EQ(made.size(), FULL_FILE);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files.
    EXPECT_TRUE(made == shipped) << "data/qurak.bmp is not what tools/make_qurak computes";
}

TEST(Qurak, IsAnEightBitBmpRichInDetail)
{
    const std::string file = read_file(DEMO_DATA_DIR "/qurak.bmp");
    ASSERT_EQ(file.size(), FULL_FILE);
    // Reads a little-endian number: bytes 36 04 00 00 in hex give 0x436 = 1078. Going through
    // uint8_t prevents sign extension of bytes above 127.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
               uint32_t(uint8_t(file[at + 2])) << 16 | uint32_t(uint8_t(file[at + 3])) << 24;
    };
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(u32(10), 1078u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 320u);
    // A positive height in a BMP means the rows are stored bottom first, the order the loader
    // assumes.
    EXPECT_EQ(u32(22), 200u);
    EXPECT_EQ(uint8_t(file[28]), 8);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(46), 256u);

    std::set<uint8_t> used(file.begin() + 1078, file.end());
    EXPECT_GE(used.size(), 160u) << "many colours";
    // No flat area: every 12 x 12 block holds at least two colours.
    for (int by = 0; by + 12 <= 200; by += 6)
        for (int bx = 0; bx + 12 <= 320; bx += 6) {
            // Blocks advance by 6, half their width, so a flat patch lying across the border of
            // two blocks can still fill one between them.
            std::set<char> block;
            for (int y = by; y < by + 12; ++y)
                for (int x = bx; x < bx + 12; ++x)
                    block.insert(file[1078 + y * 320 + x]);
            ASSERT_GE(block.size(), 2u) << "flat block at " << bx << "," << by;
        }
}
