// Shared pieces of the benchmarks: the memory bound of one frame, the
// headless set-up for running demo code in process, and the allocation
// counter.
#pragma once

#include "demo/timeline.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/data_files.h"
#include "platform/virtual_clock.h"

// Frames of the whole demo.
constexpr int64_t DEMO_FRAMES = static_cast<int64_t>(TIMELINE_FRAMES);

// The bytes every frame must touch, moved as fast as the machine can: one
// 64000-byte clear, one 64000-byte copy and one 64000-byte
// read-modify-write pass.
void memory_bound_frame();

// Seconds per frame of memory_bound_frame, the fastest of several
// demo-long runs; measured once, before the benchmarks run.
double memory_bound_seconds_per_frame();
void memory_bound_measure();

// The directory holding the data files (DEMO_BENCH_DATA, else data/ of
// the source tree).
std::string bench_data_dir();

// Resets the adapter and the random sequence, attaches a fresh virtual
// clock and no display, and has the logic read its data files from
// bench_data_dir() while it lives.
class BenchSession {
public:
    BenchSession();
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

private:
    VirtualClock clock_;
    DataFolder data_{bench_data_dir()};
    UsingDataFiles using_data_{&data_};
};

// Standard output goes to /dev/null while this lives (the credit line).
class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

// Calls of malloc, calloc and realloc (and operator new) so far.
uint64_t allocation_count();

// Sets the per-frame counters of a benchmark whose every iteration plays
// `frames` frames in `seconds` of wall time altogether: ns per frame, frames
// per second and the multiple of the memory bound.
void report_frames(benchmark::State& state, int64_t frames, double seconds);
