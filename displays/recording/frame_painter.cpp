#include "displays/recording/frame_painter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "displays/frame_pixels.h"
#include "displays/recording/av_error.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The RGB to Y'CbCr step works on the already enlarged picture, so at the
// whole-multiple sizes it scales nothing; these flags choose exact rounding
// and how the chroma of 4:2:0 is taken from the full-resolution picture
// (see docs/RECORDING.md). The 16:9 sizes scale linearly after the enlargement.
constexpr int VIDEO_SWS_FLAGS = SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP;

// Nearest-neighbour enlargement by whole factors: every source pixel
// becomes an fx x fy block of the same colour (or palette index).
template <typename Pixel>
void enlarge(const Pixel* source, int fx, int fy, uint8_t* out, int out_stride)
{
    constexpr int W = 320;
    constexpr int H = 200;
    const int width = W * fx;
    for (int sy = 0; sy < H; ++sy) {
        uint8_t* first_row = out + static_cast<ptrdiff_t>(sy) * fy * out_stride;
        auto* row = reinterpret_cast<Pixel*>(first_row);
        const Pixel* src = source + sy * W;
        for (int sx = 0; sx < W; ++sx)
            for (int k = 0; k < fx; ++k)
                *row++ = src[sx];
        for (int k = 1; k < fy; ++k)
            std::memcpy(first_row + static_cast<ptrdiff_t>(k) * out_stride, first_row,
                        static_cast<size_t>(width) * sizeof(Pixel));
    }
}

// Nearest-neighbour scaling to any size: output pixel (x, y) is source
// pixel (x * 320 / width, y * 200 / height). Palette indices stay exact;
// the blocks are then of two neighbouring sizes (2 or 3 rows at 480).
void scale_nearest(const uint8_t* source, int width, int height, uint8_t* out, int out_stride)
{
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<size_t>(x)] = x * 320 / width;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = source + (y * 200 / height) * 320;
        uint8_t* row = out + static_cast<ptrdiff_t>(y) * out_stride;
        for (int x = 0; x < width; ++x)
            row[x] = src[columns[static_cast<size_t>(x)]];
    }
}

}  // namespace

AVPixelFormat video_pixel_format(const VideoSettings& settings)
{
    switch (settings.pixels) {
    case VideoPixels::rgb:
        // APNG keeps one palette per file, so the demo's changing colours
        // need RGB; FFV1 takes the bytes of 0xFFRRGGBB on a little-endian
        // machine as they are.
        return settings.encoder == "apng" ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGR0;
    case VideoPixels::pal8:
        return AV_PIX_FMT_PAL8;
    case VideoPixels::yuv444:
        return AV_PIX_FMT_YUV444P;
    case VideoPixels::yuv420:
        break;
    }
    return AV_PIX_FMT_YUV420P;
}

FramePainter::~FramePainter()
{
    av_frame_free(&picture_);
    av_frame_free(&enlarged_);
    av_frame_free(&frame_);
    sws_freeContext(sws_);
}

bool FramePainter::fail(const std::string& what, int code)
{
    error_ = code != 0 ? what + ": " + av_error_text(code) : what;
    return false;
}

