#include "displays/recording/gif_writer.h"

#include <algorithm>
#include <array>

#include <gif_lib.h>

namespace {

constexpr uint32_t RGB_MASK = 0xFFFFFF;

void fill_map(ColorMapObject& map, std::span<const uint32_t, 256> palette)
{
    for (size_t i = 0; i < 256; ++i)
        map.Colors[i] = GifColorType{static_cast<GifByteType>(palette[i] >> 16),
                                     static_cast<GifByteType>(palette[i] >> 8),
                                     static_cast<GifByteType>(palette[i])};
}

// GIF's pixel aspect byte: (byte + 15) / 64 = width / height of a pixel,
// 0 for none given; 49 for square pixels.
uint8_t aspect_byte(int num, int den)
{
    if (num <= 0 || den <= 0)
        return 0;
    const long long byte = (128LL * num + den) / (2LL * den) - 15;
    return static_cast<uint8_t>(std::clamp(byte, 1LL, 255LL));
}

}  // namespace

GifWriter::GifWriter(int width, int height, int aspect_num, int aspect_den, Sink sink)
    : width_(width), height_(height), aspect_byte_(aspect_byte(aspect_num, aspect_den)),
      sink_(std::move(sink))
{
}

GifWriter::~GifWriter()
{
    if (gif_ != nullptr) {
        sink_failed_ = true;  // the trailer EGifCloseFile writes goes nowhere
        EGifCloseFile(gif_, nullptr);
    }
    GifFreeMapObject(local_);
}

int GifWriter::write_bytes(GifFileType* gif, const uint8_t* bytes, int count)
{
    auto* self = static_cast<GifWriter*>(gif->UserData);
    if (self->sink_failed_ || count < 0)
        return 0;
    if (!self->sink_(std::span<const uint8_t>(bytes, static_cast<size_t>(count)))) {
        self->sink_failed_ = true;
        return 0;
    }
    return count;
}

bool GifWriter::fail(const std::string& what, int code)
{
    if (error_.empty()) {
        error_ = what;
        if (sink_failed_)
            error_ += ": writing failed";
        else if (const char* text = GifErrorString(code); text != nullptr)
            error_ += std::string(": ") + text;
    }
    return false;
}

// The header, the screen with the first picture's colours as the file's
// table, and the loop for ever.
bool GifWriter::start(std::span<const uint32_t, 256> palette)
{
    int code = 0;
    gif_ = EGifOpen(this, write_bytes, &code);
    local_ = GifMakeMapObject(256, nullptr);
    if (gif_ == nullptr || local_ == nullptr)
        return fail("cannot start the GIF", code);
    EGifSetGifVersion(gif_, true);  // "GIF89a": delays and disposal
    gif_->AspectByte = aspect_byte_;
    global_.resize(256);
    std::transform(palette.begin(), palette.end(), global_.begin(),
                   [](uint32_t c) { return c & RGB_MASK; });
    fill_map(*local_, palette);
    if (EGifPutScreenDesc(gif_, width_, height_, 8, 0, local_) == GIF_ERROR)
        return fail("cannot write the GIF's header", gif_->Error);
    static constexpr GifByteType NETSCAPE[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static constexpr GifByteType LOOP_FOREVER[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof NETSCAPE, NETSCAPE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof LOOP_FOREVER, LOOP_FOREVER) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR)
        return fail("cannot write the GIF's header", gif_->Error);
    // Nothing is shown yet: every pixel of the first picture differs.
    shown_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), ~uint32_t{0});
    row_.resize(static_cast<size_t>(width_));
    return true;
}

