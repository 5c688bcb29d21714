// Whether a looping player's memory stays flat (a party or kiosk screen
// plays the demo for hours): a player session with --loop played 50 times
// through, as fast as the machine goes, and the resident memory of the
// process after the first pass and after the fiftieth.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "bench_support.h"
#include "platform/data_files.h"
#include "run/session.h"
#include "support/instant_time.h"

namespace {

constexpr int LOOPS = 50;

long resident_kib()
{
    long pages_total = 0, pages_resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2)
        pages_resident = 0;
    std::fclose(statm);
    return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Notes the memory each time the last frame goes by, and ends the run after
// the last pass.
class PassCounter final : public VgaDisplay {
public:
    void vga_frame(const VgaFrame& frame) override
    {
        if (frame.number != TIMELINE_FRAMES - 1)
            return;
        std::lock_guard lock(mutex_);
        ++passes_;
        if (passes_ == 1)
            first_kib = resident_kib();
        if (passes_ == LOOPS) {
            last_kib = resident_kib();
            done_.notify_all();
        }
    }
    void wait_done()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return passes_ >= LOOPS; });
    }
    long first_kib = 0, last_kib = 0;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int passes_ = 0;
};

void BM_LoopMemory(benchmark::State& state)
{
    for (auto _ : state) {
        InstantTime time;
        PassCounter passes;
        DataFolder data(DEMO_DATA_DIR);
        SessionOptions options;
        options.data_files = &data;
        options.realtime = &time;  // as a player: the newest frames are kept
        options.loop = true;
        Session session(options);
        session.attach(passes);
        QuietStdout quiet;
        std::string error;
        if (!session.start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        passes.wait_done();
        session.stop(0);
        session.wait();
        state.counters["rss_first_pass_kib"] = static_cast<double>(passes.first_kib);
        state.counters["rss_pass_50_kib"] = static_cast<double>(passes.last_kib);
        state.counters["growth_kib"] = static_cast<double>(passes.last_kib - passes.first_kib);
    }
}

}  // namespace

BENCHMARK(BM_LoopMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
