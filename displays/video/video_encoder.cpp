#include "displays/video/video_encoder.h"

#include "demo/timeline.h"
#include "displays/frame_pixels.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The RGB to Y'CbCr step works on the already enlarged picture, so it
// scales nothing; these flags choose exact rounding and how the chroma of
// 4:2:0 is taken from the full-resolution picture (see the README).
constexpr int VIDEO_SWS_FLAGS = SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP;

std::string av_error_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's libraries print to standard error by default. Keep their last
// error message instead, so that a failure is reported as one line.
std::mutex log_mutex;
std::string last_log_error;

void keep_errors(void* avcl, int level, const char* format, va_list args)
{
    if (level > AV_LOG_ERROR)
        return;
    char line[512];
    int prefix = 0;
    av_log_format_line(avcl, level, format, args, line, sizeof line, &prefix);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    const std::lock_guard lock(log_mutex);
    last_log_error = text;
}

std::string take_log_error()
{
    const std::lock_guard lock(log_mutex);
    std::string text;
    text.swap(last_log_error);
    return text;
}

AVPixelFormat pixel_format(VideoPixels pixels)
{
    switch (pixels) {
    case VideoPixels::rgb:
        return AV_PIX_FMT_BGR0;  // the bytes of 0xFFRRGGBB on a little-endian machine
    case VideoPixels::pal8:
        return AV_PIX_FMT_PAL8;
    case VideoPixels::yuv444:
        return AV_PIX_FMT_YUV444P;
    case VideoPixels::yuv420:
        break;
    }
    return AV_PIX_FMT_YUV420P;
}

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

int machine_threads()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// VP9's speed settings under x264's preset names: the quality deadline
// with cpu-used 0 (slowest) to 5, then the real-time deadline with
// cpu-used 6 to 8. "faster" keeps the quality deadline's tools (see the
// README for the measurement that chose it as the default).
struct Vp9Speed {
    const char* deadline;
    int cpu_used;
};
Vp9Speed vp9_speed(const std::string& preset)
{
    const struct {
        const char* name;
        Vp9Speed speed;
    } table[] = {
        {"veryslow", {"good", 0}}, {"slower", {"good", 1}},   {"slow", {"good", 2}},
        {"medium", {"good", 3}},   {"fast", {"good", 4}},     {"faster", {"good", 5}},
        {"veryfast", {"realtime", 6}}, {"superfast", {"realtime", 7}}, {"ultrafast", {"realtime", 8}},
    };
    for (const auto& entry : table)
        if (preset == entry.name)
            return entry.speed;
    return {"good", 5};
}

// The demo's title and one chapter per scene the recording covers, its
// times counted from the recording's first frame.
bool add_metadata(AVFormatContext* format, const VideoSettings& settings)
{
    av_dict_set(&format->metadata, "title", "vgademo", 0);
    const uint64_t first = settings.first_frame;
    const uint64_t end = settings.last_frame + 1;
    for (const TimelineScene& scene : TIMELINE_SCENES) {
        const uint64_t start = std::max(scene.first_frame, first);
        const uint64_t stop = std::min(scene.first_frame + scene.frames, end);
        if (start >= stop)
            continue;
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (chapter == nullptr ||
            av_dynarray_add_nofree(&format->chapters, reinterpret_cast<int*>(&format->nb_chapters),
                                   chapter) < 0) {
            av_free(chapter);
            return false;
        }
        chapter->id = static_cast<int64_t>(format->nb_chapters);
        chapter->time_base = AVRational{VIDEO_RATE_DEN, VIDEO_RATE_NUM};  // one VGA frame
        chapter->start = static_cast<int64_t>(start - first);
        chapter->end = static_cast<int64_t>(stop - first);
        av_dict_set(&chapter->metadata, "title", std::string(scene.name).c_str(), 0);
    }
    return true;
}

