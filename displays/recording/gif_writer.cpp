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

// The bounds of the pixels whose colour differs from what is shown, and
// what is shown updated to this picture. When nothing changed, the first
// pixel alone (a picture must store at least one).
GifWriter::Rectangle GifWriter::changed_rectangle(const uint8_t* indices, ptrdiff_t stride,
                                                  std::span<const uint32_t, 256> palette)
{
    std::array<uint32_t, 256> colour{};
    std::transform(palette.begin(), palette.end(), colour.begin(),
                   [](uint32_t c) { return c & RGB_MASK; });
    int left = width_, right = -1, top = height_, bottom = -1;
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = indices + y * stride;
        uint32_t* shown = shown_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        int first = -1, last = -1;
        for (int x = 0; x < width_; ++x) {
            const uint32_t c = colour[row[x]];
            if (shown[x] != c) {
                if (first < 0)
                    first = x;
                last = x;
                shown[x] = c;
            }
        }
        if (first >= 0) {
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0)
        return Rectangle{0, 0, 1, 1};
    return Rectangle{left, top, right - left + 1, bottom - top + 1};
}

// Whether an index the rectangle uses has another colour in the file's table.
bool GifWriter::needs_local_table(const uint8_t* indices, ptrdiff_t stride,
                                  std::span<const uint32_t, 256> palette, const Rectangle& r) const
{
    std::array<bool, 256> differs{};
    bool any = false;
    for (size_t i = 0; i < 256; ++i) {
        differs[i] = (palette[i] & RGB_MASK) != global_[i];
        any = any || differs[i];
    }
    if (!any)
        return false;
    for (int y = r.top; y < r.top + r.height; ++y) {
        const uint8_t* row = indices + y * stride + r.left;
        for (int x = 0; x < r.width; ++x)
            if (differs[row[x]])
                return true;
    }
    return false;
}

bool GifWriter::add(const uint8_t* indices, ptrdiff_t stride, std::span<const uint32_t, 256> palette,
                    int delay)
{
    if (!error_.empty() || finished_)
        return false;
    if (gif_ == nullptr && !start(palette))
        return false;
    const Rectangle r = changed_rectangle(indices, stride, palette);
    const bool local = needs_local_table(indices, stride, palette, r);
    if (local)
        fill_map(*local_, palette);

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // the next picture is drawn over this one
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, length, extension) == GIF_ERROR ||
        EGifPutImageDesc(gif_, r.left, r.top, r.width, r.height, false, local ? local_ : nullptr) ==
            GIF_ERROR)
        return fail("cannot write a GIF picture", gif_->Error);
    for (int y = r.top; y < r.top + r.height; ++y) {
        const uint8_t* row = indices + y * stride + r.left;
        std::copy(row, row + r.width, row_.begin());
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
