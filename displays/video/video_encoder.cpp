#include "displays/video/video_encoder.h"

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
#include <libavutil/opt.h>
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
    case VideoPixels::yuv444:
        return AV_PIX_FMT_YUV444P;
    case VideoPixels::yuv420:
        break;
    }
    return AV_PIX_FMT_YUV420P;
}

// Nearest-neighbour enlargement by whole factors: every source pixel
// becomes an fx x fy block of the same colour.
void enlarge(const uint32_t* source, int fx, int fy, uint8_t* out, int out_stride)
{
    constexpr int W = 320;
    constexpr int H = 200;
    const int width = W * fx;
    for (int sy = 0; sy < H; ++sy) {
        uint8_t* first_row = out + static_cast<ptrdiff_t>(sy) * fy * out_stride;
        auto* row = reinterpret_cast<uint32_t*>(first_row);
        const uint32_t* src = source + sy * W;
        for (int sx = 0; sx < W; ++sx)
            for (int k = 0; k < fx; ++k)
                *row++ = src[sx];
        for (int k = 1; k < fy; ++k)
            std::memcpy(first_row + static_cast<ptrdiff_t>(k) * out_stride, first_row,
                        static_cast<size_t>(width) * 4);
    }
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
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint32_t> enlarged;  // for the Y'CbCr conversion
    uint64_t frames = 0;
    bool file_created = false;
    bool failed = false;
    bool finished = false;
    std::string error;

    ~State() { release(); }

    void release()
    {
        av_packet_free(&packet);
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

    const AVPixelFormat pix_fmt = pixel_format(settings.pixels);
    const VideoRatio sar = video_sample_aspect(settings.width, settings.height);
    AVCodecContext* c = s->codec;
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = pix_fmt;
    c->time_base = AVRational{VIDEO_RATE_DEN, VIDEO_RATE_NUM};
    c->framerate = AVRational{VIDEO_RATE_NUM, VIDEO_RATE_DEN};
    c->sample_aspect_ratio = AVRational{sar.num, sar.den};
    c->thread_count = 0;  // as many as the machine has
    if (settings.pixels == VideoPixels::rgb) {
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

    AVDictionary* options = nullptr;
    if (settings.encoder == "libx264") {
        av_dict_set(&options, "preset", "medium", 0);
        av_dict_set(&options, "crf", settings.crf >= 0 ? std::to_string(settings.crf).c_str() : "18", 0);
    } else if (settings.encoder == "libvpx-vp9") {
        c->bit_rate = 0;  // constant quality
        c->thread_count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        av_dict_set(&options, "crf", settings.crf >= 0 ? std::to_string(settings.crf).c_str() : "30", 0);
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "4", 0);
        av_dict_set(&options, "row-mt", "1", 0);
    } else if (settings.encoder == "ffv1") {
        c->gop_size = 1;  // every frame stands alone
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "coder", "range_tab", 0);  // about 16% smaller than Golomb-Rice here
        av_dict_set(&options, "slicecrc", "1", 0);
    }
    ret = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    if (ret < 0)
        return failed("the " + settings.encoder + " encoder refused " +
                      std::to_string(settings.width) + "x" + std::to_string(settings.height), ret);

    ret = avcodec_parameters_from_context(s->stream->codecpar, c);
    if (ret < 0)
        return failed("cannot set up the stream", ret);
    s->stream->time_base = AVRational{1, VIDEO_RATE_NUM};  // 1796 ticks per frame
    s->stream->avg_frame_rate = c->framerate;
    s->stream->r_frame_rate = c->framerate;
    s->stream->sample_aspect_ratio = c->sample_aspect_ratio;

    s->frame->format = pix_fmt;
    s->frame->width = settings.width;
    s->frame->height = settings.height;
    ret = av_frame_get_buffer(s->frame, 0);
    if (ret < 0)
        return failed("out of memory", ret);

    if (settings.pixels != VideoPixels::rgb) {
        s->enlarged.resize(static_cast<size_t>(settings.width) * settings.height);
        s->sws = sws_alloc_context();
        if (s->sws == nullptr)
            return failed("out of memory");
        const int flags = settings.sws_flags != 0 ? settings.sws_flags : VIDEO_SWS_FLAGS;
        av_opt_set_int(s->sws, "srcw", settings.width, 0);
        av_opt_set_int(s->sws, "srch", settings.height, 0);
        av_opt_set_int(s->sws, "src_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(s->sws, "dstw", settings.width, 0);
        av_opt_set_int(s->sws, "dsth", settings.height, 0);
        av_opt_set_int(s->sws, "dst_format", pix_fmt, 0);
        av_opt_set_int(s->sws, "sws_flags", flags, 0);
        if (settings.pixels == VideoPixels::yuv420) {
            // Chroma sited as flagged, between the columns and the rows.
            av_opt_set_int(s->sws, "dst_h_chr_pos", 128, 0);
            av_opt_set_int(s->sws, "dst_v_chr_pos", 128, 0);
        }
        ret = sws_init_context(s->sws, nullptr, nullptr);
        if (ret < 0)
            return failed("cannot set up the colour conversion", ret);
        // RGB in, Y'CbCr out by the BT.709 matrix in the flagged range.
        ret = sws_setColorspaceDetails(s->sws, sws_getCoefficients(SWS_CS_ITU709), 1,
                                       sws_getCoefficients(SWS_CS_ITU709),
                                       settings.full_range ? 1 : 0, 0, 1 << 16, 1 << 16);
        if (ret < 0)
            return failed("cannot set up the colour conversion", ret);
    }

    ret = avio_open(&s->format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0)
        return failed("cannot create the file", ret);
    s->file_created = true;
    AVDictionary* muxer_options = nullptr;
    if (settings.muxer == "mp4")
        av_dict_set(&muxer_options, "movflags", "+faststart", 0);  // index first, for streaming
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
    int ret = av_frame_make_writable(s.frame);
    if (ret < 0)
        return s.fail("out of memory", ret);
    const int fx = s.settings.width / 320;
    const int fy = s.settings.height / 200;
    if (s.sws == nullptr) {
        enlarge(argb.data(), fx, fy, s.frame->data[0], s.frame->linesize[0]);
    } else {
        const int stride = s.settings.width * 4;
        enlarge(argb.data(), fx, fy, reinterpret_cast<uint8_t*>(s.enlarged.data()), stride);
        const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(s.enlarged.data())};
        sws_scale(s.sws, planes, &stride, 0, s.settings.height, s.frame->data, s.frame->linesize);
    }
    s.frame->pts = static_cast<int64_t>(s.frames);
    ret = avcodec_send_frame(s.codec, s.frame);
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
