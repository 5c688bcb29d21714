/*
 * Turns a run-length encoded picture file into a newly allocated bitmap. The header's numbers and
 * the file's size are checked first, so that the decoding loop can rely on them, and only then is
 * memory taken and the data read in a single pass. The file and the unfinished bitmap have owners
 * that release them on every early return.
 */
#include "gfx/pcx.h"

#include <cstdio>
#include <memory>

#include "platform/data_files.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct BitmapDestroyer {
    void operator()(Bitmap* bitmap) const { bitmap_destroy(bitmap); }
};
using OwnedBitmap = std::unique_ptr<Bitmap, BitmapDestroyer>;

constexpr long HEADER_SIZE = 128;
constexpr int MAX_RUN = 63;

int32_t read_u16(const unsigned char* header, int offset)
{
    // Low byte first: the bytes 0x40 0x01 give 0x0140 = 320.
    return int32_t{header[offset]} | (int32_t{header[offset + 1]} << 8);
}

}  // namespace

Bitmap* pcx_load(const char* filename)
{
    File file(platform_open_data(filename));
    if (!file)
        return nullptr;

    unsigned char header[HEADER_SIZE];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        return nullptr;
    const int32_t xmin = read_u16(header, 4);
    const int32_t ymin = read_u16(header, 6);
    const int32_t xmax = read_u16(header, 8);
    const int32_t ymax = read_u16(header, 10);
    const int32_t bytes_per_line = read_u16(header, 66);
    const int32_t width = xmax - xmin + 1;
    const int32_t height = ymax - ymin + 1;

    // Without these the decoding loop never ends (BytesPerLine 0), stores
    // past the rows (BytesPerLine < width) or asks for an absurd block.
    if (width <= 0 || height <= 0 || bytes_per_line < width)
        return nullptr;
    if (int64_t{width} * height > PCX_MAX_PIXELS)
        return nullptr;

    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    const long file_size = std::ftell(file.get());
    if (file_size < HEADER_SIZE)
        return nullptr;
    const int64_t decoded_bytes = int64_t{height} * bytes_per_line;
    // For 200 rows of 320 bytes, 64000 in all, at least 1016 bytes must follow the header, as 1015
    // * 63 is 63945.
    if ((int64_t{file_size} - HEADER_SIZE) * MAX_RUN < decoded_bytes)
        return nullptr;
    if (std::fseek(file.get(), HEADER_SIZE, SEEK_SET) != 0)
        return nullptr;

    OwnedBitmap bitmap(bitmap_create(width, height));
    if (!bitmap)
        return nullptr;

    std::FILE* in = file.get();
    int32_t column = 0;
    int32_t row = 0;
    while (row < height) {
        int byte = std::fgetc(in);
        if (byte == EOF)
            return nullptr;
        int count = 1;
        if ((byte & 0xC0) == 0xC0) {
            // A pixel of 192 or more has to be written as a run, even alone: 0xC1 0xC8 is one
            // pixel of 200.
            count = byte & 0x3F;
            byte = std::fgetc(in);
            if (byte == EOF)
                return nullptr;
        }
        const auto value = static_cast<uint8_t>(byte);
        // The row test cuts off a run that goes past the last row.
        for (; count > 0 && row < height; --count) {
            // The write takes no position, so padding has to be skipped here or later rows would
            // shift.
            if (column < width)
                bitmap_write_byte(bitmap.get(), value);
            if (++column == bytes_per_line) {
                column = 0;
                ++row;
            }
        }
    }
    return bitmap.release();
}