bool is_regular_file(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void video_remove_partial(const std::string& path)
{
    if (is_regular_file(path))
        std::remove(path.c_str());
}

struct VideoEncoder::State {
    std::string path;
    VideoSettings settings;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;     // what the encoder gets
    AVFrame* enlarged = nullptr;  // the whole-factor enlargement, input of libswscale
    AVFrame* picture = nullptr;   // the picture's rectangle of `frame`, output of libswscale
    AVPacket* packet = nullptr;
    std::vector<uint32_t> argb;   // a VGA frame's colours
    uint64_t frames = 0;
    bool file_created = false;
    bool failed = false;
    bool finished = false;
    std::string error;

    ~State() { release(); }

    void release()
    {
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&enlarged);
        av_frame_free(&frame);
        sws_freeContext(sws);
        sws = nullptr;
        avcodec_free_context(&codec);
        if (format != nullptr) {
            avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
    }

    bool fail(const std::string& what, int code = 0)
    {
        if (!failed) {
            failed = true;
            error = "cannot record to '" + path + "': " + what;
            std::string detail = code != 0 ? av_error_text(code) : "";
            if (const std::string logged = take_log_error(); !logged.empty())
                detail = detail.empty() ? logged : detail + " (" + logged + ")";
            if (!detail.empty())
                error += ": " + detail;
        }
        return false;
    }

    // Moves every packet the encoder has ready into the file.
    bool drain()
    {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return fail("encoding failed", got);
            if (packet->duration == 0)
                packet->duration = 1;  // one frame in the codec's time base
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet);
            if (written < 0)
                return fail("writing failed", written);
        }
    }

    // The converter from the enlarged BGRA picture to the stored picture:
    // the colour conversion, and for the 16:9 sizes the smooth scale.
    bool set_up_conversion(AVPixelFormat pix_fmt)
    {
        const VideoPictureLayout& layout = settings.picture;
        enlarged = av_frame_alloc();
        picture = av_frame_alloc();
        sws = sws_alloc_context();
        if (enlarged == nullptr || picture == nullptr || sws == nullptr)
            return fail("out of memory");
        enlarged->format = AV_PIX_FMT_BGRA;
        enlarged->width = 320 * layout.prescale_x;
        enlarged->height = 200 * layout.prescale_y;
        int ret = av_frame_get_buffer(enlarged, 0);
        if (ret < 0)
            return fail("out of memory", ret);
        int flags = settings.sws_flags != 0 ? settings.sws_flags : VIDEO_SWS_FLAGS;
        if (layout.smooth)
            flags = (flags & ~(SWS_AREA | SWS_POINT | SWS_BICUBIC)) | SWS_BILINEAR;
        av_opt_set_int(sws, "srcw", enlarged->width, 0);
        av_opt_set_int(sws, "srch", enlarged->height, 0);
        av_opt_set_int(sws, "src_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(sws, "dstw", layout.width, 0);
        av_opt_set_int(sws, "dsth", layout.height, 0);
        av_opt_set_int(sws, "dst_format", pix_fmt, 0);
        av_opt_set_int(sws, "sws_flags", flags, 0);
        // Slices of the picture converted on every core, each exactly as
        // the whole would be.
        av_opt_set_int(sws, "threads", std::min(machine_threads(), 8), 0);
        if (settings.pixels == VideoPixels::yuv420) {
            // Chroma sited as flagged, between the columns and the rows.
            av_opt_set_int(sws, "dst_h_chr_pos", 128, 0);
            av_opt_set_int(sws, "dst_v_chr_pos", 128, 0);
        }
        ret = sws_init_context(sws, nullptr, nullptr);
        if (ret < 0)
            return fail("cannot set up the colour conversion", ret);
        if (settings.pixels == VideoPixels::yuv420 || settings.pixels == VideoPixels::yuv444) {
            // RGB in, Y'CbCr out by the BT.709 matrix in the flagged range.
            ret = sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 1,
                                           sws_getCoefficients(SWS_CS_ITU709),
                                           settings.full_range ? 1 : 0, 0, 1 << 16, 1 << 16);
            if (ret < 0)
                return fail("cannot set up the colour conversion", ret);
        }
        return true;
    }

    // Points `picture` at the picture's rectangle of the current `frame`.
    bool aim_picture()
    {
        const VideoPictureLayout& layout = settings.picture;
        av_frame_unref(picture);
        picture->buf[0] = av_buffer_ref(frame->buf[0]);
        if (picture->buf[0] == nullptr)
            return fail("out of memory");
        picture->format = frame->format;
        picture->width = layout.width;
        picture->height = layout.height;
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
        const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame->format));
        for (int p = 0; p < planes; ++p) {
            const bool chroma = p == 1 || p == 2;
            const int x = chroma ? layout.x >> desc->log2_chroma_w : layout.x;
            const int y = chroma ? layout.y >> desc->log2_chroma_h : layout.y;
            int bytes_per_pixel = desc->comp[0].step;
            for (int c = 0; c < desc->nb_components; ++c)
                if (desc->comp[c].plane == p)
                    bytes_per_pixel = desc->comp[c].step;
            picture->data[p] = frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p] +
                               static_cast<ptrdiff_t>(x) * bytes_per_pixel;
            picture->linesize[p] = frame->linesize[p];
        }
        return true;
    }
};

