// The GIF writer on small pictures: which rectangle and colour table each
// picture stores, and that the file, composed picture over picture as a
// browser does, shows exactly the colours given.
#ifdef DEMO_HAVE_VIDEO

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "displays/recording/gif_writer.h"

namespace {

constexpr int W = 48, H = 30;

struct Picture {
    std::vector<uint8_t> indices = std::vector<uint8_t>(W * H);
    std::array<uint32_t, 256> palette{};

    std::vector<uint32_t> shown() const
    {
        std::vector<uint32_t> colours;
        for (uint8_t i : indices)
            colours.push_back(palette[i] & 0xFFFFFF);
        return colours;
    }
};

// A picture using the first 40 indices, each with a colour of its own.
Picture base_picture()
{
    Picture p;
    for (int i = 0; i < 256; ++i)
        p.palette[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010305);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p.indices[y * W + x] = static_cast<uint8_t>((x / 3 + y * 7) % 40);
    return p;
}

// The same colours on screen through other indices and another palette,
// as when the VGA's palette is rewritten and the picture redrawn to match.
Picture renumbered(const Picture& p)
{
    Picture q;
    for (int i = 0; i < 256; ++i)
        q.palette[(i + 100) % 256] = p.palette[i];
    for (size_t k = 0; k < p.indices.size(); ++k)
        q.indices[k] = static_cast<uint8_t>((p.indices[k] + 100) % 256);
    return q;
}

void paint_block(Picture& p, int left, int top, int width, int height, uint8_t index)
{
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            p.indices[y * W + x] = index;
}

struct Stored {
    int left, top, width, height, disposal, delay;
    bool local_table;
    int kept = 0;  // pixels of the rectangle stored transparent
};

struct Decoded {
    std::vector<Stored> stored;
    std::vector<std::vector<uint32_t>> shown;  // the screen after each picture
    int aspect_byte = -1;
    int loops = -1;  // NETSCAPE2.0's count, 0 for ever
};

// Decodes with giflib and composes each picture over the previous screen.
Decoded decode(const std::string& bytes)
{
    struct Reader {
        const std::string* bytes;
        size_t at = 0;
    } reader{&bytes};
    auto read = [](GifFileType* gif, GifByteType* out, int count) -> int {
        auto* r = static_cast<Reader*>(gif->UserData);
        const size_t n = std::min(static_cast<size_t>(count), r->bytes->size() - r->at);
        std::copy_n(r->bytes->data() + r->at, n, out);
        r->at += n;
        return static_cast<int>(n);
    };
    Decoded d;
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, read, &error);
    if (gif == nullptr || DGifSlurp(gif) == GIF_ERROR) {
        ADD_FAILURE() << "giflib cannot read the file: " << GifErrorString(gif ? gif->Error : error);
        if (gif != nullptr)
            DGifCloseFile(gif, &error);
        return d;
    }
    d.aspect_byte = gif->AspectByte;
    std::vector<uint32_t> screen(static_cast<size_t>(gif->SWidth * gif->SHeight), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        GraphicsControlBlock control{};
        control.DisposalMode = -1;
        DGifSavedExtensionToGCB(gif, i, &control);
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == CONTINUE_EXT_FUNC_CODE && block.ByteCount == 3 && block.Bytes[0] == 1)
                d.loops = block.Bytes[1] | block.Bytes[2] << 8;
        }
        d.stored.push_back({desc.Left, desc.Top, desc.Width, desc.Height, control.DisposalMode,
                            control.DelayTime, desc.ColorMap != nullptr,
                            static_cast<int>(std::count(image.RasterBits,
                                                        image.RasterBits + desc.Width * desc.Height,
                                                        control.TransparentColor))});
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x) {
                const int index = image.RasterBits[y * desc.Width + x];
                if (index == control.TransparentColor)
                    continue;  // the previous picture shows through
                const GifColorType c = map->Colors[index];
                screen[static_cast<size_t>((desc.Top + y) * gif->SWidth + desc.Left + x)] =
                    static_cast<uint32_t>(c.Red << 16 | c.Green << 8 | c.Blue);
            }
        d.shown.push_back(screen);
    }
    DGifCloseFile(gif, &error);
    return d;
}

}  // namespace

