#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "gfx/pcx.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct BitmapDestroyer {
    void operator()(Bitmap* bitmap) const { bitmap_destroy(bitmap); }
};
using OwnedBitmap = std::unique_ptr<Bitmap, BitmapDestroyer>;

// A 128-byte header with the fields the loader reads; the others hold what an
// 8-bit single-plane file carries.
Bytes pcx_header(int xmin, int ymin, int xmax, int ymax, int bytes_per_line)
{
    Bytes header(128, 0);
    auto put16 = [&](int offset, int value) {
        header[offset] = static_cast<uint8_t>(value & 0xFF);
        header[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    };
    header[0] = 0x0A;  // manufacturer
    header[1] = 5;     // version
    header[2] = 1;     // run-length encoding
    header[3] = 8;     // bits per pixel
    put16(4, xmin);
    put16(6, ymin);
    put16(8, xmax);
    put16(10, ymax);
    header[65] = 1;  // planes
    put16(66, bytes_per_line);
    return header;
}

Bytes pcx_file(int width, int height, int bytes_per_line, const Bytes& data)
{
    Bytes file = pcx_header(0, 0, width - 1, height - 1, bytes_per_line);
    std::copy(data.begin(), data.end(), std::back_inserter(file));
    return file;
}

// Encodes decoded rows the way a writer would: runs of equal bytes, bytes of
// 192 and above always as runs.
Bytes encode(const Bytes& decoded)
{
    Bytes out;
    for (size_t i = 0; i < decoded.size();) {
        size_t run = 1;
        while (i + run < decoded.size() && run < 63 && decoded[i + run] == decoded[i])
            ++run;
        if (run > 1 || decoded[i] >= 0xC0)
            out.push_back(static_cast<uint8_t>(0xC0 | run));
        out.push_back(decoded[i]);
        i += run;
    }
    return out;
}

class Pcx : public ::testing::Test {
protected:
    std::string write(const Bytes& content, const std::string& name = "picture.pcx")
    {
        const std::string path = dir_ + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            if (!content.empty())
                std::fwrite(content.data(), 1, content.size(), file);
            std::fclose(file);
        }
        return path;
    }

    OwnedBitmap load(const Bytes& content) { return OwnedBitmap(pcx_load(write(content).c_str())); }

    const TempDir temp_;
    const std::string dir_ = temp_.path();
};

Bytes pixels_of(const Bitmap& bitmap)
{
    return {bitmap.pixels, bitmap.pixels + bitmap.pixel_count};
}

}  // namespace

TEST_F(Pcx, MissingFileGivesNull)
{
    EXPECT_EQ(pcx_load((dir_ + "/no-such.pcx").c_str()), nullptr);
    EXPECT_EQ(pcx_load(dir_.c_str()), nullptr);  // a directory opens but cannot be read
}

TEST_F(Pcx, FullScreenPictureFillsThePixelsInFileOrder)
{
    Bytes picture(64000);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>((i / 7) * 13 + i % 320);
    Bytes file = pcx_file(320, 200, 320, encode(picture));
    file.push_back(0x0C);  // the palette block after the rows is not read
    file.resize(file.size() + 768, 0xEE);

    OwnedBitmap bitmap = load(file);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 320);
    EXPECT_EQ(bitmap->height, 200);
    EXPECT_EQ(pixels_of(*bitmap), picture);
    EXPECT_EQ(bitmap->cursor, 64000);
    EXPECT_EQ(bitmap->transparent_colour, -1);
}

TEST_F(Pcx, RunsLiteralsAndEmptyRuns)
{
    // 0xC5 0x07: five 7s; 0xC0 v: nothing, both bytes consumed; 0x07: one 7;
    // 0xC1 0xC8: one 200; 0xFF 0x01: sixty-three 1s.
    const Bytes data = {0xC5, 0x07, 0xC0, 0x55, 0x07, 0xC1, 0xC8, 0x09, 0xFF, 0x01};
    OwnedBitmap bitmap = load(pcx_file(71, 1, 71, data));
    ASSERT_NE(bitmap, nullptr);
    Bytes want(71, 1);
    const uint8_t start[] = {7, 7, 7, 7, 7, 7, 200, 9};
    std::copy(std::begin(start), std::end(start), want.begin());
    EXPECT_EQ(pixels_of(*bitmap), want);
}