VideoEncoder::VideoEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

VideoEncoder::~VideoEncoder()
{
    if (!state_->finished)
        discard();
}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path,
                                                 const VideoSettings& settings, std::string& error)
{
    av_log_set_callback(keep_errors);
    take_log_error();
    auto s = std::make_unique<State>();
    s->path = path;
    s->settings = settings;
    auto failed = [&](const std::string& what, int code = 0) -> std::unique_ptr<VideoEncoder> {
        s->fail(what, code);
        error = s->error;
        s->release();
        if (s->file_created)
            video_remove_partial(path);
        return nullptr;
    };

    const AVCodec* codec = avcodec_find_encoder_by_name(settings.encoder.c_str());
    if (codec == nullptr)
        return failed("this FFmpeg has no '" + settings.encoder + "' encoder");
    int ret = avformat_alloc_output_context2(&s->format, nullptr, settings.muxer.c_str(), path.c_str());
    if (ret < 0 || s->format == nullptr)
        return failed("this FFmpeg has no '" + settings.muxer + "' muxer", ret);
    s->stream = avformat_new_stream(s->format, nullptr);
    s->codec = avcodec_alloc_context3(codec);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (s->stream == nullptr || s->codec == nullptr || s->frame == nullptr || s->packet == nullptr)
        return failed("out of memory");

    AVPixelFormat pix_fmt = pixel_format(settings.pixels);
    if (settings.encoder == "apng")
        pix_fmt = AV_PIX_FMT_RGB24;  // one palette per file: the demo's changing colours need RGB
    const VideoRatio sar = video_sample_aspect(settings.picture.width, settings.picture.height);
    AVCodecContext* c = s->codec;
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = pix_fmt;
    c->time_base = AVRational{settings.rate_den, settings.rate_num};
    c->framerate = AVRational{settings.rate_num, settings.rate_den};
    c->sample_aspect_ratio = AVRational{sar.num, sar.den};
    c->thread_count = 0;  // as many as the machine has
    if (settings.pixels == VideoPixels::rgb || settings.pixels == VideoPixels::pal8) {
        c->colorspace = AVCOL_SPC_RGB;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_IEC61966_2_1;
        c->color_range = AVCOL_RANGE_JPEG;
    } else {
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->color_range = settings.full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        // Chroma sited at the centre of each 2 x 2 block, as browsers place
        // it when they upsample with a bilinear texture lookup.
        if (settings.pixels == VideoPixels::yuv420)
            c->chroma_sample_location = AVCHROMA_LOC_CENTER;
    }
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    const VideoCrfRange crf_range = video_crf_range(settings.encoder);
    const std::string crf = std::to_string(settings.crf >= 0 ? settings.crf : crf_range.fallback);
    AVDictionary* options = nullptr;
    if (settings.encoder == "libx264") {
        av_dict_set(&options, "preset", settings.preset.empty() ? "medium" : settings.preset.c_str(), 0);
        av_dict_set(&options, "crf", crf.c_str(), 0);
        // x264 keeps a picture and its analysis for every frame thread and
        // every frame of look-ahead: at its defaults (1.5 threads a core, 40
        // frames) that is about 900 MB at 1600x1200. Fewer of each keep the
        // speed and stay under 400 MB (see the README).
        c->thread_count = std::min(machine_threads(), 12);
        av_dict_set(&options, "x264-params", "rc-lookahead=20", 0);
    } else if (settings.encoder == "libvpx-vp9") {
        const Vp9Speed speed = vp9_speed(settings.preset);
        c->bit_rate = 0;  // constant quality
        c->thread_count = machine_threads();
        av_dict_set(&options, "crf", crf.c_str(), 0);
        av_dict_set(&options, "deadline", speed.deadline, 0);
        av_dict_set(&options, "cpu-used", std::to_string(speed.cpu_used).c_str(), 0);
        // Rows of each tile encoded in parallel, and as many tile columns
        // as the width allows (each at least 256 pixels wide).
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", "6", 0);
        av_dict_set(&options, "frame-parallel", "1", 0);
    } else if (settings.encoder == "ffv1") {
        c->gop_size = 1;  // every frame stands alone
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "coder", "range_tab", 0);  // about 16% smaller than Golomb-Rice here
        av_dict_set(&options, "slicecrc", "1", 0);
    } else if (settings.encoder == "gif") {
        // Every frame whole, with its own palette: cropping to the changed
        // area or making unchanged pixels transparent compares palette
        // indices, which is wrong when the palette changes between frames.
        av_dict_set(&options, "gifflags", "0", 0);
    } else if (settings.encoder == "apng") {
        av_dict_set(&options, "pred", "mixed", 0);  // the best filter per row: smallest file
    }
    ret = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    if (ret < 0)
        return failed("the " + settings.encoder + " encoder refused " +
                      std::to_string(settings.width) + "x" + std::to_string(settings.height), ret);

    ret = avcodec_parameters_from_context(s->stream->codecpar, c);
    if (ret < 0)
        return failed("cannot set up the stream", ret);
    if (settings.muxer == "apng")
        s->stream->time_base = c->time_base;  // the delay of every frame is one tick
    else if (settings.muxer == "gif")
        s->stream->time_base = AVRational{1, 100};  // GIF delays are hundredths
    else
        s->stream->time_base = AVRational{1, settings.rate_num};  // rate_den ticks per frame
    s->stream->avg_frame_rate = c->framerate;
    s->stream->r_frame_rate = c->framerate;
    s->stream->sample_aspect_ratio = c->sample_aspect_ratio;
    if (settings.muxer == "mp4" || settings.muxer == "webm" || settings.muxer == "matroska")
        if (!add_metadata(s->format, settings))
            return failed("out of memory");

    s->frame->format = pix_fmt;
    s->frame->width = settings.width;
    s->frame->height = settings.height;
    ret = av_frame_get_buffer(s->frame, 0);
    if (ret < 0)
        return failed("out of memory", ret);
    if (settings.picture.width != settings.width || settings.picture.height != settings.height) {
        // The bars are black once; the picture never covers them.
        ptrdiff_t linesizes[4];
        for (int p = 0; p < 4; ++p)
            linesizes[p] = s->frame->linesize[p];
        ret = av_image_fill_black(s->frame->data, linesizes, pix_fmt, c->color_range,
                                  settings.width, settings.height);
        if (ret < 0)
            return failed("cannot clear the picture", ret);
    }
    s->argb.resize(VGA_VRAM_BYTES);
    const bool direct = pix_fmt == AV_PIX_FMT_BGR0 && !settings.picture.smooth;
    if (!direct && pix_fmt != AV_PIX_FMT_PAL8 && !s->set_up_conversion(pix_fmt))
        return failed("cannot set up the colour conversion");  // s->error says why

    ret = avio_open(&s->format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0)
        return failed("cannot create the file", ret);
    s->file_created = true;
    AVDictionary* muxer_options = nullptr;
    if (settings.muxer == "mp4")
        av_dict_set(&muxer_options, "movflags", "+faststart", 0);  // index first, for streaming
    if (settings.muxer == "apng")
        av_dict_set(&muxer_options, "plays", "0", 0);  // loop, as a GIF does
    ret = avformat_write_header(s->format, &muxer_options);
    av_dict_free(&muxer_options);
    if (ret < 0)
        return failed("cannot write the header", ret);
    return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(s)));
}

