#include "displays/recording/video_encoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "demo/timeline.h"
#include "displays/recording/av_error.h"
#include "displays/recording/chunk_encoder.h"
#include "displays/recording/frame_painter.h"
#include "displays/recording/gif_writer.h"
#include "displays/recording/recording_file.h"
#include "displays/recording/video_timing.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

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

// The demo's title and one chapter per scene the recording covers, its
// times placed by place_chapters once the stream's time base is known.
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

// Each chapter (still in VGA frames) moved to the time stored for the first
// video frame that shows its scene, so that a player's chapter jump shows
// that frame: the frame's time in the stream's time base (rounded as the
// packets are), then rounded up to whole milliseconds, the finest unit every
// chapter list keeps exactly (an MP4's text track counts milliseconds, its
// Nero list 100 ns, Matroska nanoseconds). A frame lasts over 14 ms, so
// the chapter still starts before the next frame.
void place_chapters(AVFormatContext* format, AVRational codec_time_base, AVRational stream_time_base,
                    const VideoSettings& settings)
{
    const AVRational unit{1, 1000};
    const auto stored = [&](int64_t vga_frame) {
        const auto k = static_cast<int64_t>(video_first_output_frame(
            static_cast<uint64_t>(vga_frame), settings.rate_num, settings.rate_den));
        const int64_t in_stream = av_rescale_q(k, codec_time_base, stream_time_base);
        return av_rescale_q_rnd(in_stream, stream_time_base, unit, AV_ROUND_UP);
    };
    for (unsigned i = 0; i < format->nb_chapters; ++i) {
        AVChapter* chapter = format->chapters[i];
        chapter->start = stored(chapter->start);
        chapter->end = stored(chapter->end);
        chapter->time_base = unit;
    }
}

// Opens the encoder for the settings: the whole stream's, or (threads > 0)
// one of the runs the chunk encoder works on at once.
AVCodecContext* open_codec(const AVCodec* codec, const VideoSettings& settings, bool global_header,
                           int threads, std::string& error)
{
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (c == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    const AVPixelFormat pix_fmt = video_pixel_format(settings);
    const VideoRatio sar = video_sample_aspect(settings.picture.width, settings.picture.height);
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
    if (global_header)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    // Every value comes decided from video_settings_for.
    const std::string crf = std::to_string(settings.crf);
    AVDictionary* options = nullptr;
    if (settings.encoder == "libx264") {
        av_dict_set(&options, "preset", settings.preset.c_str(), 0);
        av_dict_set(&options, "crf", crf.c_str(), 0);
        c->thread_count = settings.threads;
        // 10 frames of look-ahead instead of 40 keep the memory down.
        av_dict_set(&options, "x264-params", "rc-lookahead=10", 0);
    } else if (settings.encoder == "libvpx-vp9") {
        c->bit_rate = 0;  // constant quality
        c->thread_count = threads > 0 ? threads : settings.processors;
        av_dict_set(&options, "crf", crf.c_str(), 0);
        av_dict_set(&options, "deadline", settings.vp9_deadline.c_str(), 0);
        av_dict_set(&options, "cpu-used", std::to_string(settings.vp9_cpu_used).c_str(), 0);
        // Rows of each tile encoded in parallel, and as many tile columns
        // (each at least 256 pixels wide) as there are threads to use.
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", threads == 1 ? "0" : threads == 2 ? "1" : "6", 0);
        // The real-time speeds make no alternate reference frames, so a
        // look-ahead buys nothing; without it each encoder holds a few
        // frames instead of 25 (about 100 MB at 1600x1200).
        if (settings.vp9_deadline == "realtime")
            av_dict_set(&options, "lag-in-frames", "0", 0);
    } else if (settings.encoder == "ffv1") {
        c->gop_size = 1;  // every frame stands alone
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "coder", "range_tab", 0);  // about 16% smaller than Golomb-Rice here
        av_dict_set(&options, "slicecrc", "1", 0);
    } else if (settings.encoder == "zmbv") {
        // Measured on 500 frames of the lens scene: zlib level 9 and the
        // full motion search (±16) take 8.9 s for 5.17 MB; level 6 and ±4
        // 2.0 s for 5.23 MB.
        c->compression_level = 6;
        c->me_range = 4;
    } else if (settings.encoder == "apng") {
        // Measured on the lens scene: no row filter and zlib level 3 give
        // 28 kB a frame at 160 frames a second; the per-row best filter
        // ("mixed") 41 kB at 62, level 6 25 kB at 81.
        av_dict_set(&options, "pred", "none", 0);
        c->compression_level = 3;
    }
    const int ret = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    if (ret < 0) {
        error = "the " + settings.encoder + " encoder refused " + std::to_string(settings.width) +
                "x" + std::to_string(settings.height) + ": " + av_error_text(ret);
        if (const std::string logged = take_log_error(); !logged.empty())
            error += " (" + logged + ")";
        avcodec_free_context(&c);
    }
    return c;
}

