/*
 * Exports one clip at a time through a separate worker run and follows it from a waiter thread.
 * start() refuses a second clip while one is running, launches the worker and hands its output to
 * finish(), which runs on the waiter thread. That thread counts progress bytes, reads the closing
 * message and publishes the outcome under mutex_, where take_result() collects it. The free
 * functions choose the frame range, the default file name and the accepted formats.
 */
#include "displays/window/clip_job.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "run/display_registry.h"
#include "run/unseen_run.h"
#include "run/unseen_work.h"

namespace {

constexpr uint64_t CLIP_BACK_FRAMES = 350;  // 5 s of the 70.086 Hz refresh
constexpr int CLIP_END_MS = 5000;           // a cancelled worker's time to clean up

int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ClipRange clip_range(const SessionState& state)
{
    if (state.ab_a && state.ab_b)
        return {std::min(*state.ab_a, *state.ab_b), std::max(*state.ab_a, *state.ab_b)};
    const uint64_t last = state.frame;
    // Both ends are included, so frame 1000 gives 651 to 1000, which is 350 frames. Near the start
    // the test keeps the unsigned subtraction from wrapping: frame 100 gives 0 to 100.
    return {last >= CLIP_BACK_FRAMES - 1 ? last - (CLIP_BACK_FRAMES - 1) : 0, last};
}

std::string clip_default_name(const ClipRange& range, const std::string& format)
{
    char name[64];
    std::snprintf(name, sizeof name, "demo-clip-%05llu-%05llu.",
                  static_cast<unsigned long long>(range.first),
                  static_cast<unsigned long long>(range.last));
    return name + format;
}

bool clip_format_known(const std::string& format)
{
    for (const char* known : {"gif", "apng", "mp4", "webm", "mkv", "avi"})
        if (format == known)
            return true;
    return false;
}

ClipJob::~ClipJob()
{
    // The waiter thread uses this object, so it must end first. Nothing is cancelled here: without
    // an earlier cancel() this blocks until the clip is done.
    wait();
}

void ClipJob::wait()
{
    if (waiter_.joinable())
        waiter_.join();
}

void ClipJob::cancel()
{
    if (run_ && running())
        run_->hang_up();
}

bool ClipJob::running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

std::optional<std::string> ClipJob::take_result()
{
    std::lock_guard lock(mutex_);
    std::optional<std::string> result;
    // The swap hands each result out once; later calls get nullopt until another clip ends.
    result.swap(result_);
    return result;
}

std::string ClipJob::progress_text() const
{
    std::lock_guard lock(mutex_);
    if (!running_)
        return {};
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    const std::string name = path_.substr(path_.find_last_of('/') + 1);
    return "writing clip " + name + ": " + std::to_string(written_.load() * 100 / frames_) + " %";
}

int64_t ClipJob::stalled_ns() const
{
    return running() ? steady_ns() - last_progress_ns_.load() : 0;
}

double ClipJob::last_seconds() const
{
    std::lock_guard lock(mutex_);
    return seconds_;
}

std::string ClipJob::start(const std::string& path, ClipRange range, const std::string& data_dir,
                           DataFileSource* data, std::function<void()> on_done, bool& started,
                           unsigned processors)
{
    started = false;
    if (running())
        return "a clip is being written already";
    // running_ turns false before on_done is called, so the previous thread may still be alive
    // here. It must be joined before run_ is reset and waiter_ reassigned. For the same reason
    // on_done must not call start() or wait(): the thread would join itself.
    if (waiter_.joinable())
        waiter_.join();
    run_.reset();
    const DisplayKind* kind = display_kind_with_flag("--record");
    if (kind == nullptr)
        return "cannot save a clip: this build has no video export";
    DisplayArgs args;
    args.values["--record"] = path;
    if (kind->check) {
        if (const std::string error = kind->check(args); !error.empty())
            return "cannot save the clip: " + error;
    }
    UnseenRequest request;
    request.make = UnseenRequest::Make::clip;
    request.first = range.first;
    request.last = range.last;
    request.path = path;
    request.processors = processors;
    request.data_dir = data_dir;
    request.data_fingerprint = unseen_data_fingerprint(data);
    std::string error;
    started_ns_ = steady_ns();
    run_ = UnseenRun::start(request, error);
    if (!run_)
        return "cannot save the clip: " + error;
    {
        // Set before the thread exists, so that finish() cannot clear running_ first and have it
        // set again afterwards.
        std::lock_guard lock(mutex_);
        running_ = true;
        result_.reset();
        path_ = path;
        written_ = 0;
        frames_ = range.last - range.first + 1;
        last_progress_ns_ = started_ns_;
    }
    started = true;
    waiter_ = std::thread([this, on_done = std::move(on_done)] {
        finish();
        if (on_done)
            on_done();
    });
    return "writing clip " + path + " (frames " + std::to_string(range.first) + "-" +
           std::to_string(range.last) + ")";
}

void ClipJob::finish()
{
    char c = 0;
    while (run_->read(&c, 1) && c == CLIP_PROGRESS) {
        ++written_;
        last_progress_ns_ = steady_ns();
    }
    std::string error;
    bool told = false;
    // Only the end marker sets told. A message cut off midway, even an empty one, therefore counts
    // as a failure, while an empty message with its marker means success.
    if (c == CLIP_RESULT)
        while (run_->read(&c, 1) && !(told = c == CLIP_RESULT_END))
            error += c;
    // Once it has said how the clip went (the file is then in place or
    // gone), the worker's own ending is not waited for: whatever its
    // teardown does, it is ended here.
    if (told)
        run_->cancel();
    // Cancelled (or cut off): a moment for the worker to remove what it had
    // written, then it is ended whatever it does.
    run_->wait_or_end(CLIP_END_MS);
    // Locked only after the wait, so that callers polling the state are not held up while the
    // worker ends.
    std::lock_guard lock(mutex_);
    running_ = false;
    seconds_ = static_cast<double>(steady_ns() - started_ns_) * 1e-9;
    if (told && error.empty())
        result_ = "saved clip " + path_;
    else
        result_ = "cannot save the clip: " + (error.empty() ? "its run ended early" : error);
}
