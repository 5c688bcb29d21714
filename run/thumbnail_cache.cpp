/*
 * Shrinks frames to small pictures and keeps the ones a worker sends back. make() drops the run
 * before it, empties the map, starts an UnseenRun and leaves its output to receive() on reader_,
 * which files each picture under its frame number until the wanted count is reached or the pipe
 * ends. find() and take_error() may be called meanwhile, since mutex_ guards the map and the
 * error.
 */
#include "run/thumbnail_cache.h"

#include <algorithm>
#include <chrono>

#include "run/unseen_run.h"
#include "run/unseen_work.h"

namespace {

constexpr int UNSEEN_END_MS = 1000;  // a worker's time to end once its output has ended

int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Width and height must be above 0, since thumbnail_source() divides by them. At 80 x 60, column 0
// takes frame column 1 * 320 / 160 = 2 and column 79 takes 159 * 320 / 160 = 318.
void thumbnail_make(const VgaFrame& frame, int width, int height, Thumbnail& out)
{
    out.frame = frame.number;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const int sy = thumbnail_source(y, height, THUMBNAIL_FRAME_HEIGHT);
        for (int x = 0; x < width; ++x)
            out.pixels[static_cast<size_t>(y) * width + x] =
                frame.vram[static_cast<size_t>(sy) * THUMBNAIL_FRAME_WIDTH + thumbnail_source(x, width, THUMBNAIL_FRAME_WIDTH)];
    }
    std::copy(frame.dac.begin(), frame.dac.end(), out.dac.begin());
}

ThumbnailCache::~ThumbnailCache()
{
    stop();
}

// Not to be called from on_made: that runs on reader_, and a thread cannot join itself.
void ThumbnailCache::stop()
{
    // Set before the cancel, so that receive() takes its failed read for a stop and reports no
    // error.
    stopping_ = true;
    if (run_)
        run_->cancel();
    if (reader_.joinable())
        reader_.join();
    // Only after the join, as receive() uses run_ to its last line.
    run_.reset();
    stopping_ = false;
}

bool ThumbnailCache::make(std::vector<uint64_t> frames, int width, int height, const std::string& data_dir,
                          DataFileSource* data, std::function<void()> on_made, std::string& error)
{
    stop();
    // Each frame once, because receive() compares the map's size with wanted_: {5, 2, 5} becomes
    // {2, 5} and is complete at two pictures.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    {
        std::lock_guard lock(mutex_);
        made_.clear();
        wanted_ = frames.size();
        error_.reset();
    }
    first_ns_ = 0;
    all_ns_ = 0;
    // Nothing to make counts as success: no worker is started and find() gives null.
    if (frames.empty() || width <= 0 || height <= 0)
        return true;
    started_ns_ = steady_ns();
    UnseenRequest request;
    request.make = UnseenRequest::Make::thumbnails;
    request.frames = std::move(frames);
    request.width = width;
    request.height = height;
    request.data_dir = data_dir;
    request.data_fingerprint = unseen_data_fingerprint(data);
    run_ = UnseenRun::start(request, error);
    if (!run_)
        return false;
    reader_ = std::thread([this, width, height, on_made = std::move(on_made)] {
        receive(width, height, on_made);
    });
    return true;
}

void ThumbnailCache::receive(int width, int height, std::function<void()> on_made)
{
    bool complete = false, told = false;
    for (;;) {
        auto thumbnail = std::make_shared<Thumbnail>();
        thumbnail->width = width;
        thumbnail->height = height;
        thumbnail->pixels.resize(static_cast<size_t>(width) * height);
        if (!run_->read(&thumbnail->frame, sizeof thumbnail->frame))
            break;
        // The mark stands where a frame number would, so it has to be checked before any pixels
        // are read.
        if (thumbnail->frame == THUMBNAIL_ERROR) {
            std::string line;
            for (char c; line.size() < 4096 && run_->read(&c, 1) && c != '\n';)
                line += c;
            std::lock_guard lock(mutex_);
            error_ = line.empty() ? "the unseen run failed" : line;
            // Keeps the worker's own words from being replaced below by the exit status.
            told = true;
            break;
        }
        if (!run_->read(thumbnail->pixels.data(), thumbnail->pixels.size()) ||
            !run_->read(thumbnail->dac.data(), thumbnail->dac.size()))
            break;
        bool all = false;
        {
            std::lock_guard lock(mutex_);
            // std::move is only a cast here: the key is read before the assignment takes the
            // pointer.
            made_[thumbnail->frame] = std::move(thumbnail);
            all = made_.size() == wanted_;
        }
        const int64_t took = steady_ns() - started_ns_;
        if (first_ns_.load() == 0)
            first_ns_ = took;
        if (all)
            all_ns_ = took;
        // Called with mutex_ released, so that it may call find() or made().
        if (on_made)
            on_made();
        if ((complete = all))
            break;  // (its run's own ending is not waited for)
    }
    if (!complete && !stopping_) {
        // Ended before all came, by no stop() of ours: said once.
        const int status = run_->wait_or_end(UNSEEN_END_MS);
        {
            std::lock_guard lock(mutex_);
            if (!told)
                error_ = "the unseen run ended early (exit status " + std::to_string(status) + ")";
        }
        if (on_made)
            on_made();
    }
    // Also after a complete set, when the worker may still be running.
    run_->cancel();
    run_->wait();
}

std::shared_ptr<const Thumbnail> ThumbnailCache::find(uint64_t frame) const
{
    std::lock_guard lock(mutex_);
    if (made_.empty())
        return nullptr;
    // With 10 and 20 made, 14 gives 10 (4 away against 6), 15 gives 10 as ties go to the earlier,
    // 5 gives 10 and 25 gives 20.
    auto after = made_.lower_bound(frame);
    if (after == made_.end())
        return std::prev(after)->second;
    if (after->first == frame || after == made_.begin())
        return after->second;
    const auto before = std::prev(after);
    return frame - before->first <= after->first - frame ? before->second : after->second;
}

std::optional<std::string> ThumbnailCache::take_error()
{
    std::lock_guard lock(mutex_);
    std::optional<std::string> error;
    // The swap leaves error_ empty, so a second call gives nothing.
    error.swap(error_);
    return error;
}

size_t ThumbnailCache::made() const
{
    std::lock_guard lock(mutex_);
    return made_.size();
}
