// Writes a video file through libavformat/libavcodec: one native 320 x 200
// frame in, one video frame out, each lasting exactly 1796/125875 s (or
// 1/rate s at a monitor's rate). Matroska, WebM and MP4 files carry the
// title "vgademo" and a chapter for each scene.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "displays/recording/video_format.h"
#include "platform/vga_device.h"

class VideoEncoder {
public:
    // Creates a temporary file beside `path` (see recording_file.h) and
    // writes its header. nullptr and a one-line error when the encoder is
    // missing, the file cannot be created or the encoder refuses the
    // settings; no file is left behind then.
    static std::unique_ptr<VideoEncoder> open(const std::string& path,
                                              const VideoSettings& settings, std::string& error);
    ~VideoEncoder();  // discards the file unless finish() succeeded
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Adds one captured frame. false once anything failed; error() says what.
    bool add_frame(const VgaFrame& frame);
    // Drains the encoder, writes the index, closes the file and renames it
    // over `path`. false on a failure (the temporary file is then removed
    // and `path` keeps what it had). Idempotent.
    bool finish();
    // Stops, closes and removes the temporary file.
    void discard();

    // Asked while the encoder waits on its own work (VP9's runs): true
    // abandons what is in flight, so a stop is seen promptly; finish() then
    // fails and the file is discarded.
    void set_stop_check(std::function<bool()> check);

    uint64_t frames() const;
    // The size of the finished file (what was written to a pipe).
    uint64_t bytes() const;
    bool finished() const;
    const std::string& error() const;
    const std::string& path() const;

    struct State;

private:
    explicit VideoEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
