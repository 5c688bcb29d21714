#include "displays/window/crt_mask.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void CrtMask::configure(int width, int height)
{
    width_ = width;
    height_ = height;
    rows_.resize(static_cast<size_t>(height));
    const double row_height = static_cast<double>(height) / 200.0;
    for (int y = 0; y < height; ++y) {
        // Where the output row sits in its VGA row, 0..1; full brightness in
        // the middle, 60 % at the edges.
        const double pos = std::fmod((y + 0.5) / row_height, 1.0);
        const double level = 0.6 + 0.4 * std::sin(std::numbers::pi * pos);
        rows_[static_cast<size_t>(y)] = static_cast<uint16_t>(std::lround(level * 256));
    }
    columns_.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            columns_[static_cast<size_t>(x)][static_cast<size_t>(c)] = x % 3 == c ? 256 : 205;
}

void CrtMask::apply(uint32_t* pixels, int pitch, PictureRect rect) const
{
    const int x0 = std::max(rect.x, 0), x1 = std::min(rect.x + rect.w, width_);
    const int y0 = std::max(rect.y, 0), y1 = std::min(rect.y + rect.h, height_);
    for (int y = y0; y < y1; ++y) {
        const uint32_t row = rows_[static_cast<size_t>(y)];
        uint32_t* p = pixels + static_cast<size_t>(y) * pitch;
        for (int x = x0; x < x1; ++x) {
            const auto& m = columns_[static_cast<size_t>(x)];
            const uint32_t v = p[x];
            const uint32_t r = (((v >> 16) & 0xFF) * m[0] * row) >> 16;
            const uint32_t g = (((v >> 8) & 0xFF) * m[1] * row) >> 16;
            const uint32_t b = ((v & 0xFF) * m[2] * row) >> 16;
            p[x] = (v & 0xFF000000u) | (r << 16) | (g << 8) | b;
        }
    }
}

std::vector<uint32_t> CrtMask::factors() const
{
    std::vector<uint32_t> out(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const auto& m = columns_[static_cast<size_t>(x)];
            const uint32_t row = rows_[static_cast<size_t>(y)];
            auto f = [&](int c) { return std::min<uint32_t>(255, (m[static_cast<size_t>(c)] * row * 255) >> 16); };
            out[static_cast<size_t>(y) * width_ + x] = 0xFF000000u | (f(0) << 16) | (f(1) << 8) | f(2);
        }
    return out;
}
