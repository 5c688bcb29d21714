// What a player's seek costs, for the farthest seeks within and across
// scenes and for one frame back: the time from the request until the logic
// holds the frame asked for ("ready", the benchmark's time: the replay from
// the nearest scene start), and until the frame reached the display
// ("to frame": at once when the frame was among the newest ones kept, as
// after a step back, else the same as ready).
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "bench_support.h"
#include "platform/data_files.h"
#include "run/session.h"
#include "support/instant_time.h"

namespace {

using Steady = std::chrono::steady_clock;

// Notes when a frame arrives and when the clock holds it.
class Probe final : public VgaDisplay {
public:
    void vga_frame(const VgaFrame& frame) override
    {
        std::lock_guard lock(mutex_);
        frame_ = frame.number;
        shown_at_ = Steady::now();
        held_ = false;
        changed_.notify_all();
    }
    void held()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
        held_at_ = Steady::now();
        changed_.notify_all();
    }
    // Waits until frame n is held; returns when it was shown and held.
    std::pair<Steady::time_point, Steady::time_point> wait_held(uint64_t n)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return frame_ == n && held_; });
        return {shown_at_, held_at_};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t frame_ = UINT64_MAX;
    bool held_ = false;
    Steady::time_point shown_at_, held_at_;
};


// A paused player that has passed every scene start once.
struct Player {
    Player()
    {
        SessionOptions options;
        options.data_files = &data;
        options.realtime = &time;
        options.pause_at = 0;
        options.hold_at_end = true;
        session = std::make_unique<Session>(options);
        session->attach(probe);
        std::string error;
        if (!session->start(error))
            std::abort();
        probe.wait_held(0);
        go(TIMELINE_FRAMES - 1);
    }
    ~Player()
    {
        session->stop(0);
        session->wait();
    }
    void go(uint64_t frame)
    {
        session->seek(frame);
        probe.wait_held(frame);
    }

    DataFolder data{DEMO_DATA_DIR};
    Probe probe;
    InstantTime time{[this] { probe.held(); }};
    std::unique_ptr<Session> session;
};

Player& player()
{
    static Player shared;
    return shared;
}

double ms_since(Steady::time_point start, Steady::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// From frame `from`, times `request` until frame `to` is held.
template <typename Request>
void time_seeks(benchmark::State& state, uint64_t from, uint64_t to, Request request)
{
    Player& p = player();
    double shown_ms = 0;
    double ready_ms = 0;
    for (auto _ : state) {
        p.go(from);
        const Steady::time_point start = Steady::now();
        request(*p.session);
        const auto [shown, held] = p.probe.wait_held(to);
        state.SetIterationTime(ms_since(start, held) / 1e3);
        shown_ms += ms_since(start, shown);
        ready_ms += ms_since(start, held);
    }
    state.counters["ms_to_frame"] = shown_ms / static_cast<double>(state.iterations());
    state.counters["ms_to_ready"] = ready_ms / static_cast<double>(state.iterations());
}

void BM_Seek(benchmark::State& state)
{
    const auto to = static_cast<uint64_t>(state.range(1));
    time_seeks(state, static_cast<uint64_t>(state.range(0)), to,
               [to](Session& session) { session.seek(to); });
}

void BM_StepBack(benchmark::State& state)
{
    const auto from = static_cast<uint64_t>(state.range(0));
    time_seeks(state, from, from - 1, [](Session& session) { session.step_back(); });
}

}  // namespace

// The farthest seeks: to the last frame of each scene (a whole scene replayed
// from its start), across scene starts both ways, and to both ends.
BENCHMARK(BM_Seek)
    ->Args({0, 4399})
    ->Args({7105, 4399})
    ->Args({0, 5424})
    ->Args({0, 7105})
    ->Args({7105, 0})
    ->Args({5000, 4400})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// One frame back at the end of each scene, where the replay is longest.
BENCHMARK(BM_StepBack)->Arg(4399)->Arg(5424)->Arg(7105)->UseManualTime()->Unit(benchmark::kMillisecond);
