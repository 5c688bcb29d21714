#include "host/unseen_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/data_dir.h"
#include "host/system.h"
#include "host/worker_io.h"
#include "run/unseen_run.h"
#include "run/unseen_work.h"

namespace {

// A request is a line of JSON: a few numbers a frame at most.
constexpr size_t REQUEST_MAX_BYTES = 1 << 20;

// The player's end of the worker's standard input, watched on a thread of
// its own. (Never freed: that thread may still wait when the worker's main
// returns.)
struct PlayerWatch {
    std::atomic<bool> gone{false};
    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
};
PlayerWatch* const watch = new PlayerWatch;

volatile std::sig_atomic_t stop_signal = 0;

// The way back to the player, shut once the player has gone.
class PlayerPipe final : public UnseenPipe {
public:
    bool write(const void* data, size_t size) override
    {
        return !watch->gone.load() && worker_io_write(data, size);
    }
};

bool read_request_line(std::string& line, std::string& error)
{
    char buffer[65536];
    for (;;) {
        const long got = worker_io_read(buffer, sizeof buffer);
        if (got <= 0) {
            error = got == 0 ? "no request came on standard input" : "cannot read the request";
            return false;
        }
        line.append(buffer, static_cast<size_t>(got));
        if (const size_t end = line.find('\n'); end != std::string::npos) {
            line.resize(end);
            return true;
        }
        if (line.size() > REQUEST_MAX_BYTES) {
            error = "the request is longer than " + std::to_string(REQUEST_MAX_BYTES) + " bytes";
            return false;
        }
    }
}

// Until the player closes our standard input (it hangs up, or it has gone
// in any way, a kill included); then the work stops at its next write, and
// a worker whose work does not end in time ends here.
void watch_player()
{
    std::thread([] {
        char ignored[256];
        while (worker_io_read(ignored, sizeof ignored) > 0) {
        }
        watch->gone = true;
        std::unique_lock lock(watch->mutex);
        if (!watch->finished_changed.wait_for(lock, std::chrono::milliseconds(WORKER_ORPHAN_MS),
                                              [] { return watch->finished; }))
            std::_Exit(1);
    }).detach();
}

int work(const UnseenRequest& request, UnseenPipe& out)
{
    std::string error;
    const std::unique_ptr<DataFiles> data = DataFiles::open(request.data_dir, error);
    if (!data) {
        unseen_work_fail(request, out, error);
        return 1;
    }
    if (unseen_data_fingerprint(data.get()) != request.data_fingerprint) {
        unseen_work_fail(request, out,
                         "the data files in '" + request.data_dir + "' have changed since the player read them");
        return 1;
    }
    return unseen_work(request, data.get(), out, &stop_signal);
}

}  // namespace

bool host_unseen_worker_asked(int argc, char** argv)
{
    return argc == 2 && std::strcmp(argv[1], HOST_UNSEEN_WORKER_OPTION) == 0;
}

int host_unseen_worker()
{
    std::string error, line;
    UnseenRequest request;
    if (!worker_io_take(error) || !read_request_line(line, error) ||
        !unseen_request_parse(line, request, error)) {
        // (No framing is known yet: the one line goes to standard error.)
        std::fprintf(stderr, "vgademo: %s: %s\n", HOST_UNSEEN_WORKER_OPTION, error.c_str());
        return 2;
    }
    watch_player();
    host_catch_stop_requests(&stop_signal);
    PlayerPipe out;
    const int status = work(request, out);
    {
        std::lock_guard lock(watch->mutex);
        watch->finished = true;
    }
    watch->finished_changed.notify_all();
    std::fflush(stdout);
    return status;
}