// A rewritten palette that leaves the screen's colours alone costs only the
// rectangle where colours changed: with a local table while a changed
// pixel's colour differs from the file's, without one once they are the
// file's again; the pixels inside that keep their colour are transparent;
// an unchanged picture stores a single (transparent) pixel. Every picture keeps the previous
// one under it, and the file shows exactly the colours given.
TEST(GifWriter, StoresOnlyTheRectangleWhoseShownColoursChanged)
{
    const Picture first = base_picture();
    Picture moved = renumbered(first);  // every index and palette entry differs
    paint_block(moved, 10, 20, 5, 3, 250);
    Picture fade = moved;  // only entries off the screen change
    for (int i = 150; i < 256; ++i)
        if (i != 250)
            fade.palette[i] ^= 0x00FF00;
    Picture back = first;  // the file's palette again
    paint_block(back, 30, 4, 2, 2, 39);
    const struct {
        const char* what;
        const Picture& picture;
        Stored expected;
    } cases[] = {
        {"first: whole, the file's table", first, {0, 0, W, H, 1, 2, false, 0}},
        {"renumbered, a block changed", moved, {10, 20, 5, 3, 1, 3, true, 0}},
        {"colours off the screen changed", fade, {0, 0, 1, 1, 1, 2, false, 1}},
        {"the file's palette, two blocks changed", back, {10, 4, 22, 19, 1, 3, false, 22 * 19 - 15 - 4}},
        {"the same again", back, {0, 0, 1, 1, 1, 2, false, 1}},
    };
    std::string file;
    GifWriter writer(W, H, 1, 1, [&](std::span<const uint8_t> bytes) {
        file.append(bytes.begin(), bytes.end());
        return true;
    });
    for (const auto& c : cases)
        ASSERT_TRUE(writer.add(c.picture.indices.data(), W, c.picture.palette, c.expected.delay))
            << writer.error();
    ASSERT_TRUE(writer.finish()) << writer.error();
    ASSERT_EQ(file.compare(0, 6, "GIF89a"), 0);

    const Decoded d = decode(file);
    ASSERT_EQ(d.stored.size(), std::size(cases));
    EXPECT_EQ(d.aspect_byte, 49) << "square pixels";
    EXPECT_EQ(d.loops, 0) << "loops for ever";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Stored& got = d.stored[i];
        const Stored& want = cases[i].expected;
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.disposal, want.disposal);
        EXPECT_EQ(got.delay, want.delay);
        EXPECT_EQ(got.local_table, want.local_table);
        EXPECT_EQ(got.kept, want.kept);
        EXPECT_TRUE(d.shown[i] == cases[i].picture.shown()) << "the screen after the picture";
    }
}

// A sink that refuses stops the writer with one line, and a writer never
// finished sends nothing more (no trailer into a discarded file).
TEST(GifWriter, AFailedWriteStopsItAndAnAbandonedFileGetsNoTrailer)
{
    const Picture p = base_picture();
    int calls = 0;
    {
        GifWriter writer(W, H, 5, 6, [&](std::span<const uint8_t>) { return ++calls < 3; });
        EXPECT_FALSE(writer.add(p.indices.data(), W, p.palette, 2));
        EXPECT_EQ(writer.error().find('\n'), std::string::npos);
        EXPECT_NE(writer.error().find("writing failed"), std::string::npos) << writer.error();
        EXPECT_FALSE(writer.add(p.indices.data(), W, p.palette, 2));
        EXPECT_FALSE(writer.finish());
    }
    EXPECT_EQ(calls, 3);

    std::string file;
    {
        GifWriter writer(W, H, 5, 6, [&](std::span<const uint8_t> bytes) {
            file.append(bytes.begin(), bytes.end());
            return true;
        });
        ASSERT_TRUE(writer.add(p.indices.data(), W, p.palette, 2));
    }
    ASSERT_FALSE(file.empty());
    EXPECT_NE(file.back(), ';') << "no trailer";
    EXPECT_EQ(static_cast<uint8_t>(file[12]), 38) << "5:6 pixels: (38 + 15) / 64";
}

#endif  // DEMO_HAVE_VIDEO