bool VideoEncoder::add_frame(std::span<const uint32_t, VGA_VRAM_BYTES> argb)
{
    State& s = *state_;
    if (s.failed || s.finished)
        return false;
    if (s.settings.pixels == VideoPixels::pal8)
        return s.fail("a GIF takes VGA frames, not colours");
    int ret = av_frame_make_writable(s.frame);
    if (ret < 0)
        return s.fail("out of memory", ret);
    const VideoPictureLayout& layout = s.settings.picture;
    if (s.sws == nullptr) {
        enlarge(argb.data(), layout.prescale_x, layout.prescale_y, s.frame->data[0], s.frame->linesize[0]);
    } else {
        ret = av_frame_make_writable(s.enlarged);
        if (ret < 0)
            return s.fail("out of memory", ret);
        enlarge(argb.data(), layout.prescale_x, layout.prescale_y, s.enlarged->data[0],
                s.enlarged->linesize[0]);
        if (!s.aim_picture())
            return false;
        ret = sws_scale_frame(s.sws, s.picture, s.enlarged);
        if (ret < 0)
            return s.fail("cannot convert the picture", ret);
    }
    return send(s);
}

bool VideoEncoder::add_frame(const VgaFrame& vga)
{
    State& s = *state_;
    if (s.failed || s.finished)
        return false;
    if (s.settings.pixels != VideoPixels::pal8) {
        const std::span<uint32_t, VGA_VRAM_BYTES> argb(s.argb.data(), VGA_VRAM_BYTES);
        frame_to_argb8888(vga, argb);
        return add_frame(std::span<const uint32_t, VGA_VRAM_BYTES>(argb));
    }
    const int ret = av_frame_make_writable(s.frame);
    if (ret < 0)
        return s.fail("out of memory", ret);
    // The video memory bytes are the palette indices; the palette is the
    // DAC of this frame, 0xFFRRGGBB per entry.
    const VideoPictureLayout& layout = s.settings.picture;
    enlarge(vga.vram.data(), layout.prescale_x, layout.prescale_y, s.frame->data[0], s.frame->linesize[0]);
    auto* palette = reinterpret_cast<uint32_t*>(s.frame->data[1]);
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | uint32_t{dac_widen(vga.dac[i * 3])} << 16 |
                     uint32_t{dac_widen(vga.dac[i * 3 + 1])} << 8 | dac_widen(vga.dac[i * 3 + 2]);
    return send(s);
}

