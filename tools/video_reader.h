// Reads a video file back through libavformat/libavcodec, frame by frame
// as 8-bit RGB: for checking recordings and measuring their picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VideoChapter {
    double start = 0;  // seconds
    double end = 0;
    std::string title;
    // Exactly as stored: start_ticks * time_base_num / time_base_den s.
    int64_t start_ticks = 0;
    int time_base_num = 0;
    int time_base_den = 1;
};

struct VideoFileInfo {
    std::string codec;        // libavcodec's name, e.g. "h264"
    std::string pixel_format; // e.g. "yuv420p"
    int width = 0;
    int height = 0;
    int rate_num = 0;         // the stream's frame rate (r_frame_rate)
    int rate_den = 1;
    int time_base_num = 0;    // the stream's time base
    int time_base_den = 1;
    int64_t frame_count = 0;  // as the container declares it; 0 if it does not
    double duration = 0;      // seconds, as the container declares it
    int sar_num = 0;          // sample aspect ratio; 0:1 when unknown
    int sar_den = 1;
    bool full_range = false;
    std::string colorspace;   // e.g. "bt709", "gbr"
    std::string title;        // the file's "title" tag
    std::vector<VideoChapter> chapters;
};

class VideoReader {
public:
    // nullptr and a one-line error when the file cannot be read.
    static std::unique_ptr<VideoReader> open(const std::string& path, std::string& error);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    const VideoFileInfo& info() const;
    // The next frame as width x height x 3 bytes of RGB and its time stamp
    // in the stream's time base. false at the end of the file, or on an
    // error (error() is then set).
    bool next_frame(std::vector<uint8_t>& rgb, int64_t& pts);
    const std::string& error() const;

    struct State;

private:
    explicit VideoReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
