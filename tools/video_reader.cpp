/*
 * Opens a file's video stream with libavformat, decodes it with libavcodec and converts each
 * picture to packed RGB with libswscale. open fills a State completely, file description included,
 * before it makes a reader, so a reader always starts with an open decoder. next_frame then asks
 * the decoder for a picture first and feeds it packets only when it needs more, emptying it at the
 * end of the file. The State owns the FFmpeg objects, so an early return frees whatever had been
 * made.
 */
#include "tools/video_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "displays/recording/av_error.h"

namespace {

// Picks libswscale's coefficient table for the matrix the frame is tagged with. Untagged frames
// take the default branch and are converted as BT.601, so a BT.709 file that lacks its tag comes
// out with shifted colours.
int sws_colorspace(AVColorSpace space)
{
    switch (space) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_DEFAULT;  // BT.601
    }
}

}  // namespace

struct VideoReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    // The pixel format the converter was built for; -1 matches no decoded frame, so the first one
    // builds it.
    int sws_format = -1;
    int stream = -1;
    // Set once the end of the file has been passed on to the decoder; no packet may be sent after
    // that.
    bool draining = false;
    VideoFileInfo info;
    std::string error;

    // Runs on half-built states too, when open gives up early: the pointers start as null, and
    // these FFmpeg calls accept that.
    ~State()
    {
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Returns false so that a caller can record the error and leave in one statement.
    bool fail(const std::string& what, int code)
    {
        error = what + ": " + av_error_text(code);
        return false;
    }

    // A converter to RGB for the decoded frame's format, colour matrix,
    // range and chroma siting, interpolating chroma as players do.
    bool converter_for(const AVFrame* f)
    {
        // Rebuilt only when the pixel format changes. Size, matrix, range and siting are read from
        // the frame that causes the build.
        if (sws != nullptr && sws_format == f->format)
            return true;
        sws_freeContext(sws);
        sws = sws_alloc_context();
        if (sws == nullptr)
            return fail("cannot convert the frames", AVERROR(ENOMEM));
        // The options have to be set before sws_init_context. Source and destination sizes are
        // equal, so the picture is not scaled; only its colours are converted and its chroma is
        // interpolated.
        av_opt_set_int(sws, "srcw", f->width, 0);
        av_opt_set_int(sws, "srch", f->height, 0);
        av_opt_set_int(sws, "src_format", f->format, 0);
        av_opt_set_int(sws, "dstw", f->width, 0);
        av_opt_set_int(sws, "dsth", f->height, 0);
        av_opt_set_int(sws, "dst_format", AV_PIX_FMT_RGB24, 0);
        av_opt_set_int(sws, "sws_flags", SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, 0);
        // Subsampled chroma sited as flagged; libswscale's default is the
        // centre, where browsers place it too.
        if (f->chroma_location == AVCHROMA_LOC_LEFT || f->chroma_location == AVCHROMA_LOC_TOPLEFT)
            av_opt_set_int(sws, "src_h_chr_pos", 0, 0);
        if (f->chroma_location == AVCHROMA_LOC_TOPLEFT)
            av_opt_set_int(sws, "src_v_chr_pos", 0, 0);
        int ret = sws_init_context(sws, nullptr, nullptr);
        if (ret < 0)
            return fail("cannot convert the frames", ret);
        const int* coefficients = sws_getCoefficients(sws_colorspace(f->colorspace));
        // The source range follows the frame, while the RGB side is always full range (the 1 after
        // the second table). Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, for
        // contrast and saturation leave the picture unadjusted.
        sws_setColorspaceDetails(sws, coefficients, f->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                                 coefficients, 1, 0, 1 << 16, 1 << 16);
        sws_format = f->format;
        return true;
    }
};

VideoReader::VideoReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoReader::~VideoReader() = default;

