/*
 * Feeds VGA frames to a VideoEncoder and decides when the file is completed or removed. Frames are
 * converted to 32-bit colours in one reused buffer; a switch to mode 0x03 or the end of the run
 * closes the recording. The encoder holds the finished and error state that these methods consult.
 */
#include "displays/video/video_recorder.h"

#include <span>

#include "displays/frame_pixels.h"

std::unique_ptr<VideoRecorder> VideoRecorder::open(const std::string& path, int width, int height,
                                                   std::string& error, bool progress,
                                                   uint64_t frames)
{
    const auto settings = video_settings_for(path, width, height, error);
    if (!settings)
        return nullptr;
    auto encoder = VideoEncoder::open(path, *settings, error);
    if (!encoder)
        return nullptr;
    return std::unique_ptr<VideoRecorder>(
        new VideoRecorder(std::move(encoder), *settings, progress, frames));
}

VideoRecorder::VideoRecorder(std::unique_ptr<VideoEncoder> encoder, const VideoSettings& settings,
                             bool progress, uint64_t frames)
    : encoder_(std::move(encoder)),
      settings_(settings),
      progress_(stderr, progress, frames),
      argb_(std::make_unique<uint32_t[]>(VGA_VRAM_BYTES))
{
}

void VideoRecorder::vga_mode_set(uint8_t mode)
{
    // The result can be ignored here: the encoder keeps its error, and vga_finish() returns it.
    if (mode == 0x03 && !encoder_->finished())
        finish();
}

void VideoRecorder::vga_frame(const VgaFrame& frame)
{
    if (encoder_->finished() || !encoder_->error().empty())
        return;
    const std::span<uint32_t, VGA_VRAM_BYTES> argb(argb_.get(), VGA_VRAM_BYTES);
    frame_to_argb8888(frame, argb);
    if (!encoder_->add_frame(argb))
        return;  // vga_ok() now says so, and the run stops
    progress_.frame_done();
}

bool VideoRecorder::finish()
{
    // Read first, because the encoder's finish() sets the flag even on failure; a repeated call
    // then leaves the progress display alone.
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
    // Errors come first, so a failed write is not reported as an interruption. A recording already
    // closed by the mode switch is kept even when `complete` is false.
    if (!encoder_->error().empty()) {
        discard();
        return encoder_->error();
    }
    if (!complete && !encoder_->finished()) {
        discard();
        return "interrupted; removed the unfinished '" + encoder_->path() + "'";
    }
    if (!finish())
        return encoder_->error();
    return {};
}
