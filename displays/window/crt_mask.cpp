#include "displays/window/crt_mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// A row's brightness across its VGA row: the gap's level at the edges, the
// beam's full level in the middle (before the whole is scaled to average 1).
constexpr double GAP_LEVEL = 0.15;
// The most a row is boosted: with the grille's most, the factor stays
// below 2 (the curve's range) and d = factor - 128 a signed byte.
constexpr double MOST_ROW = 1.6;
// The grille: a column's own channel and the other two, averaging 1.
constexpr unsigned OWN_CHANNEL = 141, OTHER_CHANNEL = 122;  // 1.10 and 0.95, in 1/128

// A channel v under a factor f (in 1/128, given as d = f - 128): not v * f,
// which would clip what f lifts past white and darken bright pictures, but
// v + (f - 1) * v * (255 - v) / 255, which never leaves 0..255 for f within
// 0..2: mid tones take the factor's full contrast, black stays black and
// white stays white (a bright beam fills its gap, as on a real tube), and a
// mean factor of 1 keeps the mean brightness of any picture. Every step
// fits 16 bits.
// (With d within -100..75, as the factors keep it, the result is within
// 0..255 without a clamp: the tests go through every v and d.)
inline uint8_t masked(unsigned v, int8_t d)
{
    const auto q = static_cast<int16_t>(static_cast<uint16_t>(v * (255 - v)) >> 6);  // 0..254
    const auto t = static_cast<int16_t>(static_cast<int16_t>(q * d + 256) >> 9);
    return static_cast<uint8_t>(v + t);
}

}  // namespace

uint8_t CrtMask::curve(uint8_t v, int delta) { return masked(v, static_cast<int8_t>(delta)); }

namespace {

// The loops over the bytes of a row (each channel a byte, its factor a
// byte of the row's table, the same arithmetic for every one, so that they
// vectorise). An opaque alpha stays opaque: the curve leaves 255 alone.
// Built a second time for AVX2 where the compiler can, picked at run time
// (as the scaler's own loop is).
// Not under a sanitizer: the ifunc's resolver runs, instrumented, before the
// sanitizer's run time has started.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__) && \
    !defined(_WIN32)  // a run-time pick needs ELF's ifunc
#define CRT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CRT_CLONES
#endif

CRT_CLONES void mask_bytes(const uint8_t* in, const int8_t* deltas, uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = masked(in[i], deltas[i]);
}

CRT_CLONES void blend_mask_bytes(const uint8_t* __restrict a, const uint8_t* __restrict b, uint16_t weight,
                      const int8_t* __restrict deltas, uint8_t* __restrict out, size_t n)
{
    const auto wb = weight, wa = static_cast<uint16_t>(256 - weight);
    for (size_t i = 0; i < n; ++i) {
        const auto v = static_cast<uint16_t>(static_cast<uint16_t>(a[i] * wa + b[i] * wb) >> 8);
        out[i] = masked(v, deltas[i]);
    }
}

inline const uint8_t* bytes(const uint32_t* p) { return reinterpret_cast<const uint8_t*>(p); }
inline uint8_t* bytes(uint32_t* p) { return reinterpret_cast<uint8_t*>(p); }

}  // namespace