std::unique_ptr<VideoReader> VideoReader::open(const std::string& path, std::string& error)
{
    auto s = std::make_unique<State>();
    int ret = avformat_open_input(&s->format, path.c_str(), nullptr, nullptr);
    if (ret < 0) {
        error = "cannot open '" + path + "': " + av_error_text(ret);
        return nullptr;
    }
    // Both steps share one error message: the search runs only if probing worked, and ret ends as
    // a stream index or a negative code.
    ret = avformat_find_stream_info(s->format, nullptr);
    if (ret >= 0)
        ret = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (ret < 0) {
        error = "no video stream in '" + path + "': " + av_error_text(ret);
        return nullptr;
    }
    s->stream = ret;
    const AVStream* st = s->format->streams[s->stream];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (decoder == nullptr) {
        error = "no decoder for '" + path + "'";
        return nullptr;
    }
    s->codec = avcodec_alloc_context3(decoder);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (s->codec == nullptr || s->frame == nullptr || s->packet == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    // The decoder needs the stream's size, format and codec headers before it is opened.
    avcodec_parameters_to_context(s->codec, st->codecpar);
    ret = avcodec_open2(s->codec, decoder, nullptr);
    if (ret < 0) {
        error = "cannot decode '" + path + "': " + av_error_text(ret);
        return nullptr;
    }
    VideoFileInfo& info = s->info;
    info.codec = decoder->name;
    const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format));
    info.pixel_format = pix != nullptr ? pix : "";
    info.width = st->codecpar->width;
    info.height = st->codecpar->height;
    info.rate_num = st->r_frame_rate.num;
    info.rate_den = st->r_frame_rate.den;
    info.time_base_num = st->time_base.num;
    info.time_base_den = st->time_base.den;
    info.frame_count = st->nb_frames;
    // The container counts in millionths of a second: 2,500,000 becomes 2.5. An unknown duration
    // stays 0.
    if (s->format->duration != AV_NOPTS_VALUE)
        info.duration = static_cast<double>(s->format->duration) / AV_TIME_BASE;
    const AVRational sar = av_guess_sample_aspect_ratio(s->format, const_cast<AVStream*>(st), nullptr);
    info.sar_num = sar.num;
    info.sar_den = sar.den;
    info.full_range = st->codecpar->color_range == AVCOL_RANGE_JPEG;
    const char* space = av_color_space_name(st->codecpar->color_space);
    info.colorspace = space != nullptr ? space : "";
    if (const AVDictionaryEntry* title = av_dict_get(s->format->metadata, "title", nullptr, 0))
        info.title = title->value;
    for (unsigned i = 0; i < s->format->nb_chapters; ++i) {
        const AVChapter* chapter = s->format->chapters[i];
        VideoChapter& kept = info.chapters.emplace_back();
        // A start of 5000 in a time base of 1/1000 is 5.0 s. The raw ticks are kept as well, since
        // the floating-point product may be rounded.
        kept.start = static_cast<double>(chapter->start) * av_q2d(chapter->time_base);
        kept.end = static_cast<double>(chapter->end) * av_q2d(chapter->time_base);
        kept.start_ticks = chapter->start;
        kept.time_base_num = chapter->time_base.num;
        kept.time_base_den = chapter->time_base.den;
        if (const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0))
            kept.title = title->value;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<VideoReader>(new VideoReader(std::move(s)));
}

const VideoFileInfo& VideoReader::info() const { return state_->info; }
const std::string& VideoReader::error() const { return state_->error; }

// Loops until a picture comes out, since a packet may yield none, one or several. When it returns
// false, rgb and pts are untouched, and error() stays empty at a normal end, which is how a caller
// tells the two cases apart.
bool VideoReader::next_frame(std::vector<uint8_t>& rgb, int64_t& pts)
{
    State& s = *state_;
    for (;;) {
        int ret = avcodec_receive_frame(s.codec, s.frame);
        if (ret == 0) {
            if (!s.converter_for(s.frame))
                return false;
            rgb.resize(static_cast<size_t>(s.frame->width) * s.frame->height * 3);
            uint8_t* planes[1] = {rgb.data()};
            const int stride = s.frame->width * 3;
            sws_scale(s.sws, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, &stride);
            pts = s.frame->best_effort_timestamp;
            av_frame_unref(s.frame);
            return true;
        }
        if (ret == AVERROR_EOF)
            return false;
        if (ret != AVERROR(EAGAIN))
            return s.fail("cannot decode", ret);
        if (s.draining)
            return false;
        ret = av_read_frame(s.format, s.packet);
        if (ret == AVERROR_EOF) {
            s.draining = true;
            // A null packet starts draining: the decoder releases the pictures it held back for
            // reordering and then reports AVERROR_EOF.
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (ret < 0)
            return s.fail("cannot read", ret);
        // Packets of other streams, such as sound, are skipped; ret is then still the success of
        // the read.
        if (s.packet->stream_index == s.stream)
            ret = avcodec_send_packet(s.codec, s.packet);
        // Released before ret is checked, so the packet's data is freed on the error path too.
        av_packet_unref(s.packet);
        if (ret < 0)
            return s.fail("cannot decode", ret);
    }
}
