#include "displays/headless/checksum_display.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {
// A worker wakes for this many frames at once (or fewer when the lines are
// needed now): waking a sleeping thread costs the demo thread a system call
// and the sleeper's processor an interrupt, several microseconds each, so
// one a frame would cost nearly what the frame's line does.
constexpr size_t BATCH = 16;
// Frames in flight (8 MB): room for every worker's batch and several more,
// so that workers the system runs late do not stop the demo (on a busy
// machine 32 made a run 1.7-2.0x a plain one, 64 1.3-1.6x, 128 mostly less:
// docs/MEASUREMENTS.md); few enough that a slow disk holds the demo back
// instead of filling the memory.
constexpr size_t MAX_IN_FLIGHT = 8 * BATCH;

std::string line_of(const VgaFrame& frame)
{
    return checksum_line(frame) + '\n';
}
}  // namespace

unsigned ChecksumDisplay::default_workers(unsigned processors)
{
    // VGADEMO_CHECKSUM_WORKERS=N sets the count (0: the lines are computed on
    // the demo thread): qemu-user (Debian 12's 7.2) hangs in a program's
    // first thread creation, so the cross check runs without workers.
    if (const char* text = std::getenv("VGADEMO_CHECKSUM_WORKERS"); text != nullptr && *text != '\0') {
        unsigned n = 0;
        const auto [end, ec] = std::from_chars(text, text + std::strlen(text), n);
        if (ec == std::errc() && *end == '\0')
            return std::min(n, 16u);
    }
    // One processor is the demo thread's.
    const unsigned cores = processors != 0 ? processors : std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(4u, cores - 1);
}

ChecksumDisplay::ChecksumDisplay(AtomicFile out, unsigned workers) : out_(std::move(out))
{
    for (unsigned i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
}

ChecksumDisplay::~ChecksumDisplay()
{
    stop_workers();  // without vga_finish the file is not committed: it goes
}

void ChecksumDisplay::stop_workers()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
}

void ChecksumDisplay::work()
{
    std::unique_lock lock(mutex_);
    std::vector<Slot*> batch;
    while (true) {
        queued_.wait(lock, [this] {
            return stopping_ || pending_.size() >= BATCH || (urgent_ && !pending_.empty());
        });
        if (pending_.empty())
            return;
        while (!pending_.empty() && batch.size() < BATCH) {
            batch.push_back(pending_.front());
            pending_.pop_front();
        }
        lock.unlock();
        for (Slot* slot : batch)
            slot->line = line_of(VgaFrame{slot->number, slot->vram, slot->dac});
        lock.lock();
        for (Slot* slot : batch)
            slot->done = true;
        batch.clear();
        computed_.notify_all();
    }
}

void ChecksumDisplay::write_ready(std::unique_lock<std::mutex>& lock, bool wait_all)
{
    while (!order_.empty()) {
        Slot* head = order_.front();
        if (!head->done) {
            if (!wait_all && order_.size() < MAX_IN_FLIGHT)
                break;
            if (!urgent_) {
                urgent_ = true;
                queued_.notify_all();
            }
            if (!pending_.empty()) {
                // The workers are behind (a busy machine runs them late):
                // rather than sleep until they come, the demo thread takes
                // the oldest waiting frame itself.
                Slot* slot = pending_.front();
                pending_.pop_front();
                lock.unlock();
                slot->line = line_of(VgaFrame{slot->number, slot->vram, slot->dac});
                lock.lock();
                slot->done = true;
                continue;
            }
            computed_.wait(lock, [head] { return head->done; });
        }
        order_.pop_front();
        out_.write(head->line);
        head->done = false;
        free_.push_back(head);
    }
    urgent_ = false;
}

void ChecksumDisplay::vga_frame(const VgaFrame& frame)
{
    if (finished_)
        return;
    if (workers_.empty()) {
        out_.write(line_of(frame));
        return;
    }
    std::unique_lock lock(mutex_);
    write_ready(lock, false);
    if (free_.empty())
        free_.push_back(slots_.emplace_back(std::make_unique<Slot>()).get());
    Slot* slot = free_.back();
    free_.pop_back();
    slot->number = frame.number;
    std::copy(frame.vram.begin(), frame.vram.end(), slot->vram.begin());
    std::copy(frame.dac.begin(), frame.dac.end(), slot->dac.begin());
    order_.push_back(slot);
    pending_.push_back(slot);
    const bool wake = pending_.size() >= BATCH;
    lock.unlock();
    if (wake)
        queued_.notify_one();
}

std::string ChecksumDisplay::vga_finish(bool /*complete*/)
{
    if (!finished_) {
        finished_ = true;
        {
            std::unique_lock lock(mutex_);
            write_ready(lock, true);
        }
        stop_workers();
        error_ = out_.commit();
    }
    return error_;
}
