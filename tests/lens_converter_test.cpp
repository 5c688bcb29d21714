// The picture converter: PNG pictures of any size become picture files in
// the lens scene's layout, letterboxed or cropped; unreadable input fails
// with one line and exit status 1.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Runs the picture_to_bmp executable on generated PNG files and inspects the BMP files it writes.
// write_png paints a picture from a function of the pixel position, convert runs the tool and
// loads the result, and colour looks pixels up through the stored palette. Tests therefore compare
// colours within a tolerance and do not depend on which palette index the tool picked. The last
// test bypasses convert, because that helper expects success.
const std::string CONVERTER = DEMO_TOOLS_DIR "/picture_to_bmp";

// Holds 8-bit values for input and 6-bit values for output; int channels let near subtract without
// wrapping.
struct Colour {
    int r, g, b;
};

// Writes a PNG whose pixel (x, y) has the colour fill(x, y).
std::string write_png(const std::string& dir, int width, int height,
                      const std::function<Colour(int, int)>& fill)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = fill(x, y);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(c.r);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
        }
    png_image image;
    // libpng's simplified API needs the structure zeroed, with its version set, before use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The name is fixed, so a second picture in the same directory replaces the first.
    const std::string path = dir + "/in.png";
    // EXPECT is used because ASSERT cannot return from a function with a result. A row stride of 0
    // means tightly packed rows.
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
    return path;
}

// A converted file read the way the scene reads it.
struct Converted {
    std::string bytes;
    Colour colour(int x, int y) const  // 6-bit, top row 0
    {
        // Pixels follow 54 header bytes and 1024 palette bytes, bottom row first, so the top-left
        // pixel is at 1078 + 199 * 320 = 64758. The cast keeps indexes above 127 from turning
        // negative where char is signed.
        const uint8_t index = static_cast<uint8_t>(bytes[1078 + (199 - y) * 320 + x]);
        const size_t e = 54 + 4 * size_t{index};
        // Palette entries are stored blue, green, red, reserved; dividing by 4 takes 255 to 63.
        return {uint8_t(bytes[e + 2]) / 4, uint8_t(bytes[e + 1]) / 4, uint8_t(bytes[e]) / 4};
    }
};

Converted convert(const std::string& input, const std::string& options = "")
{
    const std::string out = input + ".bmp";
    const ProcessResult run = run_process(CONVERTER + " " + options + " " + input + " " + out);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    Converted c{read_file(out)};
    // 54 + 1024 + 320 * 200 = 65078, whatever the size of the input.
    EXPECT_EQ(c.bytes.size(), 65078u);
    return c;
}

bool near(Colour got, Colour want6)
{
    return std::abs(got.r - want6.r) <= 3 && std::abs(got.g - want6.g) <= 3 &&
           std::abs(got.b - want6.b) <= 3;
}

const Colour RED{255, 0, 0}, BLUE{0, 0, 255};
const Colour RED6{63, 0, 0}, BLUE6{0, 0, 63}, BLACK6{0, 0, 0};

class Converter : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (read_file(CONVERTER).empty())
            GTEST_SKIP() << "picture_to_bmp is not built (no libimagequant or libjpeg)";
    }
    // Must be declared before dir, which is initialised from it.
    const TempDir temp;
    const std::string& dir = temp.path();
};

}  // namespace

TEST_F(Converter, WidePictureIsLetterboxedAboveAndBelow)
{
    // 640 x 200: scaled by one half to 320 x 100, bars of 50 rows.
    const Converted c = convert(write_png(dir, 640, 200, [](int x, int) { return x < 320 ? RED : BLUE; }));
    EXPECT_EQ(c.bytes.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(c.bytes[28]), 8);
    EXPECT_TRUE(near(c.colour(80, 100), RED6));
    EXPECT_TRUE(near(c.colour(240, 100), BLUE6));
    // Row 52 is just inside the picture, while 48 and 151 are just inside the bars; the rows at
    // the seams are left unchecked.
    EXPECT_TRUE(near(c.colour(80, 52), RED6));
    for (const int y : {0, 10, 48, 151, 199})
        EXPECT_TRUE(near(c.colour(160, y), BLACK6)) << "row " << y;
}

