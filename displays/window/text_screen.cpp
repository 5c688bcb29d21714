#include "displays/window/text_screen.h"

#include "displays/window/pixel_font.h"

namespace {

constexpr int COLUMNS = 80, ROWS = 25, CELL_W = 8, CELL_H = 16;
constexpr uint32_t GREY = 0xFFAAAAAAu;  // attribute 07h
constexpr uint32_t BLACK = 0xFF000000u;

}  // namespace

std::vector<uint32_t> text_screen_pixels(std::string_view text)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(TEXT_SCREEN_W) * TEXT_SCREEN_H, BLACK);
    int column = 0, row = 0;
    for (const char c : text) {
        if (c == '\n' || column == COLUMNS) {
            column = 0;
            ++row;
            if (c == '\n')
                continue;
        }
        if (row >= ROWS)
            break;
        // The 5 x 8 glyph doubled in height fills the 16 lines of a cell,
        // a column of space on its left and two on its right.
        const auto& glyph = font_glyph(c);
        for (int gy = 0; gy < FONT_GLYPH_H; ++gy)
            for (int gx = 0; gx < FONT_GLYPH_W; ++gx)
                if ((glyph[static_cast<size_t>(gy)] >> (FONT_GLYPH_W - 1 - gx)) & 1)
                    for (int dy = 0; dy < 2; ++dy)
                        pixels[static_cast<size_t>(row * CELL_H + gy * 2 + dy) * TEXT_SCREEN_W +
                               static_cast<size_t>(column * CELL_W + 1 + gx)] = GREY;
        ++column;
    }
    return pixels;
}
