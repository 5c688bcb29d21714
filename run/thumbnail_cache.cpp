#include "run/thumbnail_cache.h"

#include <algorithm>
#include <chrono>

#include "run/session.h"
#include "run/unseen_run.h"

namespace {

int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// In the unseen run: makes the wanted frames' thumbnails as they pass and
// sends each one (its frame number, its pixels, its DAC) down the pipe.
class ThumbnailSender final : public VgaDisplay {
public:
    ThumbnailSender(const std::vector<uint64_t>& frames, int width, int height, UnseenPipe& pipe)
        : frames_(frames), width_(width), height_(height), pipe_(pipe)
    {
    }
    void vga_frame(const VgaFrame& frame) override
    {
        if (!ok_ || !std::binary_search(frames_.begin(), frames_.end(), frame.number))
            return;
        thumbnail_make(frame, width_, height_, thumbnail_);
        const uint64_t number = frame.number;
        ok_ = pipe_.write(&number, sizeof number) &&
              pipe_.write(thumbnail_.pixels.data(), thumbnail_.pixels.size()) &&
              pipe_.write(thumbnail_.dac.data(), thumbnail_.dac.size());
    }
    bool vga_ok() const override { return ok_; }

private:
    const std::vector<uint64_t>& frames_;
    int width_, height_;
    UnseenPipe& pipe_;
    Thumbnail thumbnail_;
    bool ok_ = true;
};

}  // namespace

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

void ThumbnailCache::stop()
{
    if (run_)
        run_->cancel();
    if (reader_.joinable())
        reader_.join();
    run_.reset();
}

bool ThumbnailCache::make(std::vector<uint64_t> frames, int width, int height, DataFileSource* data,
                          std::function<void()> on_made, std::string& error)
{
    stop();
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    {
        std::lock_guard lock(mutex_);
        made_.clear();
        wanted_ = frames.size();
    }
    first_ns_ = 0;
    all_ns_ = 0;
    if (frames.empty() || width <= 0 || height <= 0)
        return true;
    started_ns_ = steady_ns();
    run_ = UnseenRun::start(
        [&](UnseenPipe& pipe) {
            // From the first wanted frame on: the frames before are played
            // unseen, as a seek plays them.
            SessionOptions options;
            options.data_files = data;
            options.start_at = frames.front();
            options.end_at = frames.back();
            Session session(options);
            ThumbnailSender sender(frames, width, height, pipe);
            session.attach(sender);
            std::string start_error;
            if (!session.start(start_error))
                return 1;
            return session.wait() == 0 ? 0 : 1;
        },
        error);
    if (!run_)
        return false;
    reader_ = std::thread([this, width, height, on_made = std::move(on_made)] {
        receive(width, height, on_made);
    });
    return true;
}

void ThumbnailCache::receive(int width, int height, std::function<void()> on_made)
{
    for (;;) {
        auto thumbnail = std::make_shared<Thumbnail>();
        thumbnail->width = width;
        thumbnail->height = height;
        thumbnail->pixels.resize(static_cast<size_t>(width) * height);
        if (!run_->read(&thumbnail->frame, sizeof thumbnail->frame) ||
            !run_->read(thumbnail->pixels.data(), thumbnail->pixels.size()) ||
            !run_->read(thumbnail->dac.data(), thumbnail->dac.size()))
            break;
        bool all = false;
        {
            std::lock_guard lock(mutex_);
            made_[thumbnail->frame] = std::move(thumbnail);
            all = made_.size() == wanted_;
        }
        const int64_t took = steady_ns() - started_ns_;
        if (first_ns_.load() == 0)
            first_ns_ = took;
        if (all)
            all_ns_ = took;
        if (on_made)
            on_made();
        if (all)
            break;  // (its run's own ending is not waited for)
    }
    run_->cancel();
    run_->wait();
}

std::shared_ptr<const Thumbnail> ThumbnailCache::find(uint64_t frame) const
{
    std::lock_guard lock(mutex_);
    if (made_.empty())
        return nullptr;
    auto after = made_.lower_bound(frame);
    if (after == made_.end())
        return std::prev(after)->second;
    if (after->first == frame || after == made_.begin())
        return after->second;
    const auto before = std::prev(after);
    return frame - before->first <= after->first - frame ? before->second : after->second;
}

size_t ThumbnailCache::made() const
{
    std::lock_guard lock(mutex_);
    return made_.size();
}
