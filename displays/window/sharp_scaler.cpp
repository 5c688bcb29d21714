#include "displays/window/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int SOURCE_W = 320;
constexpr int SOURCE_H = 200;
// Changes are found in tiles of a source row, 16 pixels wide: fine enough
// for sparks over black, coarse enough to cost little to compare.
constexpr int TILE_W = 16;
constexpr int TILES = SOURCE_W / TILE_W;
constexpr uint64_t ALL_TILES = (uint64_t{1} << TILES) - 1;
// What changed goes to the screen in rectangles of whole bands of this many
// output rows, each the width of a run of changed tiles in the band.
constexpr int BAND_H = 32;
// More rectangles than this go as one per band: each rectangle is a request
// of its own to the window system.
constexpr size_t MAX_RECTS = 96;

// Calls f(first, last) for each run of set bits [first, last] of mask.
template <typename F>
void for_each_run(uint64_t mask, F&& f)
{
    int bit = 0;
    while (mask >> bit != 0) {
        while (((mask >> bit) & 1) == 0)
            ++bit;
        const int first = bit;
        while (((mask >> bit) & 1) != 0)
            ++bit;
        f(first, bit - 1);
    }
}

// a * (256 - w) + b * w over 256, for the four 8-bit channels at once.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t v = 256 - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

// The same blend, byte by byte over two rows: each channel is one byte, so
// this is blend() for every pixel, in a form that vectorises with 16-bit
// lanes.
void blend_bytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, uint32_t w)
{
    const uint16_t wb = static_cast<uint16_t>(w), wa = static_cast<uint16_t>(256 - w);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * wa + b[i] * wb) >> 8);
}

// One source row scaled across, output columns [begin, end): the same blend
// for every column (weight 0 gives the first sample), so that it vectorises;
// built a second time for AVX2 where the compiler can, picked at run time.
// Not under a sanitizer: the ifunc's resolver runs, instrumented, before the
// sanitizer's run time has started.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__) && \
    !defined(_WIN32)  // a run-time pick needs ELF's ifunc
__attribute__((target_clones("avx2", "default")))
#endif
void scale_across(const uint32_t* __restrict in, const uint16_t* __restrict first,
                  const uint16_t* __restrict second, const uint16_t* __restrict weight,
                  uint32_t* __restrict out, int begin, int end)
{
    for (int x = begin; x < end; ++x)
        out[x] = blend(in[first[x]], in[second[x]], weight[x]);
}

}  // namespace

bool SharpScaler::same_tap(const Tap& a, const Tap& b)
{
    return a.first == b.first && a.second == b.second && a.weight == b.weight;
}

void SharpScaler::Span::add(Span other)
{
    if (other.empty())
        return;
    if (empty()) {
        *this = other;
        return;
    }
    begin = std::min(begin, other.begin);
    end = std::max(end, other.end);
}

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

SharpScaler::Span SharpScaler::tiles_reach(int first, int last) const
{
    Span out;
    for (int t = first; t <= last; ++t)
        out.add(tile_reach_[static_cast<size_t>(t)]);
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
    tile_reach_.assign(TILES, {});
    for (size_t i = 0; i < columns_.size(); ++i) {
        const int at = static_cast<int>(i);
        tile_reach_[columns_[i].first / TILE_W].add({at, at + 1});
        if (columns_[i].weight != 0)
            tile_reach_[columns_[i].second / TILE_W].add({at, at + 1});
    }
    column_first_.resize(columns_.size());
    column_second_.resize(columns_.size());
    column_weight_.resize(columns_.size());
    for (size_t x = 0; x < columns_.size(); ++x) {
        column_first_[x] = columns_[x].first;
        column_second_[x] = columns_[x].second;
        column_weight_[x] = columns_[x].weight;
    }
    scaled_rows_.assign(static_cast<size_t>(SOURCE_H) * width_, 0);
    previous_.assign(static_cast<size_t>(SOURCE_W) * SOURCE_H, 0);
    changed_tiles_.assign(SOURCE_H, 0);
    have_previous_ = false;
    mask_ = nullptr;
}

void SharpScaler::set_mask(const CrtMask* mask)
{
    if (mask != mask_)
        have_previous_ = false;
    mask_ = mask != nullptr && mask->width() == width_ && mask->height() == height_ ? mask : nullptr;
}

void SharpScaler::write_row(uint32_t* out, int pitch, int y, Span span)
{
    runs_.push_back({span.begin, y, span.end - span.begin, 1});
    const Tap& t = rows_[static_cast<size_t>(y)];
    uint32_t* dst = out + static_cast<size_t>(y) * pitch + span.begin;
    const size_t bytes = static_cast<size_t>(span.end - span.begin) * sizeof(uint32_t);
    if (mask_ != nullptr) {
        // Each output row has a factor of its own: no copies of the row
        // above, the blend and the mask in one pass instead.
        const uint32_t* a = scaled_rows_.data() + static_cast<size_t>(t.first) * width_ + span.begin;
        if (t.weight == 0) {
            mask_->apply_row(a, dst, y, span.begin, span.end);
        } else {
            const uint32_t* b = scaled_rows_.data() + static_cast<size_t>(t.second) * width_ + span.begin;
            mask_->apply_blended_row(a, b, t.weight, dst, y, span.begin, span.end);
        }
        return;
    }
    // A row read from the same source rows as the one above is a copy of
    // it (all of the row above is right by now).
    if (y > 0) {
        const Tap& above = rows_[static_cast<size_t>(y - 1)];
        if (same_tap(above, t)) {
            std::memcpy(dst, dst - pitch, bytes);
            return;
        }
    }
    const uint32_t* a = scaled_rows_.data() + static_cast<size_t>(t.first) * width_ + span.begin;
    if (t.weight == 0) {
        std::memcpy(dst, a, bytes);
        return;
    }
    const uint32_t* b = scaled_rows_.data() + static_cast<size_t>(t.second) * width_ + span.begin;
    blend_bytes(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b),
                reinterpret_cast<uint8_t*>(dst), bytes, t.weight);
}

