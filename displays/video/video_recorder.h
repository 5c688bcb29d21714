// The recording display: every captured frame becomes one video frame.
// Setting mode 03h (the demo's end) finishes the file.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "displays/video/progress_bar.h"
#include "displays/video/video_encoder.h"
#include "platform/vga_device.h"

// Thrown out of the running demo when the recording cannot go on: the user
// pressed Ctrl-C, or encoding or writing failed. The partial file has been
// removed by then.
class VideoRecordingStopped : public std::runtime_error {
public:
    VideoRecordingStopped(bool interrupted, const std::string& message)
        : std::runtime_error(message), interrupted_(interrupted)
    {
    }
    bool interrupted() const { return interrupted_; }

private:
    bool interrupted_;
};

// Makes the first SIGINT set the returned flag instead of ending the
// process; a second SIGINT ends it the usual way.
const volatile std::sig_atomic_t* video_interrupt_install();

class VideoRecorder final : public VgaDisplay {
public:
    // Checks everything that can be checked before the demo starts (file
    // type, size, encoder, that the file can be created) and creates the
    // file. width and height 0 take the format's default size. `stop` is
    // looked at once per frame; the progress bar is drawn on standard error
    // when `progress` is set.
    static std::unique_ptr<VideoRecorder> open(const std::string& path, int width, int height,
                                               std::string& error,
                                               const volatile std::sig_atomic_t* stop = nullptr,
                                               bool progress = false);

    void vga_mode_set(uint8_t mode) override;
    void vga_frame(const VgaFrame& frame) override;

    // Completes the file (idempotent); false with error() when that failed,
    // and the file is removed then.
    bool finish();
    // Removes the unfinished file.
    void discard();

    uint64_t frames() const { return encoder_->frames(); }
    const std::string& error() const { return encoder_->error(); }
    const VideoSettings& settings() const { return settings_; }
    const std::string& path() const { return encoder_->path(); }

private:
    VideoRecorder(std::unique_ptr<VideoEncoder> encoder, const VideoSettings& settings,
                  const volatile std::sig_atomic_t* stop, bool progress);

    std::unique_ptr<VideoEncoder> encoder_;
    VideoSettings settings_;
    const volatile std::sig_atomic_t* stop_;
    ProgressBar progress_;
    std::unique_ptr<uint32_t[]> argb_;
};
