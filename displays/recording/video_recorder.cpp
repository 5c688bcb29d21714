/*
 * Turns a stream of numbered VGA frames into one video file, and words the messages about it.
 * Opening checks the range and settings, then creates the encoder, which holds the count of frames
 * written, the finished state and the first error. Each incoming frame is compared with that count
 * to decide how many video frames it supplies. The file is completed at the range's last frame, on
 * mode 03h or in the closing call, so the steps that end a recording must tolerate one already
 * ended.
 */
#include "displays/recording/video_recorder.h"

#include <cstdio>

#include "displays/recording/video_timing.h"

uint64_t video_clip_bytes_estimate(const VideoSettings& settings, uint64_t frames)
{
    // Measured over the whole demo at 320x200 (see docs/RECORDING.md): APNG about
    // 19 kB a frame, GIF (each picture its changed rectangle) about 14 kB.
    // Larger pictures of whole blocks compress to roughly their area.
    const uint64_t native = settings.encoder == "gif" ? 14000 : 19000;
    // Whole multiples of the 64000-pixel native picture: 640x400 gives 4, and 1280x720 gives 14
    // after the division drops the fraction.
    const uint64_t area = static_cast<uint64_t>(settings.width) * settings.height / 64000;
    return frames * native * area;
}

// 7106 frames at 125875/1796 come to 101389 ms, printed as 1:41.389. Minutes are not folded into
// hours.
std::string video_summary_line(const std::string& name, uint64_t frames, int rate_num, int rate_den,
                               uint64_t bytes, double seconds)
{
    // The file's length to the millisecond, rounded down: frames * den / num s.
    const auto ms = static_cast<uint64_t>(static_cast<unsigned __int128>(frames) *
                                          static_cast<unsigned>(rate_den) * 1000 /
                                          static_cast<unsigned>(rate_num));
    char text[160];
    std::snprintf(text, sizeof text, ": %llu frames, %llu:%02llu.%03llu, %.1f MB in %.1f s",
                  static_cast<unsigned long long>(frames),
                  static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000), static_cast<double>(bytes) / 1e6,
                  seconds);
    // The name stays out of the fixed buffer, so a long path is not cut short.
    return "wrote " + name + text;
}

namespace {

std::string megabytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

std::string video_frames_error(const VideoRecording& recording)
{
    // Also keeps the subtraction below from wrapping, since first_frame cannot exceed last_frame
    // past this point.
    if (recording.first_frame > recording.last_frame || recording.last_frame >= VIDEO_DEMO_FRAMES)
        return "cannot record frames " + std::to_string(recording.first_frame) + ".." +
               std::to_string(recording.last_frame) + ": the demo has frames 0.." +
               std::to_string(VIDEO_DEMO_FRAMES - 1);
    std::string error;
    const auto settings = video_settings_for(recording.request, error);
    if (!settings)
        return error;
    // Both ends are included, hence the + 1. The clip limit counts output pictures, not demo
    // frames, so a lower output rate allows a longer range.
    const uint64_t planned = video_output_frames(recording.last_frame - recording.first_frame + 1,
                                                 settings->rate_num, settings->rate_den);
    if (settings->clip && planned > VIDEO_CLIP_FRAME_LIMIT && !recording.end_given)
        return "cannot record to '" + recording.request.path + "': a clip of frames " +
               std::to_string(recording.first_frame) + ".." + std::to_string(recording.last_frame) +
               " has " + std::to_string(planned) + " pictures, about " +
               megabytes(video_clip_bytes_estimate(*settings, planned)) + "; give --end-at to " +
               "record more than " + std::to_string(VIDEO_CLIP_FRAME_LIMIT);
    return "";
}

std::unique_ptr<VideoRecorder> VideoRecorder::open(const VideoRecording& recording,
                                                   std::string& error, bool progress)
{
    const std::string& path = recording.request.path;
    if (error = video_frames_error(recording); !error.empty())
        return nullptr;
    // The check above returns only text, so the settings are worked out again here.
    auto settings = video_settings_for(recording.request, error);
    if (!settings)
        return nullptr;
    // The range must be in the settings before the encoder opens, because the encoder receives
    // them there for the chapters.
    settings->first_frame = recording.first_frame;
    settings->last_frame = recording.last_frame;
    const uint64_t planned = video_output_frames(recording.last_frame - recording.first_frame + 1,
                                                 settings->rate_num, settings->rate_den);
    auto encoder = VideoEncoder::open(path, *settings, error);
    if (!encoder)
        return nullptr;
    // An empty std::function would throw when called, so it is not passed on.
    if (recording.stop_requested)
        encoder->set_stop_check(recording.stop_requested);
    return std::unique_ptr<VideoRecorder>(
        new VideoRecorder(std::move(encoder), *settings, planned, progress));
}

// Progress goes to standard error because standard output may be carrying the video itself.
VideoRecorder::VideoRecorder(std::unique_ptr<VideoEncoder> encoder, const VideoSettings& settings,
                             uint64_t planned_frames, bool progress)
    : encoder_(std::move(encoder)),
      settings_(settings),
      planned_frames_(planned_frames),
      progress_(stderr, progress, planned_frames)
{
}

void VideoRecorder::vga_mode_set(uint8_t mode)
{
    if (mode == 0x03 && !encoder_->finished())
        finish();
}

void VideoRecorder::vga_frame(const VgaFrame& frame)
{
    if (encoder_->finished() || !encoder_->error().empty())
        return;
    if (frame.number < settings_.first_frame)
        return;
    // Every video frame due by this VGA frame's start shows it: at the
    // native rate exactly one, at 60 Hz none for about one frame in seven.
    const uint64_t relative = frame.number - settings_.first_frame;
    // The encoder's count is the index of the next video frame. At 60 Hz, video frame 6 falls at
    // 0.1 s, when VGA frame 7 is the newest, so VGA frame 6 adds nothing. A gap in the incoming
    // numbers makes the loop repeat the current frame until the count catches up.
    while (encoder_->frames() < planned_frames_ &&
           video_shown_frame(encoder_->frames(), settings_.rate_num, settings_.rate_den) <= relative) {
        if (!encoder_->add_frame(frame))
            return;  // vga_ok() now says so, and the run stops
        progress_.frame_done();
    }
    // At or past the end, so the range still closes if its last number never arrives.
    if (frame.number >= settings_.last_frame)
        finish();  // a failure shows in vga_ok() and vga_finish()
}

bool VideoRecorder::finish()
{
    // Read before finishing changes it, so that the progress bar is ended only once.
    const bool was_finished = encoder_->finished();
    const bool ok = encoder_->finish();
    if (!was_finished)
        progress_.end();
    return ok;
}

void VideoRecorder::discard()
{
    if (!encoder_->finished())
        progress_.end();
    encoder_->discard();
}

std::string VideoRecorder::vga_finish(bool complete)
{
    if (!encoder_->error().empty()) {
        discard();
        return encoder_->error();
    }
    // A file already completed is kept even if the run is interrupted afterwards.
    if (!complete && !encoder_->finished()) {
        discard();
        return "interrupted; nothing was written to '" + encoder_->path() + "'";
    }
    if (!finish())
        return encoder_->error();
    // A repeated call succeeds again without printing a second summary.
    if (!summarised_) {
        summarised_ = true;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const std::string name = settings_.pipe ? "standard output" : encoder_->path();
        std::fprintf(stderr, "%s\n",
                     video_summary_line(name, encoder_->frames(), settings_.rate_num,
                                        settings_.rate_den, encoder_->bytes(), seconds).c_str());
    }
    return {};
}
