// The recording display: the captured frames of a range become the video
// frames, the first of them at time 0; at a monitor's rate each video frame
// shows the newest VGA frame of its moment. The file is finished after the
// range's last frame, or when mode 03h is set (the demo's end).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "displays/recording/progress_bar.h"
#include "displays/recording/video_encoder.h"
#include "displays/recording/video_format.h"
#include "platform/vga_device.h"
#include "run/display_registry.h"

// The line said at the end of a finished recording:
// "wrote demo.mp4: 7106 frames, 1:41.389, 255.3 MB in 66.6 s".
std::string video_summary_line(const std::string& name, uint64_t frames, int rate_num, int rate_den,
                               uint64_t bytes, double seconds);

// About how many bytes a clip of `frames` frames of width x height takes:
// what the messages about long clips quote.
uint64_t video_clip_bytes_estimate(const VideoSettings& settings, uint64_t frames);

// What to record: the file, its picture and quality, and the frames of the
// demo it covers, first and last included.
struct VideoRecording {
    VideoRequest request;
    uint64_t first_frame = 0;
    uint64_t last_frame = VIDEO_DEMO_FRAMES - 1;
    // The last frame was asked for (--end-at): a clip may then be longer
    // than VIDEO_CLIP_FRAME_LIMIT.
    bool end_given = false;
    // True once the run is asked to stop (a signal): the encoder then
    // abandons the work in flight instead of finishing it.
    std::function<bool()> stop_requested;
};

// What the command line asks of the frames that cannot be recorded: ""
// or one line (frames outside the demo, a clip past
// VIDEO_CLIP_FRAME_LIMIT pictures without --end-at). A bad command line:
// checked before anything else is done.
std::string video_frames_error(const VideoRecording& recording);

class VideoRecorder final : public RunDisplay {
public:
    // Checks everything that can be checked before the demo starts (file
    // type, size, quality settings, range, a clip's length, encoder, that
    // the file can be created) and creates the file. The progress bar is
    // drawn on standard error when `progress` is set.
    static std::unique_ptr<VideoRecorder> open(const VideoRecording& recording, std::string& error,
                                               bool progress = false);

    void vga_mode_set(uint8_t mode) override;
    void vga_frame(const VgaFrame& frame) override;
    bool vga_ok() const override { return encoder_->error().empty(); }
    // Completes the file when the run played its range and says so in one
    // line on standard error (video_summary_line); otherwise, or when
    // completing failed, removes it and says so.
    std::string vga_finish(bool complete) override;

    // Video frames written so far, and how many the file will have.
    uint64_t frames() const { return encoder_->frames(); }
    uint64_t planned_frames() const { return planned_frames_; }
    const std::string& error() const { return encoder_->error(); }
    const VideoSettings& settings() const { return settings_; }
    const std::string& path() const { return encoder_->path(); }

private:
    VideoRecorder(std::unique_ptr<VideoEncoder> encoder, const VideoSettings& settings,
                  uint64_t planned_frames, bool progress);
    bool finish();
    void discard();

    std::unique_ptr<VideoEncoder> encoder_;
    VideoSettings settings_;
    uint64_t planned_frames_;
    ProgressBar progress_;
    bool summarised_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
