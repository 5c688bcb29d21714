#include "displays/video/video_recorder.h"

#include <span>

#include "displays/frame_pixels.h"

namespace {

volatile std::sig_atomic_t interrupt_requested = 0;

extern "C" void on_interrupt(int)
{
    interrupt_requested = 1;
}

}  // namespace

const volatile std::sig_atomic_t* video_interrupt_install()
{
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // the second Ctrl-C is not caught
    sigaction(SIGINT, &action, nullptr);
    return &interrupt_requested;
}

std::unique_ptr<VideoRecorder> VideoRecorder::open(const std::string& path, int width, int height,
                                                   std::string& error,
                                                   const volatile std::sig_atomic_t* stop,
                                                   bool progress)
{
    const auto settings = video_settings_for(path, width, height, error);
    if (!settings)
        return nullptr;
    auto encoder = VideoEncoder::open(path, *settings, error);
    if (!encoder)
        return nullptr;
    return std::unique_ptr<VideoRecorder>(
        new VideoRecorder(std::move(encoder), *settings, stop, progress));
}

VideoRecorder::VideoRecorder(std::unique_ptr<VideoEncoder> encoder, const VideoSettings& settings,
                             const volatile std::sig_atomic_t* stop, bool progress)
    : encoder_(std::move(encoder)),
      settings_(settings),
      stop_(stop),
      progress_(stderr, progress, VIDEO_DEMO_FRAMES),
      argb_(std::make_unique<uint32_t[]>(VGA_VRAM_BYTES))
{
}

void VideoRecorder::vga_mode_set(uint8_t mode)
{
    if (mode == 0x03 && !encoder_->finished())
        finish();
}

void VideoRecorder::vga_frame(const VgaFrame& frame)
{
    if (encoder_->finished())
        return;
    if (stop_ != nullptr && *stop_ != 0) {
        discard();
        throw VideoRecordingStopped(true, "interrupted; removed the unfinished '" +
                                              encoder_->path() + "'");
    }
    const std::span<uint32_t, VGA_VRAM_BYTES> argb(argb_.get(), VGA_VRAM_BYTES);
    frame_to_argb8888(frame, argb);
    if (!encoder_->add_frame(argb)) {
        discard();
        throw VideoRecordingStopped(false, encoder_->error());
    }
    progress_.frame_done();
}

bool VideoRecorder::finish()
{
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
