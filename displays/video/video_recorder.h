// The recording display: every captured frame becomes one video frame.
// Setting mode 03h (the demo's end) finishes the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "displays/video/progress_bar.h"
#include "displays/video/video_encoder.h"
#include "platform/vga_device.h"
#include "run/display_registry.h"

class VideoRecorder final : public RunDisplay {
public:
    // Checks everything that can be checked before the demo starts (file
    // type, size, encoder, that the file can be created) and creates the
    // file. width and height 0 take the format's default size. The
    // progress bar over `frames` frames is drawn on standard error when
    // `progress` is set.
    static std::unique_ptr<VideoRecorder> open(const std::string& path, int width, int height,
                                               std::string& error, bool progress = false,
                                               uint64_t frames = VIDEO_DEMO_FRAMES);

    void vga_mode_set(uint8_t mode) override;
    void vga_frame(const VgaFrame& frame) override;
    bool vga_ok() const override { return encoder_->error().empty(); }
    // Completes the file when the run played to its end; otherwise, or when
    // completing failed, removes it and says so.
    std::string vga_finish(bool complete) override;

    uint64_t frames() const { return encoder_->frames(); }
    const std::string& error() const { return encoder_->error(); }
    const VideoSettings& settings() const { return settings_; }
    const std::string& path() const { return encoder_->path(); }

private:
    VideoRecorder(std::unique_ptr<VideoEncoder> encoder, const VideoSettings& settings,
                  bool progress, uint64_t frames);
    bool finish();
    void discard();

    std::unique_ptr<VideoEncoder> encoder_;
    VideoSettings settings_;
    ProgressBar progress_;
    std::unique_ptr<uint32_t[]> argb_;
};
