// Encodes a video as consecutive runs of frames on several threads at once,
// each run by an encoder of its own that starts with a key frame, and hands
// the packets on in order. For encoders whose own threads leave most cores
// idle (VP9 at 1600x1200 keeps about four busy): the runs scale with the
// cores, and the stream is the runs' streams one after the other.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "displays/recording/video_format.h"
#include "platform/vga_device.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

class ChunkEncoder {
public:
    // Opens a fresh encoder with the stream's settings; nullptr and error
    // when it cannot.
    using CodecFactory = std::function<AVCodecContext*(std::string& error)>;
    // Takes one packet in the codec's time base; false stops the encoding.
    using PacketSink = std::function<bool(AVPacket* packet)>;

    // `workers` runs of `run_frames` frames are encoded at once, each
    // painted with `painter_threads` threads; at most workers + 1 runs are
    // held in memory (about 65 kB a captured frame).
    ChunkEncoder(const VideoSettings& settings, CodecFactory open_codec, int workers,
                 int run_frames, int painter_threads);
    ~ChunkEncoder();  // stops the workers at their next frame; unwritten packets are dropped
    ChunkEncoder(const ChunkEncoder&) = delete;
    ChunkEncoder& operator=(const ChunkEncoder&) = delete;

    // Queues a copy of one frame, numbered from 0 in order; may wait for a
    // worker, and passes every packet ready by then to `sink`. false with
    // error() once anything failed.
    bool add(const VgaFrame& frame, const PacketSink& sink);
    // Encodes what is left and passes every remaining packet to `sink`.
    bool finish(const PacketSink& sink);
    // Asked while add() waits for a worker: once it says true, the runs in
    // flight are abandoned, add() returns at once and drops every further
    // frame, and finish() fails. So a stop request is seen within a frame
    // instead of after a whole run.
    void set_stop_check(std::function<bool()> check) { stop_check_ = std::move(check); }
    bool abandoned() const { return abandoned_; }

    const std::string& error() const { return error_; }

private:
    struct Frame {
        std::array<uint8_t, VGA_VRAM_BYTES> vram;
        std::array<uint8_t, VGA_DAC_BYTES> dac;
    };
    struct Run {
        int64_t first_pts = 0;
        std::vector<Frame> frames;
        std::vector<AVPacket*> packets;
        enum class State { queued, encoding, done } state = State::queued;
        std::string error;
        ~Run();
    };

    Frame& next_frame();
    bool submit(const PacketSink& sink);
    bool write_done(const PacketSink& sink, std::unique_lock<std::mutex>& lock);
    void abandon(std::unique_lock<std::mutex>& lock);
    void work();
    void encode(Run& run, class FramePainter& painter);

    VideoSettings settings_;
    CodecFactory open_codec_;
    size_t workers_;
    size_t run_frames_;
    int painter_threads_;
    int64_t frames_ = 0;
    std::unique_ptr<Run> filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Run>> runs_;  // submitted, in order, until written
    std::atomic<bool> stopping_ = false;  // set under mutex_; runs being encoded stop early
    std::vector<std::thread> threads_;
    std::string error_;
    std::function<bool()> stop_check_;
    bool abandoned_ = false;
};
