// Whole-demo and whole-scene benchmarks: frames per second and the cost of a
// frame as a multiple of the memory bound, the allocations of a run, and the
// peak memory of the demo program run headless.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/bsd_random.h"
#include "demo/demo.h"
#include "core/video.h"
#include "platform/vga_device.h"
#include "scenes/cloud/cloud.h"
#include "scenes/lens/lens.h"
#include "scenes/swarm/swarm.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Frames captured per iteration, or an error on the state when none were.
bool frames_per_iteration(benchmark::State& state, uint64_t captured, int64_t& frames)
{
    if (state.iterations() == 0)
        return false;
    frames = static_cast<int64_t>(captured / state.iterations());
    if (frames == 0) {
        state.SkipWithError("no frame was played (data files missing or scene not built?)");
        return false;
    }
    return true;
}

void BM_MemoryBound(benchmark::State& state)
{
    const auto start = Clock::now();
    for (auto _ : state)
        memory_bound_frame();
    report_frames(state, 1, seconds_since(start));
}

// The whole demo in this process, headless with no display attached.
void BM_WholeDemo(benchmark::State& state)
{
    BenchSession session;
    QuietStdout quiet;
    uint64_t captured = 0;
    uint64_t allocations = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        bsd_random_reset();
        const uint64_t frames_before = vga_device().frames_captured();
        const uint64_t allocations_before = allocation_count();
        demo_main();
        allocations += allocation_count() - allocations_before;
        captured += vga_device().frames_captured() - frames_before;
    }
    const double seconds = seconds_since(start);
    int64_t frames = 0;
    if (!frames_per_iteration(state, captured, frames))
        return;
    report_frames(state, frames, seconds);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["allocs_per_run"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// One scene alone, called again and again after one video start-up; a
// scene's bitmaps are never released, so each call leaves its own behind.
template <void (*scene)()>
void BM_Scene(benchmark::State& state)
{
    BenchSession session;
    video_init();
    uint64_t captured = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const uint64_t before = vga_device().frames_captured();
        scene();
        captured += vga_device().frames_captured() - before;
    }
    const double seconds = seconds_since(start);
    video_shutdown();
    int64_t frames = 0;
    if (!frames_per_iteration(state, captured, frames))
        return;
    report_frames(state, frames, seconds);
    state.counters["frames"] = static_cast<double>(frames);
}

struct ChildRun {
    bool ok = false;
    double seconds = 0.0;
    long peak_kib = 0;
};

// Runs the demo program with the arguments; peak resident memory from the
// kernel's accounting of the child (what /usr/bin/time -v reports).
ChildRun run_demo(const std::vector<std::string>& args)
{
    std::vector<std::string> all{DEMO_EXECUTABLE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = seconds_since(start);
    run.peak_kib = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The demo program itself, headless with no display: whole-process time
// and peak memory, next to the peak memory of the program doing nothing
// (--version).
void BM_DemoProcess(benchmark::State& state)
{
    const ChildRun idle = run_demo({"--version"});
    double seconds = 0.0;
    long peak_kib = 0;
    for (auto _ : state) {
        const ChildRun run = run_demo({"--headless", "--data", bench_data_dir()});
        if (!run.ok) {
            state.SkipWithError("the headless demo failed");
            return;
        }
        seconds += run.seconds;
        peak_kib = std::max(peak_kib, run.peak_kib);
    }
    report_frames(state, DEMO_FRAMES, seconds);
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
    state.counters["idle_rss_MiB"] = static_cast<double>(idle.peak_kib) / 1024.0;
}

}  // namespace

BENCHMARK(BM_MemoryBound)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeDemo)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene<swarm_scene>)->Name("BM_SwarmScene")->MinTime(1.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene<cloud_scene>)->Name("BM_CloudScene")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene<lens_scene>)->Name("BM_LensScene")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoProcess)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
