// The benchmark program: measures the memory bound first, so that every
// benchmark can state its frame cost as a multiple of it.
#include <cstdio>

#include "bench_support.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    memory_bound_measure();
    std::printf("memory bound: %.2f us per frame (64000-byte clear, copy and read-modify-write), "
                "%.1f ms for the whole demo's %lld frames\n",
                memory_bound_seconds_per_frame() * 1e6,
                memory_bound_seconds_per_frame() * 1e3 * static_cast<double>(DEMO_FRAMES),
                static_cast<long long>(DEMO_FRAMES));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
