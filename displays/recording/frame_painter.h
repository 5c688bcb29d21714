// Paints the frames a video encoder gets: the 320 x 200 picture enlarged by
// whole factors (nearest neighbour), converted to the stored pixel format
// and, at the 16:9 sizes, smoothly scaled into its place between black
// bars. Each painter owns its buffers, so several can work at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "displays/recording/video_format.h"
#include "platform/vga_device.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

// libavcodec's pixel format for the settings' pixels and encoder.
AVPixelFormat video_pixel_format(const VideoSettings& settings);

class FramePainter {
public:
    FramePainter() = default;
    ~FramePainter();
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    // Allocates the frame and the conversion; `threads` slices of the
    // conversion run at once. false with error() on failure.
    bool open(const VideoSettings& settings, int threads);

    // Paints one picture of 0xFFRRGGBB pixels (not for GIF's palette
    // frames) or one captured frame into frame(); false with error().
    bool paint(std::span<const uint32_t, VGA_VRAM_BYTES> argb);
    bool paint(const VgaFrame& vga);

    AVFrame* frame() const { return frame_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what, int code = 0);
    bool aim_picture();

    VideoSettings settings_;
    AVFrame* frame_ = nullptr;     // what the encoder gets
    AVFrame* enlarged_ = nullptr;  // the whole-factor enlargement, input of libswscale
    AVFrame* picture_ = nullptr;   // the picture's rectangle of frame_, output of libswscale
    SwsContext* sws_ = nullptr;
    std::vector<uint32_t> argb_;   // a captured frame's colours
    std::string error_;
};
