#include "displays/window/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int SOURCE_W = 320;
constexpr int SOURCE_H = 200;

// a * (256 - w) + b * w over 256, for the four 8-bit channels at once.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t v = 256 - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int source, int prescale, int dest)
{
    // Sample centres of the destination in the enlarged picture (source x
    // prescale texels), each between two texels, as a linear filter sees it.
    const int enlarged = source * prescale;
    std::vector<Tap> out(static_cast<size_t>(dest));
    for (int i = 0; i < dest; ++i) {
        const double u = (i + 0.5) * enlarged / dest - 0.5;
        const double base = std::floor(u);
        const int t0 = std::clamp(static_cast<int>(base), 0, enlarged - 1);
        const int t1 = std::clamp(static_cast<int>(base) + 1, 0, enlarged - 1);
        int weight = static_cast<int>(std::lround((u - base) * 256));
        const int s0 = t0 / prescale, s1 = t1 / prescale;
        if (s0 == s1)
            weight = 0;
        out[static_cast<size_t>(i)] = {static_cast<uint16_t>(s0), static_cast<uint16_t>(s1),
                                       static_cast<uint16_t>(weight)};
    }
    return out;
}

void SharpScaler::configure(const PictureLayout& layout)
{
    width_ = std::max(layout.dest.w, 1);
    height_ = std::max(layout.dest.h, 1);
    // A plain nearest copy is the same as an enlargement to exactly the
    // destination.
    const int px = layout.smooth ? layout.prescale_x : std::max(width_ / SOURCE_W, 1);
    const int py = layout.smooth ? layout.prescale_y : std::max(height_ / SOURCE_H, 1);
    columns_ = taps(SOURCE_W, px, width_);
    rows_ = taps(SOURCE_H, py, height_);
    scaled_rows_.assign(static_cast<size_t>(SOURCE_H) * width_, 0);
}

void SharpScaler::scale(std::span<const uint32_t> source, uint32_t* out, int pitch)
{
    if (width_ == 0 || source.size() < static_cast<size_t>(SOURCE_W * SOURCE_H))
        return;
    // Across: each source row once.
    for (int y = 0; y < SOURCE_H; ++y) {
        const uint32_t* in = source.data() + static_cast<size_t>(y) * SOURCE_W;
        uint32_t* row = scaled_rows_.data() + static_cast<size_t>(y) * width_;
        for (int x = 0; x < width_; ++x) {
            const Tap& t = columns_[static_cast<size_t>(x)];
            row[x] = t.weight == 0 ? in[t.first] : blend(in[t.first], in[t.second], t.weight);
        }
    }
    // Down: a copy of one scaled row, or a blend of two; a row like the one
    // above it is copied from there.
    const size_t bytes = static_cast<size_t>(width_) * sizeof(uint32_t);
    for (int y = 0; y < height_; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        uint32_t* dst = out + static_cast<size_t>(y) * pitch;
        if (y > 0) {
            const Tap& above = rows_[static_cast<size_t>(y - 1)];
            if (above.first == t.first && above.second == t.second && above.weight == t.weight) {
                std::memcpy(dst, dst - pitch, bytes);
                continue;
            }
        }
        const uint32_t* a = scaled_rows_.data() + static_cast<size_t>(t.first) * width_;
        if (t.weight == 0) {
            std::memcpy(dst, a, bytes);
            continue;
        }
        const uint32_t* b = scaled_rows_.data() + static_cast<size_t>(t.second) * width_;
        for (int x = 0; x < width_; ++x)
            dst[x] = blend(a[x], b[x], t.weight);
    }
}