void CrtMask::configure(int width, int height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Each output row takes the level of the phase of its VGA row it sits
    // in; the levels are scaled so that the rows average 1.
    const double row_height = static_cast<double>(height_) / 200.0;
    row_phase_.resize(static_cast<size_t>(height_));
    std::array<double, PHASES> level{};
    for (int p = 0; p < PHASES; ++p)
        level[static_cast<size_t>(p)] =
            GAP_LEVEL + (1 - GAP_LEVEL) * std::sin(std::numbers::pi * (p + 0.5) / PHASES);
    double sum = 0;
    for (int y = 0; y < height_; ++y) {
        const double pos = std::fmod((y + 0.5) / row_height, 1.0);
        const int phase = std::min(static_cast<int>(pos * PHASES), PHASES - 1);
        row_phase_[static_cast<size_t>(y)] = static_cast<uint8_t>(phase);
        sum += level[static_cast<size_t>(phase)];
    }
    const double scale = height_ > 0 ? height_ / sum : 1;
    for (int p = 0; p < PHASES; ++p)
        phase_factor_[static_cast<size_t>(p)] = static_cast<uint16_t>(
            std::lround(std::min(level[static_cast<size_t>(p)] * scale, MOST_ROW) * 128));
    columns_.resize(static_cast<size_t>(width_));
    for (int x = 0; x < width_; ++x) {
        uint32_t packed = 128u << 24;  // (the alpha: 1)
        for (int c = 0; c < 3; ++c)
            packed |= (x % 3 == c ? OWN_CHANNEL : OTHER_CHANNEL) << (16 - 8 * c);
        columns_[static_cast<size_t>(x)] = packed;
    }
    // Per phase, every byte's factor (row times column) as d = f - 128,
    // in the pixels' byte order.
    const size_t row_bytes = static_cast<size_t>(width_) * 4;
    deltas_.resize(PHASES * row_bytes);
    const auto* column_bytes = reinterpret_cast<const uint8_t*>(columns_.data());
    for (size_t p = 0; p < PHASES; ++p)
        for (size_t i = 0; i < row_bytes; ++i)
            deltas_[p * row_bytes + i] = static_cast<int8_t>(std::clamp(
                static_cast<int>((column_bytes[i] * phase_factor_[p]) >> 7) - 128, DELTA_LEAST, DELTA_MOST));
}

unsigned CrtMask::row_factor(int y) const
{
    return phase_factor_[row_phase_[static_cast<size_t>(y)]];
}

unsigned CrtMask::column_factor(int x, int channel) const
{
    return (columns_[static_cast<size_t>(x)] >> (16 - 8 * channel)) & 0xFF;
}

const int8_t* CrtMask::deltas(int y, int x) const
{
    return deltas_.data() + static_cast<size_t>(row_phase_[static_cast<size_t>(y)]) * width_ * 4 +
           static_cast<size_t>(x) * 4;
}

void CrtMask::apply_row(const uint32_t* in, uint32_t* out, int y, int x0, int x1) const
{
    if (x1 > x0)
        mask_bytes(bytes(in), deltas(y, x0), bytes(out), static_cast<size_t>(x1 - x0) * 4);
}

void CrtMask::apply_blended_row(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out,
                                int y, int x0, int x1) const
{
    if (x1 > x0)
        blend_mask_bytes(bytes(a), bytes(b), static_cast<uint16_t>(weight), deltas(y, x0), bytes(out),
                         static_cast<size_t>(x1 - x0) * 4);
}

void CrtMask::apply(uint32_t* pixels, int pitch, PictureRect rect) const
{
    const int x0 = std::max(rect.x, 0), x1 = std::min(rect.x + rect.w, width_);
    const int y0 = std::max(rect.y, 0), y1 = std::min(rect.y + rect.h, height_);
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * pitch + x0;
        apply_row(row, row, y, x0, x1);
    }
}

std::vector<uint32_t> CrtMask::multiply_texture() const
{
    std::vector<uint32_t> out(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // The factors f of the three channels as colour c and alpha a
            // with c + 1 - a = f: a = 1 - the least factor (0 when none is
            // below 1), so every c is within 0..1.
            double f[3], least = 2;
            for (int c = 0; c < 3; ++c) {
                f[c] = column_factor(x, c) * row_factor(y) / (128.0 * 128.0);
                least = std::min(least, f[c]);
            }
            const double alpha = std::clamp(1 - least, 0.0, 1.0);
            uint32_t pixel = static_cast<uint32_t>(std::lround(alpha * 255)) << 24;
            for (int c = 0; c < 3; ++c) {
                const double colour = std::clamp(f[c] - 1 + alpha, 0.0, 1.0);
                pixel |= static_cast<uint32_t>(std::lround(colour * 255)) << (16 - 8 * c);
            }
            out[static_cast<size_t>(y) * width_ + x] = pixel;
        }
    return out;
}
