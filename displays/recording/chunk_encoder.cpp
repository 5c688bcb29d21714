/*
 * Lets the calling thread fill runs of frames while worker threads encode them, each run with its
 * own codec, into packets kept in the run. The mutex_ guards runs_ and each run's state; a run's
 * contents belong to its worker while encoding and to the caller once done. Only the front run is
 * ever written, so packets leave in frame order whichever worker finishes first. The last, partly
 * filled run is queued only by finish().
 */
#include "displays/recording/chunk_encoder.h"

#include <algorithm>
#include <chrono>

#include "displays/recording/frame_painter.h"

// The sink only borrows the packets: they are freed here, written or not, when the run goes.
ChunkEncoder::Run::~Run()
{
    for (AVPacket*& packet : packets)
        av_packet_free(&packet);
}

ChunkEncoder::ChunkEncoder(const VideoSettings& settings, CodecFactory open_codec, int workers,
                           int run_frames, int painter_threads)
    : settings_(settings),
      open_codec_(std::move(open_codec)),
      workers_(static_cast<size_t>(std::max(1, workers))),
      run_frames_(static_cast<size_t>(std::max(1, run_frames))),
      painter_threads_(painter_threads)
{
    for (size_t i = 0; i < workers_; ++i)
        threads_.emplace_back([this] { work(); });
}

ChunkEncoder::~ChunkEncoder()
{
    {
        // Without the lock, a worker between its check and its wait could miss the change and
        // sleep on, blocking join().
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Runs not started yet are dropped.
        std::erase_if(runs_, [](const std::unique_ptr<Run>& run) { return run->state == Run::State::queued; });
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

ChunkEncoder::Frame& ChunkEncoder::next_frame()
{
    if (!filling_) {
        filling_ = std::make_unique<Run>();
        // With runs of 100 frames the third starts at 200, so its frame 5 gets pts 205 in
        // encode().
        filling_->first_pts = frames_;
        filling_->frames.reserve(run_frames_);
    }
    ++frames_;
    return filling_->frames.emplace_back();
}

bool ChunkEncoder::add(const VgaFrame& frame, const PacketSink& sink)
{
    if (!error_.empty())
        return false;
    if (abandoned_)
        return true;
    Frame& kept = next_frame();
    std::copy(frame.vram.begin(), frame.vram.end(), kept.vram.begin());
    std::copy(frame.dac.begin(), frame.dac.end(), kept.dac.begin());
    return filling_->frames.size() < run_frames_ || submit(sink);
}

// Hands the packets of the finished runs at the front to the sink, without
// holding the lock while they are written.
bool ChunkEncoder::write_done(const PacketSink& sink, std::unique_lock<std::mutex>& lock)
{
    while (!runs_.empty() && runs_.front()->state == Run::State::done) {
        // Once off the deque, the run is this thread's alone, so a slow sink does not hold up the
        // workers.
        std::unique_ptr<Run> run = std::move(runs_.front());
        runs_.pop_front();
        lock.unlock();
        changed_.notify_all();
        bool ok = run->error.empty();
        if (!ok)
            error_ = run->error;
        for (AVPacket* packet : run->packets)
            if (ok && !sink(packet)) {
                ok = false;
                error_ = "writing failed";
            }
        lock.lock();
        if (!ok)
            return false;
    }
    return true;
}

// Stops the workers at their next frame and drops every run.
void ChunkEncoder::abandon(std::unique_lock<std::mutex>& lock)
{
    // Runs being encoded stay in runs_, since their workers still point to them. The caller gets
    // the lock back released.
    abandoned_ = true;
    stopping_ = true;
    filling_.reset();
    std::erase_if(runs_, [](const std::unique_ptr<Run>& run) { return run->state == Run::State::queued; });
    lock.unlock();
    changed_.notify_all();
}

bool ChunkEncoder::submit(const PacketSink& sink)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!write_done(sink, lock))
            return false;
        // With 4 workers a fifth run may be queued, a sixth waits. Finished runs behind a slow
        // front one count too, which bounds the memory.
        if (runs_.size() <= workers_)
            break;
        // A run takes seconds: look for a stop request meanwhile.
        changed_.wait_for(lock, std::chrono::milliseconds(20));
        if (stop_check_ && stop_check_()) {
            abandon(lock);
            return true;
        }
    }
    runs_.push_back(std::move(filling_));
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool ChunkEncoder::finish(const PacketSink& sink)
{
    if (abandoned_ && error_.empty())
        error_ = "stopped";
    if (!error_.empty())
        return false;
    if (filling_ && !submit(sink))
        return false;
    std::unique_lock lock(mutex_);
    while (!runs_.empty()) {
        if (!write_done(sink, lock))
            return false;
        // Workers set done under mutex_, so no notification can fall between write_done()'s last
        // look and this wait.
        if (!runs_.empty())
            changed_.wait(lock);
    }
    return true;
}

void ChunkEncoder::work()
{
    FramePainter painter;
    bool painter_open = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        Run* run = nullptr;
        // Queued runs go before stopping_, so run stays null only when the thread should end.
        changed_.wait(lock, [&] {
            for (const auto& r : runs_)
                if (r->state == Run::State::queued) {
                    run = r.get();
                    return true;
                }
            return stopping_.load();
        });
        if (run == nullptr)
            return;
        // Claimed under the lock, so no other worker takes it; the pointer stays valid because
        // only queued or done runs are removed.
        run->state = Run::State::encoding;
        lock.unlock();
        if (!painter_open) {
            painter_open = painter.open(settings_, painter_threads_);
            if (!painter_open)
                run->error = painter.error();
        }
        if (painter_open)
            encode(*run, painter);
        lock.lock();
        run->state = Run::State::done;
        changed_.notify_all();
    }
}

void ChunkEncoder::encode(Run& run, FramePainter& painter)
{
    std::string error;
    AVCodecContext* codec = open_codec_(error);
    if (codec == nullptr) {
        run.error = error;
        return;
    }
    auto take_packets = [&]() {
        for (;;) {
            AVPacket* packet = av_packet_alloc();
            if (packet == nullptr)
                return AVERROR(ENOMEM);
            const int got = avcodec_receive_packet(codec, packet);
            if (got < 0) {
                av_packet_free(&packet);
                // EAGAIN means the codec wants more frames, EOF that it is drained; neither is a
                // failure.
                return got == AVERROR(EAGAIN) || got == AVERROR_EOF ? 0 : got;
            }
            run.packets.push_back(packet);
        }
    };
    int ret = 0;
    for (size_t i = 0; i < run.frames.size() && ret >= 0 && !stopping_; ++i) {
        Frame& frame = run.frames[i];
        if (!painter.paint(VgaFrame{0, frame.vram, frame.dac})) {
            run.error = painter.error();
            break;
        }
        painter.frame()->pts = run.first_pts + static_cast<int64_t>(i);
        ret = avcodec_send_frame(codec, painter.frame());
        if (ret >= 0)
            ret = take_packets();
    }
    if (run.error.empty() && ret >= 0 && !stopping_) {
        // The null frame makes the codec release the packets it still holds back; without it the
        // run's end could be missing.
        ret = avcodec_send_frame(codec, nullptr);
        if (ret >= 0)
            ret = take_packets();
    }
    if (run.error.empty() && ret < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(ret, text, sizeof text);
        run.error = std::string("encoding failed: ") + text;
    }
    // A finished run may wait behind a slower one, so its raw frames are freed now, not when it is
    // written.
    run.frames.clear();
    run.frames.shrink_to_fit();
    avcodec_free_context(&codec);
}