// VP9 runs: a key frame every 2 s or so costs about 2 % in size.
constexpr int VP9_RUN_FRAMES = 150;

}  // namespace

struct VideoEncoder::State {
    std::string path;
    VideoSettings settings;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;        // the encoder, unless the runs have their own
    AVRational codec_time_base{1, 1};
    AVStream* stream = nullptr;
    std::unique_ptr<FramePainter> painter;  // with `codec`
    std::unique_ptr<ChunkEncoder> chunks;   // else
    std::unique_ptr<GifWriter> gif;         // a GIF: giflib with `painter`, no codec nor muxer
    AVIOContext* gif_io = nullptr;
    AVPacket* packet = nullptr;
    uint64_t frames = 0;
    uint64_t bytes = 0;
    std::optional<RecordingFile> file;  // from the header on
    bool failed = false;
    bool finished = false;
    std::string error;

    ~State() { release(); }

    void release()
    {
        chunks.reset();
        gif.reset();
        avio_closep(&gif_io);
        painter.reset();
        av_packet_free(&packet);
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

    // Writes one packet of the codec's time base into the file.
    bool write(AVPacket* p)
    {
        if (p->duration == 0)
            p->duration = 1;  // one frame in the codec's time base
        av_packet_rescale_ts(p, codec_time_base, stream->time_base);
        p->stream_index = stream->index;
        const int written = av_interleaved_write_frame(format, p);
        if (written < 0)
            return fail("writing failed", written);
        return true;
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
            if (!write(packet))
                return false;
        }
    }

    ChunkEncoder::PacketSink sink()
    {
        return [this](AVPacket* p) { return write(p); };
    }

    bool chunks_failed()
    {
        return fail(chunks->error());
    }

    // The GIF's next picture, shown for the hundredths between its time and
    // the next picture's, each rounded to the nearest hundredth (2 at 50 fps).
    bool send_gif()
    {
        const auto hundredths = [&](uint64_t k) {
            const uint64_t num = 100 * k * static_cast<uint64_t>(settings.rate_den);
            const auto rate = static_cast<uint64_t>(settings.rate_num);
            return static_cast<int>((2 * num + rate) / (2 * rate));
        };
        const AVFrame* frame = painter->frame();
        const std::span<const uint32_t, 256> palette(reinterpret_cast<const uint32_t*>(frame->data[1]), 256);
        if (!gif->add(frame->data[0], frame->linesize[0], palette,
                      hundredths(frames + 1) - hundredths(frames)))
            return gif_io->error < 0 ? fail("writing failed", gif_io->error) : fail(gif->error());
        ++frames;
        return true;
    }

    bool send()
    {
        painter->frame()->pts = static_cast<int64_t>(frames);
        const int ret = avcodec_send_frame(codec, painter->frame());
        if (ret < 0)
            return fail("encoding failed", ret);
        ++frames;
        return drain();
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
        s->file.reset();
        return nullptr;
    };