// The bounds of the pixels whose colour differs from what is shown. When
// nothing changed, the first pixel alone (a picture must store at least one).
GifWriter::Rectangle GifWriter::changed_rectangle(const uint8_t* indices, ptrdiff_t stride,
                                                  const std::array<uint32_t, 256>& colour) const
{
    int left = width_, right = -1, top = height_, bottom = -1;
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = indices + y * stride;
        const uint32_t* shown = shown_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        int first = 0;
        while (first < width_ && shown[first] == colour[row[first]])
            ++first;
        if (first == width_)
            continue;
        int last = width_ - 1;
        while (shown[last] == colour[row[last]])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0)
        return Rectangle{0, 0, 1, 1};
    return Rectangle{left, top, right - left + 1, bottom - top + 1};
}

bool GifWriter::add(const uint8_t* indices, ptrdiff_t stride, std::span<const uint32_t, 256> palette,
                    int delay)
{
    if (!error_.empty() || finished_)
        return false;
    if (gif_ == nullptr && !start(palette))
        return false;
    std::array<uint32_t, 256> colour{};
    std::transform(palette.begin(), palette.end(), colour.begin(),
                   [](uint32_t c) { return c & RGB_MASK; });
    const Rectangle r = changed_rectangle(indices, stride, colour);

    // The indices the rectangle's changed pixels use. One they leave free
    // is the transparent index, stored for every pixel that keeps its
    // colour: long runs of it compress well. A local colour table is needed
    // only when a changed pixel's colour is another in the file's table.
    std::array<bool, 256> used{};
    bool local = false;
    for (int y = r.top; y < r.top + r.height; ++y) {
        const uint8_t* row = indices + y * stride;
        const uint32_t* shown = shown_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        for (int x = r.left; x < r.left + r.width; ++x)
            if (const uint8_t i = row[x]; shown[x] != colour[i]) {
                used[i] = true;
                local = local || colour[i] != global_[i];
            }
    }
    const auto free_index = std::find(used.begin(), used.end(), false);
    const int transparent = free_index == used.end() ? -1 : static_cast<int>(free_index - used.begin());
    if (transparent < 0) {  // every index changes somewhere: all are stored as they are
        for (int y = r.top; y < r.top + r.height && !local; ++y) {
            const uint8_t* row = indices + y * stride;
            for (int x = r.left; x < r.left + r.width; ++x)
                local = local || colour[row[x]] != global_[row[x]];
        }
    }
    if (local)
        fill_map(*local_, palette);
    else if (gif_->Image.ColorMap != nullptr) {
        // giflib keeps a copy of the last local table, and (5.2) forgets it
        // without freeing it when the next picture has none.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // the next picture is drawn over this one
    control.DelayTime = delay;
    control.TransparentColor = transparent < 0 ? NO_TRANSPARENT_COLOR : transparent;
    GifByteType extension[4];
    const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, length, extension) == GIF_ERROR ||
        EGifPutImageDesc(gif_, r.left, r.top, r.width, r.height, false, local ? local_ : nullptr) ==
            GIF_ERROR)
        return fail("cannot write a GIF picture", gif_->Error);
    for (int y = r.top; y < r.top + r.height; ++y) {
        const uint8_t* row = indices + y * stride;
        uint32_t* shown = shown_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        for (int x = r.left; x < r.left + r.width; ++x) {
            const uint8_t i = row[x];
            const bool keeps = shown[x] == colour[i];
            row_[static_cast<size_t>(x - r.left)] =
                keeps && transparent >= 0 ? static_cast<uint8_t>(transparent) : i;
            shown[x] = colour[i];
        }
        if (EGifPutLine(gif_, row_.data(), r.width) == GIF_ERROR)
            return fail("cannot write a GIF picture", gif_->Error);
    }
    ++pictures_;
    return true;
}

bool GifWriter::finish()
{
    if (finished_)
        return error_.empty();
    finished_ = true;
    if (!error_.empty())
        return false;
    static constexpr std::array<uint32_t, 256> BLACK{};
    if (gif_ == nullptr && !start(BLACK))  // no picture: the screen alone
        return false;
    int code = 0;
    const int closed = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (closed == GIF_ERROR || sink_failed_)
        return fail("cannot finish the GIF", code);
    return true;
}