TEST_F(Pcx, RowPaddingIsDroppedAndRunsCrossRowEnds)
{
    // 3 pixels wide, 4 bytes per line: the fourth byte of every row is padding.
    OwnedBitmap padded = load(pcx_file(3, 2, 4, {1, 2, 3, 99, 4, 5, 6, 98}));
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(pixels_of(*padded), (Bytes{1, 2, 3, 4, 5, 6}));

    // A run of six 9s starting at column 2 covers the rest of row 0, its
    // padding byte and columns 0..2 of row 1; the next literal lands in row 2.
    OwnedBitmap crossing = load(pcx_file(3, 3, 4, {1, 2, 0xC6, 9, 8, 0xC3, 0}));
    ASSERT_NE(crossing, nullptr);
    EXPECT_EQ(pixels_of(*crossing), (Bytes{1, 2, 9, 9, 9, 9, 8, 0, 0}));
}

TEST_F(Pcx, EdgesAtNonZeroOffsetsAndARunPastTheLastRow)
{
    // Xmin 10 .. Xmax 12, Ymin 100 .. Ymax 101: a 3 x 2 picture.
    Bytes file = pcx_header(10, 100, 12, 101, 3);
    const Bytes data = {1, 2, 3, 4, 0xFF, 5};  // the last run overshoots the picture by 61 bytes
    file.insert(file.end(), data.begin(), data.end());
    OwnedBitmap bitmap = load(file);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 3);
    EXPECT_EQ(bitmap->height, 2);
    EXPECT_EQ(pixels_of(*bitmap), (Bytes{1, 2, 3, 4, 5, 5}));
    EXPECT_EQ(bitmap->cursor, 6);

    // The widest picture the fields can describe.
    const Bytes row = encode(Bytes(65535, 4));
    OwnedBitmap wide = load(pcx_file(65535, 1, 65535, row));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(pixels_of(*wide), Bytes(65535, 4));
}

TEST_F(Pcx, MalformedHeadersGiveNull)
{
    const Bytes rows(4096, 0x01);  // plenty of data for every header below
    const struct {
        const char* what;
        int xmin, ymin, xmax, ymax, bytes_per_line;
    } cases[] = {
        {"width 0", 5, 0, 4, 9, 16},
        {"negative width", 65535, 0, 0, 9, 16},
        {"height 0", 0, 7, 9, 6, 16},
        {"negative height", 0, 65535, 9, 0, 16},
        {"BytesPerLine 0", 0, 0, 9, 9, 0},
        {"BytesPerLine below the width", 0, 0, 9, 9, 9},
        {"width 65536, more than BytesPerLine can hold", 0, 0, 65535, 0, 65535},
    };
    for (const auto& c : cases) {
        Bytes file = pcx_header(c.xmin, c.ymin, c.xmax, c.ymax, c.bytes_per_line);
        file.insert(file.end(), rows.begin(), rows.end());
        EXPECT_EQ(load(file), nullptr) << c.what;
    }
}

TEST_F(Pcx, PictureOverThePixelCapGivesNull)
{
    // 65535 x 4097 pixels is just over 256 MiB. The file really holds that
    // many decoded bytes, so only the size cap refuses it.
    const int64_t width = 65535;
    const int64_t height = 4097;
    ASSERT_GT(width * height, PCX_MAX_PIXELS);
    Bytes file = pcx_file(static_cast<int>(width), static_cast<int>(height), static_cast<int>(width), {});
    const int64_t pairs = (width * height + 62) / 63;
    for (int64_t i = 0; i < pairs; ++i) {
        file.push_back(0xFF);
        file.push_back(0x00);
    }
    EXPECT_EQ(load(file), nullptr);
}

TEST_F(Pcx, TruncatedFilesGiveNull)
{
    // 4 x 3 pixels, 4 bytes per line: 12 decoded bytes from 8 data bytes.
    const Bytes full = pcx_file(4, 3, 4, {1, 2, 3, 4, 0xC5, 5, 0xC3, 6});
    OwnedBitmap whole = load(full);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(pixels_of(*whole), (Bytes{1, 2, 3, 4, 5, 5, 5, 5, 5, 6, 6, 6}));

    const struct {
        const char* what;
        size_t size;
    } cases[] = {
        {"empty file", 0},
        {"header cut before BytesPerLine", 60},
        {"header cut at byte 100", 100},
        {"header only", 128},
        {"data ending in the first row", 130},
        {"data ending after the first row", 132},
        {"data ending in the last row", 134},
        {"run marker without its value", 135},
    };
    for (const auto& c : cases) {
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.size));
        EXPECT_EQ(load(cut), nullptr) << c.what;
    }

    // A header promising 200 rows of 320 with only a few bytes of data is
    // refused before the pixel block is allocated.
    EXPECT_EQ(load(pcx_file(320, 200, 320, Bytes(900, 0xFF))), nullptr);
}