bool VideoEncoder::send(State& s)
{
    s.frame->pts = static_cast<int64_t>(s.frames);
    const int ret = avcodec_send_frame(s.codec, s.frame);
    if (ret < 0)
        return s.fail("encoding failed", ret);
    ++s.frames;
    return s.drain();
}

bool VideoEncoder::finish()
{
    State& s = *state_;
    if (s.finished)
        return !s.failed;
    if (!s.failed) {
        const int sent = avcodec_send_frame(s.codec, nullptr);
        if (sent < 0)
            s.fail("encoding failed", sent);
        else if (s.drain()) {
            const int ret = av_write_trailer(s.format);
            if (ret < 0)
                s.fail("cannot finish the file", ret);
        }
    }
    if (s.format != nullptr && s.format->pb != nullptr) {
        const int ret = avio_closep(&s.format->pb);
        if (ret < 0)
            s.fail("cannot close the file", ret);
    }
    s.release();
    s.finished = true;
    if (s.failed && s.file_created) {
        video_remove_partial(s.path);
        s.file_created = false;
    }
    return !s.failed;
}

void VideoEncoder::discard()
{
    State& s = *state_;
    if (s.finished && !s.failed)
        return;  // a complete recording stays
    s.release();
    if (s.file_created)
        video_remove_partial(s.path);
    s.file_created = false;
    s.finished = true;
    if (!s.failed) {
        s.failed = true;
        s.error = "recording to '" + s.path + "' was stopped";
    }
}

uint64_t VideoEncoder::frames() const { return state_->frames; }
bool VideoEncoder::finished() const { return state_->finished; }
const std::string& VideoEncoder::error() const { return state_->error; }
const std::string& VideoEncoder::path() const { return state_->path; }
