// The benchmark program: measures the memory bound first, so that every
// benchmark can state its frame cost as a multiple of it, runs the
// benchmarks and ends with a summary table in Markdown for docs/MEASUREMENTS.md.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

// Passes everything on to the reporter that the command line chose and
// keeps the counters of every successful run by benchmark family name.
class SummaryReporter final : public benchmark::BenchmarkReporter {
public:
    // Takes ownership of display, which is deleted together with this object.
    explicit SummaryReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

    // The wrapped reporter's answer is handed back because the library runs no benchmarks when
    // this returns false.
    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        display_->ReportRuns(runs);
        for (const Run& run : runs) {
            // Failed runs are left out, and so are aggregates such as mean or median, which would
            // otherwise overwrite the measured run under the family name.
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            // The library appends arguments and options after a slash: "BM_LensDraw/real_time" is
            // stored as "BM_LensDraw". A name without a slash is kept whole, since find then
            // returns npos. A later run of the same family replaces the earlier one.
            counters_[name.substr(0, name.find('/'))] = run.counters;
            counters_[name] = run.counters;  // each argument of a family too
        }
    }
    void Finalize() override { display_->Finalize(); }

    // The counter of a benchmark, or a negative value when it did not run.
    double counter(const std::string& benchmark, const std::string& name) const
    {
        // Uses find because operator[] would insert an empty entry and cannot be called on a const
        // map.
        const auto found = counters_.find(benchmark);
        if (found == counters_.end())
            return -1.0;
        const auto value = found->second.find(name);
        return value == found->second.end() ? -1.0 : value->second.value;
    }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    std::map<std::string, benchmark::UserCounters> counters_;
};

// Prints Markdown from the stored counters. Whatever did not run is dropped, so a filtered run
// gives shorter tables, not rows of placeholders.
void print_summary(const SummaryReporter& summary)
{
    struct Row {
        const char* what;
        const char* benchmark;
    };
    const Row rows[] = {
        {"memory bound (clear + copy + read-modify-write of 64000 bytes)", "BM_MemoryBound"},
        {"whole demo, in process, no display", "BM_WholeDemo"},
        {"whole demo, `demo --headless` process", "BM_DemoProcess"},
        {"swarm scene", "BM_SwarmScene"},
        {"swarm drawing: glows, trail merge, layer clear", "BM_SwarmDraw"},
        {"swarm motion: bounce", "BM_SwarmMotionBounce"},
        {"swarm motion: wander", "BM_SwarmMotionWander"},
        {"swarm motion: follow sine paths", "BM_SwarmMotionFollowPaths"},
        {"swarm motion: spin and shrink", "BM_SwarmMotionSpin"},
        {"cloud scene", "BM_CloudScene"},
        {"cloud drawing: glows, clear", "BM_CloudDraw"},
        {"cloud motion: schedule step, translate, project", "BM_CloudMotion"},
        {"lens scene", "BM_LensScene"},
        {"lens drawing: lenses, copy to screen, restore", "BM_LensDraw"},
        {"lens motion: lens step", "BM_LensMotion"},
    };
    std::printf("\n| benchmark | time per frame | multiple of the memory bound | frames per second |\n");
    std::printf("|---|---:|---:|---:|\n");
    for (const Row& row : rows) {
        // report_frames sets its three counters together, so this one test covers the other two
        // columns as well. A value of 25000 ns prints as 25.00 us.
        const double ns = summary.counter(row.benchmark, "ns_per_frame");
        if (ns < 0)
            continue;
        std::printf("| %s | %.2f us | %.1f | %.0f |\n", row.what, ns / 1000.0,
                    summary.counter(row.benchmark, "x_bound"),
                    summary.counter(row.benchmark, "frames_per_s"));
    }
    // Full names are needed here: the family entry "BM_Seek" holds just the last arguments that
    // ran. The text must match the library's name exactly, including the "/manual_time" suffix it
    // adds for manually timed benchmarks, or the row is skipped.
    const struct {
        const char* what;
        const char* benchmark;
    } seeks[] = {
        {"seek 0 -> 4399 (the whole swarm replayed)", "BM_Seek/0/4399/manual_time"},
        {"seek 7105 -> 4399", "BM_Seek/7105/4399/manual_time"},
        {"seek 0 -> 5424 (the whole cloud)", "BM_Seek/0/5424/manual_time"},
        {"seek 0 -> 7105 (the whole lens)", "BM_Seek/0/7105/manual_time"},
        {"seek 7105 -> 0", "BM_Seek/7105/0/manual_time"},
        {"seek 5000 -> 4400 (a scene start)", "BM_Seek/5000/4400/manual_time"},
        {"one frame back from 4399", "BM_StepBack/4399/manual_time"},
        {"one frame back from 5424", "BM_StepBack/5424/manual_time"},
        {"one frame back from 7105", "BM_StepBack/7105/manual_time"},
    };
    bool seek_header = false;
    for (const auto& seek : seeks) {
        const double ready = summary.counter(seek.benchmark, "ms_to_ready");
        if (ready < 0)
            continue;
        // The header waits for the first row found, so no empty table appears when no seek was
        // measured.
        if (!seek_header)
            std::printf("\n| seek | frame on the display | logic ready there |\n|---|---:|---:|\n");
        seek_header = true;
        std::printf("| %s | %.2f ms | %.1f ms |\n", seek.what,
                    summary.counter(seek.benchmark, "ms_to_frame"), ready);
    }
    const double whole = summary.counter("BM_WholeDemo", "x_bound");
    if (whole >= 0)
        std::printf("\nWhole demo headless: %.1f times the memory bound (target: at most 4).\n", whole);
    // Zero is a valid result and is printed; a negative value means that the counter is absent.
    const double allocations = summary.counter("BM_WholeDemo", "allocs_per_run");
    if (allocations >= 0)
        std::printf("Allocations of a whole run: %.0f.\n", allocations);
    const double peak = summary.counter("BM_DemoProcess", "peak_rss_MiB");
    if (peak >= 0)
        std::printf("Peak resident memory of `demo --headless`: %.1f MiB (%.1f MiB for `demo --version`).\n",
                    peak, summary.counter("BM_DemoProcess", "idle_rss_MiB"));
}

}  // namespace

int main(int argc, char** argv)
{
    // Removes the flags the library knows from argc and argv, so whatever remains is unrecognised
    // and ends the program before the slow measurement.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Has to come before the benchmarks run, because report_frames divides by this result for
    // x_bound.
    memory_bound_measure();
    std::printf("memory bound: %.2f us per frame (64000-byte clear, copy and read-modify-write), "
                "%.1f ms for the whole demo's %lld frames\n",
                memory_bound_seconds_per_frame() * 1e6,
                memory_bound_seconds_per_frame() * 1e3 * static_cast<double>(DEMO_FRAMES),
                static_cast<long long>(DEMO_FRAMES));
    // Into a pipe or file stdio holds back whole blocks; the flush shows the line before the long
    // run starts.
    std::fflush(stdout);
    // Created after Initialize, since the library picks the reporter from the parsed format flag.
    SummaryReporter summary(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&summary);
    // Works from the reporter's own copies of the counters, so it can run once the benchmarks have
    // ended.
    print_summary(summary);
    benchmark::Shutdown();
    return 0;
}
