// clip-to-file: the A-B loop (without one, the 5 s up to the frame on the
// screen) written as a clip, frame-exact, by the recording display on a run
// of its own (an unseen run, run/unseen_run.h: a worker process), so play
// goes on meanwhile.
// The format follows the name, as --record takes it (GIF, 640x480, by
// default). One clip at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/data_files.h"
#include "run/session.h"

#include "run/unseen_run.h"

// The frames a clip of the player's state takes: the A-B loop's, else the
// 5 s (350 frames) up to `frame`.
struct ClipRange {
    uint64_t first = 0, last = 0;
};
ClipRange clip_range(const SessionState& state);
// "demo-clip-01200-01549.gif": beside the screenshots, named by its frames,
// of the type a format names (as --record takes a name's ending).
std::string clip_default_name(const ClipRange& range, const std::string& format);
// gif, apng, mp4, webm, mkv, avi.
bool clip_format_known(const std::string& format);

class ClipJob {
public:
    ClipJob() = default;
    ~ClipJob();  // waits for a clip still being written
    ClipJob(const ClipJob&) = delete;
    ClipJob& operator=(const ClipJob&) = delete;

    // Starts writing frames range.first..range.last to path, from the data
    // folder data_dir as `data` gives it; on_done is called on the job's own
    // thread when it has ended. Returns the message to show now: "writing
    // clip PATH (frames A-B)", or why it cannot start (started then false).
    // processors: what the encoder may use (DisplayContext::processors).
    std::string start(const std::string& path, ClipRange range, const std::string& data_dir,
                      DataFileSource* data, std::function<void()> on_done, bool& started,
                      unsigned processors = 0);
    bool running() const;
    // While one is written: "writing clip NAME: 40 %" ("" otherwise).
    std::string progress_text() const;
    // Stops the clip being written; nothing of it is left.
    void cancel();
    // Waits until the clip being written (if any) has ended.
    void wait();
    // How long the clip being written has gone without a frame written, in
    // nanoseconds (0 when none is written).
    int64_t stalled_ns() const;
    // Once the clip has ended: "saved clip PATH" or "cannot save the clip:
    // ...", once.
    std::optional<std::string> take_result();
    // Real time the last clip took to write, in seconds (0 before one).
    double last_seconds() const;

private:
    void finish();

    std::unique_ptr<UnseenRun> run_;
    std::thread waiter_;
    mutable std::mutex mutex_;
    bool running_ = false;
    std::optional<std::string> result_;
    std::string path_;
    std::atomic<uint64_t> written_{0};  // frames handed to the recording so far
    std::atomic<int64_t> last_progress_ns_{0};
    uint64_t frames_ = 0;
    int64_t started_ns_ = 0;
    double seconds_ = 0;
};
