/*
 * Gives the benchmarks a memory yardstick, a reset device and random sequence, a muted standard
 * output and a count of heap calls. memory_bound_measure has to run before report_frames, which
 * divides by the seconds it stores; that value starts at 0.0. BenchSession and QuietStdout work
 * through constructor and destructor, so their scope sets how long the effect lasts. The wrapped
 * malloc family and operator new feed one shared atomic counter, and callers take the difference
 * of two readings.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/bsd_random.h"
#include "platform/vga_device.h"

namespace {

constexpr size_t FRAME_BYTES = 64000;

struct BoundBuffers {
    alignas(64) std::array<uint8_t, FRAME_BYTES> picture;
    alignas(64) std::array<uint8_t, FRAME_BYTES> video_memory;
    alignas(64) std::array<uint8_t, FRAME_BYTES> layer;
};
BoundBuffers bound_buffers;
double bound_seconds_per_frame = 0.0;

// Constant-initialised, so it is ready even for allocations made by other static constructors.
// Relaxed order is enough because no other data is published through it.
std::atomic<uint64_t> allocations{0};

}  // namespace

void memory_bound_frame()
{
    BoundBuffers& b = bound_buffers;
    // The present: the picture goes to video memory.
    std::memcpy(b.video_memory.data(), b.picture.data(), FRAME_BYTES);
    benchmark::ClobberMemory();
    // The clear of the picture for the next frame.
    std::memset(b.picture.data(), 0, FRAME_BYTES);
    benchmark::ClobberMemory();
    // One pass that reads and rewrites every byte (a fading step).
    uint8_t* layer = b.layer.data();
    // The test stops at 0: 200 becomes 199, while 0 stays 0 instead of wrapping to 255.
    for (size_t i = 0; i < FRAME_BYTES; ++i)
        layer[i] = static_cast<uint8_t>(layer[i] > 0 ? layer[i] - 1 : 0);
    benchmark::ClobberMemory();
}

void memory_bound_measure()
{
    bound_buffers.layer.fill(200);
    double best = 1e30;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int64_t frame = 0; frame < DEMO_FRAMES; ++frame)
            memory_bound_frame();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Interruptions can only lengthen a run, so the minimum is the closest to the machine's
        // real speed; 1e30 lets the first run win.
        best = std::min(best, took.count());
    }
    bound_seconds_per_frame = best / static_cast<double>(DEMO_FRAMES);
}

double memory_bound_seconds_per_frame()
{
    return bound_seconds_per_frame;
}

std::string bench_data_dir()
{
    const char* dir = std::getenv("DEMO_BENCH_DATA");
    return dir != nullptr && dir[0] != '\0' ? dir : DEMO_DATA_DIR;
}

BenchSession::BenchSession()
{
    VgaDevice& device = vga_device();
    device.detach_all();
    device.set_clock(&clock_);
    bsd_random_reset();
}

BenchSession::~BenchSession()
{
    // Runs before the members are destroyed, so clock_ still exists during the call.
    vga_device().detach_all();
}

QuietStdout::QuietStdout()
{
    // Text buffered so far must leave before descriptor 1 moves, or it would end up in /dev/null.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
}

QuietStdout::~QuietStdout()
{
    // Flushed before the restore, so text buffered while muted does not appear on the real output.
    std::fflush(stdout);
    if (saved_ >= 0) {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
}

uint64_t allocation_count()
{
    return allocations.load(std::memory_order_relaxed);
}

void report_frames(benchmark::State& state, int64_t frames, double seconds)
{
    const double total_frames = static_cast<double>(frames) * static_cast<double>(state.iterations());
    // Leaves the counters unset instead of dividing by zero.
    if (total_frames <= 0.0 || seconds <= 0.0)
        return;
    // Example: 1000 frames, 5 iterations and 2 s give 0.0004 s per frame, so 400000 ns and 2500
    // frames per second.
    const double per_frame = seconds / total_frames;
    state.counters["ns_per_frame"] = per_frame * 1e9;
    state.counters["frames_per_s"] = 1.0 / per_frame;
    state.counters["x_bound"] = per_frame / memory_bound_seconds_per_frame();
}

// The counting allocation functions: the linker sends every call of the
// demo code to malloc, calloc and realloc here (-Wl,--wrap).
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* pointer, size_t size);

void* __wrap_malloc(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* pointer, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __real_realloc(pointer, size);
}
}

// operator new goes through the counted malloc as well.
void* operator new(size_t size)
{
    // malloc(0) may return null, which would be taken for exhausted memory here, so one byte is
    // requested.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return ::operator new(size);
}
void operator delete(void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, size_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept
{
    std::free(pointer);
}