TEST_F(Converter, TallPictureIsLetterboxedAtTheSides)
{
    // 100 x 400: scaled to 50 x 200 in the middle, columns 135..184.
    const Converted c = convert(write_png(dir, 100, 400, [](int, int y) { return y < 200 ? RED : BLUE; }));
    EXPECT_TRUE(near(c.colour(160, 50), RED6));
    EXPECT_TRUE(near(c.colour(160, 150), BLUE6));
    for (const int x : {0, 100, 133, 187, 319})
        EXPECT_TRUE(near(c.colour(x, 100), BLACK6)) << "column " << x;
}

TEST_F(Converter, CropFillsTheFrameAndCutsTheExcessEvenly)
{
    // 640 x 200 at scale 1: columns 160..479 are shown, red up to 319.
    const Converted c = convert(write_png(dir, 640, 200, [](int x, int) {
        if (x < 160 || x >= 480)
            return Colour{0, 255, 0};  // cut off
        return x < 320 ? RED : BLUE;
    }), "--crop");
    // Output column x shows source column 160 + x: 150 shows 310, still red, and 170 shows 330,
    // blue. Rows 0 and 199 would be black if the picture were letterboxed, and green near the
    // sides would betray an off-centre cut.
    for (const int y : {0, 100, 199}) {
        EXPECT_TRUE(near(c.colour(2, y), RED6)) << y;
        EXPECT_TRUE(near(c.colour(150, y), RED6)) << y;
        EXPECT_TRUE(near(c.colour(170, y), BLUE6)) << y;
        EXPECT_TRUE(near(c.colour(317, y), BLUE6)) << y;
    }
}

TEST_F(Converter, ManyColoursAreQuantisedWithIndexZeroBlack)
{
    const Converted c = convert(write_png(dir, 320, 200, [](int x, int y) {
        return Colour{x * 255 / 319, y * 255 / 199, (x + y) % 256};
    }));
    std::set<uint8_t> used(c.bytes.begin() + 1078, c.bytes.end());
    EXPECT_GE(used.size(), 200u);
    EXPECT_EQ(c.bytes.substr(54, 3), std::string(3, '\0')) << "entry 0 is black";
    // Dithered: a smooth gradient shows more than one index along a row.
    std::set<char> row(c.bytes.begin() + 1078 + 100 * 320, c.bytes.begin() + 1078 + 100 * 320 + 40);
    EXPECT_GE(row.size(), 4u);
    // Blue here is 319 % 256 = 63, which is 15 in 6 bits and within the tolerance of 16.
    EXPECT_TRUE(near(c.colour(319, 0), Colour{63, 0, 16}));
}

TEST_F(Converter, UnreadableInputFailsWithOneLine)
{
    const std::string text = dir + "/notes.png";
    run_process("echo not a picture > " + text);
    const std::string truncated = dir + "/cut.png";
    // Called for its side effect too: the head command below cuts the in.png written here.
    const std::string whole = read_file(write_png(dir, 64, 64, [](int x, int) { return Colour{x, 0, 0}; }));
    run_process("head -c " + std::to_string(whole.size() / 2) + " " + dir + "/in.png > " + truncated);

    // The inputs are a missing file, plain text, a PNG that breaks off halfway, and a directory.
    for (const std::string& input : {dir + "/missing.png", text, truncated, dir}) {
        const std::string out = dir + "/never.bmp";
        const ProcessResult run = run_process(CONVERTER + " " + input + " " + out);
        EXPECT_EQ(run.exit_status, 1) << input;
        // rfind with position 0 tests only whether the message starts with this text; the reason
        // after the colon may vary.
        EXPECT_EQ(run.err.rfind("picture_to_bmp: cannot read " + input + ": ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(read_file(out).empty()) << "no output for " << input;
    }
    const ProcessResult usage = run_process(CONVERTER + " only-one-argument");
    EXPECT_EQ(usage.exit_status, 1);
}