bool FramePainter::open(const VideoSettings& settings, int threads)
{
    settings_ = settings;
    const AVPixelFormat pix_fmt = video_pixel_format(settings);
    const VideoPictureLayout& layout = settings.picture;
    frame_ = av_frame_alloc();
    if (frame_ == nullptr)
        return fail("out of memory");
    frame_->format = pix_fmt;
    frame_->width = settings.width;
    frame_->height = settings.height;
    int ret = av_frame_get_buffer(frame_, 0);
    if (ret < 0)
        return fail("out of memory", ret);
    if (layout.width != settings.width || layout.height != settings.height) {
        // The bars are black once; the picture never covers them.
        ptrdiff_t linesizes[4];
        for (int p = 0; p < 4; ++p)
            linesizes[p] = frame_->linesize[p];
        const bool yuv = settings.pixels == VideoPixels::yuv420 || settings.pixels == VideoPixels::yuv444;
        ret = av_image_fill_black(frame_->data, linesizes, pix_fmt,
                                  yuv && !settings.full_range ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG,
                                  settings.width, settings.height);
        if (ret < 0)
            return fail("cannot clear the picture", ret);
    }
    argb_.resize(VGA_VRAM_BYTES);
    // FFV1 takes the enlargement directly, GIF its palette indices; the rest
    // go through libswscale.
    if ((pix_fmt == AV_PIX_FMT_BGR0 && !layout.smooth) || pix_fmt == AV_PIX_FMT_PAL8)
        return true;

    enlarged_ = av_frame_alloc();
    picture_ = av_frame_alloc();
    sws_ = sws_alloc_context();
    if (enlarged_ == nullptr || picture_ == nullptr || sws_ == nullptr)
        return fail("out of memory");
    enlarged_->format = AV_PIX_FMT_BGRA;
    enlarged_->width = 320 * layout.prescale_x;
    enlarged_->height = 200 * layout.prescale_y;
    ret = av_frame_get_buffer(enlarged_, 0);
    if (ret < 0)
        return fail("out of memory", ret);
    int flags = settings.sws_flags != 0 ? settings.sws_flags : VIDEO_SWS_FLAGS;
    if (layout.smooth)
        flags = (flags & ~(SWS_AREA | SWS_POINT | SWS_BICUBIC)) | SWS_BILINEAR;
    av_opt_set_int(sws_, "srcw", enlarged_->width, 0);
    av_opt_set_int(sws_, "srch", enlarged_->height, 0);
    av_opt_set_int(sws_, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(sws_, "dstw", layout.width, 0);
    av_opt_set_int(sws_, "dsth", layout.height, 0);
    av_opt_set_int(sws_, "dst_format", pix_fmt, 0);
    av_opt_set_int(sws_, "sws_flags", flags, 0);
    // Slices of the picture converted at once, each exactly as the whole.
    av_opt_set_int(sws_, "threads", std::max(1, threads), 0);
    if (settings.pixels == VideoPixels::yuv420) {
        // Chroma sited as flagged, between the columns and the rows.
        av_opt_set_int(sws_, "dst_h_chr_pos", 128, 0);
        av_opt_set_int(sws_, "dst_v_chr_pos", 128, 0);
    }
    ret = sws_init_context(sws_, nullptr, nullptr);
    if (ret < 0)
        return fail("cannot set up the colour conversion", ret);
    if (settings.pixels == VideoPixels::yuv420 || settings.pixels == VideoPixels::yuv444) {
        // RGB in, Y'CbCr out by the BT.709 matrix in the flagged range.
        ret = sws_setColorspaceDetails(sws_, sws_getCoefficients(SWS_CS_ITU709), 1,
                                       sws_getCoefficients(SWS_CS_ITU709),
                                       settings.full_range ? 1 : 0, 0, 1 << 16, 1 << 16);
        if (ret < 0)
            return fail("cannot set up the colour conversion", ret);
    }
    return true;
}

bool FramePainter::aim_picture()
{
    const VideoPictureLayout& layout = settings_.picture;
    av_frame_unref(picture_);
    picture_->buf[0] = av_buffer_ref(frame_->buf[0]);
    if (picture_->buf[0] == nullptr)
        return fail("out of memory");
    picture_->format = frame_->format;
    picture_->width = layout.width;
    picture_->height = layout.height;
    const auto format = static_cast<AVPixelFormat>(frame_->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
        const bool chroma = p == 1 || p == 2;
        const int x = chroma ? layout.x >> desc->log2_chroma_w : layout.x;
        const int y = chroma ? layout.y >> desc->log2_chroma_h : layout.y;
        int bytes_per_pixel = 1;
        for (int c = 0; c < desc->nb_components; ++c)
            if (desc->comp[c].plane == p)
                bytes_per_pixel = desc->comp[c].step;
        picture_->data[p] = frame_->data[p] + static_cast<ptrdiff_t>(y) * frame_->linesize[p] +
                            static_cast<ptrdiff_t>(x) * bytes_per_pixel;
        picture_->linesize[p] = frame_->linesize[p];
    }
    return true;
}

bool FramePainter::paint(std::span<const uint32_t, VGA_VRAM_BYTES> argb)
{
    if (settings_.pixels == VideoPixels::pal8)
        return fail("a GIF takes captured frames, not colours");
    // The encoder may still hold the last frame: then this gets a new
    // buffer with the same content (bars included).
    int ret = av_frame_make_writable(frame_);
    if (ret < 0)
        return fail("out of memory", ret);
    const VideoPictureLayout& layout = settings_.picture;
    if (sws_ == nullptr) {
        enlarge(argb.data(), layout.prescale_x, layout.prescale_y, frame_->data[0], frame_->linesize[0]);
        return true;
    }
    ret = av_frame_make_writable(enlarged_);
    if (ret < 0)
        return fail("out of memory", ret);
    enlarge(argb.data(), layout.prescale_x, layout.prescale_y, enlarged_->data[0], enlarged_->linesize[0]);
    if (!aim_picture())
        return false;
    ret = sws_scale_frame(sws_, picture_, enlarged_);
    if (ret < 0)
        return fail("cannot convert the picture", ret);
    return true;
}

bool FramePainter::paint(const VgaFrame& vga)
{
    if (settings_.pixels != VideoPixels::pal8) {
        const std::span<uint32_t, VGA_VRAM_BYTES> argb(argb_.data(), VGA_VRAM_BYTES);
        frame_to_argb8888(vga, argb);
        return paint(std::span<const uint32_t, VGA_VRAM_BYTES>(argb));
    }
    const int ret = av_frame_make_writable(frame_);
    if (ret < 0)
        return fail("out of memory", ret);
    // The video memory bytes are the palette indices; the palette is the
    // DAC of this frame, 0xFFRRGGBB per entry.
    const VideoPictureLayout& layout = settings_.picture;
    if (layout.smooth)  // a GIF at a 4:3 size: nearest, to keep the palette
        scale_nearest(vga.vram.data(), layout.width, layout.height, frame_->data[0], frame_->linesize[0]);
    else
        enlarge(vga.vram.data(), layout.prescale_x, layout.prescale_y, frame_->data[0], frame_->linesize[0]);
    auto* palette = reinterpret_cast<uint32_t*>(frame_->data[1]);
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | uint32_t{dac_widen(vga.dac[i * 3])} << 16 |
                     uint32_t{dac_widen(vga.dac[i * 3 + 1])} << 8 | dac_widen(vga.dac[i * 3 + 2]);
    return true;
}