std::span<const PictureRect> SharpScaler::scale(std::span<const uint32_t> source, uint32_t* out,
                                                int pitch, std::span<const PictureRect> rewrite)
{
    written_.clear();
    runs_.clear();
    if (columns_.empty() || source.size() < static_cast<size_t>(SOURCE_W * SOURCE_H))
        return written_;
    // Across: the changed tiles of a source row, once. Done just before the
    // first output row that reads it, so that the scaled row is still in
    // the cache when the rows under it copy it.
    const bool compare = have_previous_;
    int across_done = 0;
    auto scale_source_row = [&](int y) {
        const uint32_t* in = source.data() + static_cast<size_t>(y) * SOURCE_W;
        uint32_t* before = previous_.data() + static_cast<size_t>(y) * SOURCE_W;
        uint64_t mask = ALL_TILES;
        if (compare) {
            mask = 0;
            for (int t = 0; t < TILES; ++t)
                if (std::memcmp(in + t * TILE_W, before + t * TILE_W, TILE_W * sizeof(uint32_t)) != 0)
                    mask |= uint64_t{1} << t;
        }
        changed_tiles_[static_cast<size_t>(y)] = mask;
        uint32_t* row = scaled_rows_.data() + static_cast<size_t>(y) * width_;
        for_each_run(mask, [&](int first, int last) {
            std::memcpy(before + first * TILE_W, in + first * TILE_W,
                        static_cast<size_t>(last - first + 1) * TILE_W * sizeof(uint32_t));
            const Span span = tiles_reach(first, last);
            scale_across(in, column_first_.data(), column_second_.data(), column_weight_.data(), row,
                         span.begin, span.end);
        });
    };
    // Down: in each output row the columns that read a changed tile of its
    // source rows, and those of any rewrite rectangle across it.
    uint64_t band_mask = 0;
    std::vector<Span>& row_spans = row_spans_;
    for (int y = 0; y < height_; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        for (; across_done <= std::max(t.first, t.second); ++across_done)
            scale_source_row(across_done);
        uint64_t mask = changed_tiles_[t.first];
        if (t.weight != 0)
            mask |= changed_tiles_[t.second];
        band_mask |= mask;
        // The spans to write, merged so that no pixel is written twice.
        row_spans.clear();
        for_each_run(mask, [&](int first, int last) { row_spans.push_back(tiles_reach(first, last)); });
        const size_t runs = row_spans.size();  // in order already
        for (const PictureRect& r : rewrite)
            if (y >= r.y && y < r.y + r.h)
                row_spans.push_back({std::max(r.x, 0), std::min(r.x + r.w, width_)});
        if (row_spans.size() > runs)
            std::sort(row_spans.begin(), row_spans.end(),
                      [](Span a, Span b) { return a.begin < b.begin; });
        Span pending;
        for (const Span span : row_spans) {
            if (span.empty())
                continue;
            if (!pending.empty() && span.begin > pending.end) {
                write_row(out, pitch, y, pending);
                pending = {};
            }
            pending.add(span);
        }
        if (!pending.empty())
            write_row(out, pitch, y, pending);
        if ((y + 1) % BAND_H == 0 || y + 1 == height_) {
            const int top = y / BAND_H * BAND_H;
            for_each_run(band_mask, [&](int first, int last) {
                const Span span = tiles_reach(first, last);
                if (!span.empty())
                    written_.push_back({span.begin, top, span.end - span.begin, y + 1 - top});
            });
            band_mask = 0;
        }
    }
    for (; across_done < SOURCE_H; ++across_done)
        scale_source_row(across_done);  // (rows no output row reads: kept up to date all the same)
    have_previous_ = true;
    if (written_.size() > MAX_RECTS) {
        // One rectangle a band, around all its runs.
        std::vector<PictureRect> bands;
        for (const PictureRect& r : written_) {
            if (!bands.empty() && bands.back().y == r.y) {
                PictureRect& b = bands.back();
                const int right = std::max(b.x + b.w, r.x + r.w);
                b.x = std::min(b.x, r.x);
                b.w = right - b.x;
            } else {
                bands.push_back(r);
            }
        }
        written_ = std::move(bands);
    }
    for (const PictureRect& r : rewrite) {
        const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, width_);
        const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, height_);
        if (x0 < x1 && y0 < y1)
            written_.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    return written_;
}
