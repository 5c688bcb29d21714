// The picture loader: an 8-bit BMP of fixed layout, read without looking at
// any header field.
#include <cstdio>

#include "gfx/palette.h"
#include "platform/data_files.h"
#include "scenes/lens/lens_ops.h"

namespace {

constexpr long BMP_COLOUR_TABLE = 54;
constexpr long BMP_PIXEL_ROWS = 1078;

// The next byte, or EOF (-1) past the end of the file or without a file.
int next_byte(std::FILE* file)
{
    return file != nullptr ? std::fgetc(file) : EOF;
}

}  // namespace

void lens_load_picture(Bitmap* canvas, const char* file_name)
{
    std::FILE* file = platform_open_data(file_name);

    if (file != nullptr)
        std::fseek(file, BMP_COLOUR_TABLE, SEEK_SET);
    for (int i = 0; i < 256; ++i) {
        // EOF divided by 4 truncates to 0: a missing colour is black.
        const int blue = next_byte(file) / 4;
        const int green = next_byte(file) / 4;
        const int red = next_byte(file) / 4;
        next_byte(file);  // reserved
        palette_set(static_cast<uint8_t>(i), static_cast<uint8_t>(red),
                    static_cast<uint8_t>(green), static_cast<uint8_t>(blue));
    }

    if (file != nullptr)
        std::fseek(file, BMP_PIXEL_ROWS, SEEK_SET);
    for (int row = LENS_CANVAS_HEIGHT - 1; row >= 64; --row) {
        uint8_t* line = canvas->pixels + row * LENS_CANVAS_WIDTH;
        for (int column = 0; column < LENS_CANVAS_WIDTH; ++column)
            line[column] = static_cast<uint8_t>(next_byte(file));  // EOF becomes 255
    }

    if (file != nullptr)
        std::fclose(file);
}