    if (settings.encoder == "gif") {
        // giflib writes the file; FFmpeg opens it (UTF-8 names on every
        // system) and paints the palette pictures.
        s->file = RecordingFile::create(path, error);
        if (!s->file)
            return nullptr;
        s->painter = std::make_unique<FramePainter>();
        if (!s->painter->open(settings, std::min(settings.processors, 8)))
            return failed(s->painter->error());
        const int opened = avio_open(&s->gif_io, s->file->write_path().c_str(), AVIO_FLAG_WRITE);
        if (opened < 0)
            return failed("cannot create the file", opened);
        AVIOContext* io = s->gif_io;
        const VideoRatio sar = video_sample_aspect(settings.picture.width, settings.picture.height);
        s->gif = std::make_unique<GifWriter>(settings.width, settings.height, sar.num, sar.den,
                                             [io](std::span<const uint8_t> bytes) {
                                                 avio_write(io, bytes.data(), static_cast<int>(bytes.size()));
                                                 return io->error == 0;
                                             });
        return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(s)));
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.encoder.c_str());
    if (codec == nullptr)
        return failed("this FFmpeg has no '" + settings.encoder + "' encoder");
    // The muxer knows only the temporary name (an MP4 reopens it to move
    // its index to the front).
    s->file = RecordingFile::create(path, error);
    if (!s->file)
        return nullptr;
    int ret = avformat_alloc_output_context2(&s->format, nullptr, settings.muxer.c_str(),
                                             s->file->write_path().c_str());
    if (ret < 0 || s->format == nullptr)
        return failed("this FFmpeg has no '" + settings.muxer + "' muxer", ret);
    s->stream = avformat_new_stream(s->format, nullptr);
    s->packet = av_packet_alloc();
    if (s->stream == nullptr || s->packet == nullptr)
        return failed("out of memory");

    // VP9 keeps only about four cores busy at these sizes, so its frames
    // are encoded in runs on every core (see chunk_encoder.h); the encoder
    // opened here checks the settings and describes the stream.
    const bool global_header = (s->format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    const bool in_runs = settings.encoder == "libvpx-vp9";
    std::string codec_error;
    s->codec = open_codec(codec, settings, global_header, 0, codec_error);
    if (s->codec == nullptr)
        return failed(codec_error);
    s->codec_time_base = s->codec->time_base;

    ret = avcodec_parameters_from_context(s->stream->codecpar, s->codec);
    if (ret < 0)
        return failed("cannot set up the stream", ret);
    if (settings.muxer == "apng" || settings.muxer == "avi")
        s->stream->time_base = s->codec->time_base;  // one tick a frame: APNG's delay, AVI's rate
    else if (settings.muxer == "gif")
        s->stream->time_base = AVRational{1, 100};  // GIF delays are hundredths
    else
        s->stream->time_base = AVRational{1, settings.rate_num};  // rate_den ticks per frame
    s->stream->avg_frame_rate = s->codec->framerate;
    s->stream->r_frame_rate = s->codec->framerate;
    s->stream->sample_aspect_ratio = s->codec->sample_aspect_ratio;
    if (settings.muxer == "mp4" || settings.muxer == "webm" || settings.muxer == "matroska")
        if (!add_metadata(s->format, settings))
            return failed("out of memory");

    if (in_runs) {
        avcodec_free_context(&s->codec);
        const int cores = settings.processors;
        const int workers = std::clamp(cores / 2, 1, 8);
        s->chunks = std::make_unique<ChunkEncoder>(
            settings,
            [codec, settings, global_header](std::string& e) {
                return open_codec(codec, settings, global_header, 2, e);
            },
            workers, VP9_RUN_FRAMES, 1);
    } else {
        s->painter = std::make_unique<FramePainter>();
        if (!s->painter->open(settings, std::min(settings.processors, 8)))
            return failed(s->painter->error());
    }

    ret = avio_open(&s->format->pb, s->file->write_path().c_str(), AVIO_FLAG_WRITE);
    if (ret < 0)
        return failed("cannot create the file", ret);
    AVDictionary* muxer_options = nullptr;
    if (settings.muxer == "mp4")  // index first, for streaming; a pipe gets fragments
        av_dict_set(&muxer_options, "movflags",
                    settings.pipe ? "+frag_keyframe+empty_moov+default_base_moof" : "+faststart", 0);
    if (settings.muxer == "apng")
        av_dict_set(&muxer_options, "plays", "0", 0);  // loop, as a GIF does
    // The muxer settles the stream's time base first; the chapters follow it.
    ret = avformat_init_output(s->format, &muxer_options);
    av_dict_free(&muxer_options);
    if (ret < 0)
        return failed("cannot write the header", ret);
    place_chapters(s->format, s->codec_time_base, s->stream->time_base, settings);
    ret = avformat_write_header(s->format, nullptr);
    if (ret < 0)
        return failed("cannot write the header", ret);
    return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(s)));
}

