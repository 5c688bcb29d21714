// Fuzz target for the lens scene's picture loader: every input is the
// picture file. Besides the sanitizers' checks, the canvas and the palette
// are compared with the file's bytes at their fixed offsets: colour table
// entries at byte 54 (blue, green, red, reserved; each colour divided by 4),
// pixel rows at byte 1078, bottom row first, into canvas rows 263 up to 64;
// a byte past the end reads as colour 0 and pixel 255; rows 0..63 stay 0.
#include <cstdint>
#include <cstring>

#include "data_file_fuzz.h"
#include "core/video.h"
#include "scenes/lens/lens_ops.h"

namespace {

constexpr const char* FUZZER = "lens_picture_fuzz";
constexpr size_t COLOUR_TABLE = 54;
constexpr size_t PIXEL_ROWS = 1078;

int byte_at(const uint8_t* data, size_t size, size_t offset)
{
    return offset < size ? data[offset] : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInDataDir in_dir(FUZZER);
    static Bitmap* canvas = bitmap_create(LENS_CANVAS_WIDTH, LENS_CANVAS_HEIGHT);
    if (canvas == nullptr)
        fuzz_fail(FUZZER, "cannot create the canvas");
    std::memset(canvas->pixels, 0, static_cast<size_t>(canvas->pixel_count));
    in_dir.write("qurak.bmp", data, size);

    lens_load_picture(canvas, "qurak.bmp");

    for (size_t i = 0; i < 256; ++i) {
        const size_t entry = COLOUR_TABLE + 4 * i;
        const int blue = byte_at(data, size, entry);
        const int green = byte_at(data, size, entry + 1);
        const int red = byte_at(data, size, entry + 2);
        const Rgb& got = shadow_palette.entries[i];
        if (got.r != (red < 0 ? 0 : red / 4) || got.g != (green < 0 ? 0 : green / 4) ||
            got.b != (blue < 0 ? 0 : blue / 4))
            fuzz_fail(FUZZER, "wrong palette entry");
    }
    for (int32_t i = 0; i < LENS_PICTURE_OFFSET; ++i)
        if (canvas->pixels[i] != 0)
            fuzz_fail(FUZZER, "wrote into the band above the picture");
    for (size_t r = 0; r < 200; ++r) {
        const uint8_t* row = canvas->pixels + (263 - r) * LENS_CANVAS_WIDTH;
        for (size_t c = 0; c < 320; ++c) {
            const int expected = byte_at(data, size, PIXEL_ROWS + 320 * r + c);
            if (row[c] != (expected < 0 ? 255 : expected))
                fuzz_fail(FUZZER, "wrong pixel");
        }
    }
    return 0;
}
