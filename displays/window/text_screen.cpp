/*
 * Draws a string into a fixed picture of character cells and, separately, works out the centred
 * rectangle that picture fills in a window; neither function keeps any state, and the scaling is
 * left to the caller.
 */
#include "displays/window/text_screen.h"

#include <algorithm>

#include "displays/window/text_font.h"

namespace {

constexpr int COLUMNS = TEXT_SCREEN_W / TEXT_FONT_W, ROWS = TEXT_SCREEN_H / TEXT_FONT_H;
constexpr uint32_t GREY = 0xFFAAAAAAu;  // attribute 07h
constexpr uint32_t BLACK = 0xFF000000u;

}  // namespace

std::vector<uint32_t> text_screen_pixels(std::string_view text)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(TEXT_SCREEN_W) * TEXT_SCREEN_H, BLACK);
    int column = 0, row = 0;
    for (const char c : text) {
        // The wrap waits for the next character, so a line of exactly 80 characters followed by
        // '\n' moves down one row, not two.
        if (c == '\n' || column == COLUMNS) {
            column = 0;
            ++row;
            if (c == '\n')
                continue;
        }
        if (row >= ROWS)
            break;
        const TextGlyph& glyph = text_font_glyph(c);
        for (int gy = 0; gy < TEXT_FONT_H; ++gy)
            for (int gx = 0; gx < TEXT_FONT_W; ++gx)
                if ((glyph[static_cast<size_t>(gy)] >> (TEXT_FONT_W - 1 - gx)) & 1)
                    pixels[static_cast<size_t>(row * TEXT_FONT_H + gy) * TEXT_SCREEN_W +
                           static_cast<size_t>(column * TEXT_FONT_W + gx)] = GREY;
        ++column;
    }
    return pixels;
}

PictureRect text_screen_rect(int w, int h)
{
    w = std::max(w, 1);
    h = std::max(h, 1);
    const int scale = std::min(w / TEXT_SCREEN_W, h / TEXT_SCREEN_H);
    int out_w = TEXT_SCREEN_W * scale, out_h = TEXT_SCREEN_H * scale;
    // Smaller than one whole scale: 500 x 300 gives a width of min(500, 480) = 480 and a height of
    // 300.
    if (scale == 0) {
        out_w = std::min(w, h * TEXT_SCREEN_W / TEXT_SCREEN_H);
        out_h = std::max(out_w * TEXT_SCREEN_H / TEXT_SCREEN_W, 1);
        out_w = std::max(out_w, 1);
    }
    return {(w - out_w) / 2, (h - out_h) / 2, out_w, out_h};
}