bool VideoEncoder::add_frame(const VgaFrame& vga)
{
    State& s = *state_;
    if (s.failed || s.finished)
        return false;
    if (s.chunks) {
        if (!s.chunks->add(vga, s.sink()))
            return s.chunks_failed();
        ++s.frames;
        return true;
    }
    if (!s.painter->paint(vga))
        return s.fail(s.painter->error());
    return s.gif ? s.send_gif() : s.send();
}

bool VideoEncoder::finish()
{
    State& s = *state_;
    if (s.finished)
        return !s.failed;
    if (!s.failed) {
        bool drained = false;
        if (s.gif) {
            if (!s.gif->finish())
                s.gif_io->error < 0 ? s.fail("writing failed", s.gif_io->error) : s.fail(s.gif->error());
        } else if (s.chunks) {
            drained = s.chunks->finish(s.sink()) || s.chunks_failed();
        } else {
            const int sent = avcodec_send_frame(s.codec, nullptr);
            drained = sent >= 0 ? s.drain() : s.fail("encoding failed", sent);
        }
        if (drained) {
            const int ret = av_write_trailer(s.format);
            if (ret < 0)
                s.fail("cannot finish the file", ret);
        }
    }
    if (s.format != nullptr && s.format->pb != nullptr) {
        const int64_t end = avio_tell(s.format->pb);
        s.bytes = end > 0 ? static_cast<uint64_t>(end) : 0;
        const int ret = avio_closep(&s.format->pb);
        if (ret < 0)
            s.fail("cannot close the file", ret);
    }
    if (s.gif_io != nullptr) {
        avio_flush(s.gif_io);
        const int64_t end = avio_tell(s.gif_io);
        s.bytes = end > 0 ? static_cast<uint64_t>(end) : 0;
        if (s.gif_io->error < 0)
            s.fail("writing failed", s.gif_io->error);
        const int ret = avio_closep(&s.gif_io);
        if (ret < 0)
            s.fail("cannot close the file", ret);
    }
    s.release();
    s.finished = true;
    if (s.file) {
        std::string error;
        if (const unsigned long long on_disk = s.file->bytes(); on_disk > 0)
            s.bytes = on_disk;  // an MP4's index moved to the front is not in avio_tell
        if (!s.failed && !s.file->commit(error)) {
            s.failed = true;
            s.error = error;
        }
        s.file.reset();  // removes the temporary file unless it was renamed
    }
    return !s.failed;
}

void VideoEncoder::discard()
{
    State& s = *state_;
    if (s.finished && !s.failed)
        return;  // a complete recording stays
    s.release();
    s.file.reset();  // the target keeps what it had
    s.finished = true;
    if (!s.failed) {
        s.failed = true;
        s.error = "recording to '" + s.path + "' was stopped";
    }
}

void VideoEncoder::set_stop_check(std::function<bool()> check)
{
    if (state_->chunks)
        state_->chunks->set_stop_check(std::move(check));
}

uint64_t VideoEncoder::frames() const { return state_->frames; }
uint64_t VideoEncoder::bytes() const { return state_->bytes; }
bool VideoEncoder::finished() const { return state_->finished; }
const std::string& VideoEncoder::error() const { return state_->error; }
const std::string& VideoEncoder::path() const { return state_->path; }
