// The demo program of the page. The page calls main() with its options:
//   (none)          play in real time on the canvas
//   --start-at N    fast-forward to frame N, then play in real time
//   --pause-at N    pause once frame N is on the screen
//   --checksums     headless: virtual clock, one checksum line per frame
// The data files are packed into the module under /data.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <emscripten.h>

#include "browser_bridge.h"
#include "browser_clock.h"
#include "browser_display.h"
#include "demo/demo.h"
#include "platform/vga_device.h"
#include "platform/virtual_clock.h"

namespace {

constexpr const char* DATA_DIR = "/data";

struct PageOptions {
    bool checksums = false;
    uint64_t start_at = 0;
    int64_t pause_at = -1;
};

// The clock of the playing page, for the viewer's controls.
RealtimeClock* playing_clock = nullptr;
// Its figures once the demo has ended.
RealtimeClockStats final_clock_stats;

bool parse_frame(const char* option, std::string_view value, uint64_t& frame)
{
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), frame);
    if (ec == std::errc{} && end == value.data() + value.size() && !value.empty())
        return true;
    std::fprintf(stderr, "vgademo: bad frame number '%.*s' for %s\n", static_cast<int>(value.size()),
                 value.data(), option);
    return false;
}

bool parse_options(int argc, char** argv, PageOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--checksums") {
            options.checksums = true;
        } else if (arg == "--start-at" && i + 1 < argc) {
            if (!parse_frame("--start-at", argv[++i], options.start_at))
                return false;
        } else if (arg == "--pause-at" && i + 1 < argc) {
            uint64_t frame = 0;
            if (!parse_frame("--pause-at", argv[++i], frame))
                return false;
            options.pause_at = static_cast<int64_t>(frame);
        } else {
            std::fprintf(stderr, "vgademo: unknown option '%s'\n", argv[i]);
            return false;
        }
    }
    return true;
}

int run(const PageOptions& options)
{
    if (chdir(DATA_DIR) != 0) {
        std::fprintf(stderr, "vgademo: cannot enter data directory '%s': %s\n", DATA_DIR,
                     std::strerror(errno));
        return 1;
    }
    VgaDevice& device = vga_device();
    int status = 0;
    if (options.checksums) {
        VirtualClock clock;
        ChecksumLinesDisplay lines;
        device.attach_display(&lines);
        device.set_clock(&clock);
        status = demo_main();
        lines.finish();
    } else {
        BrowserClock clock(options.start_at);
        CanvasDisplay canvas(options.start_at);
        if (options.pause_at >= 0)
            clock.controls().pause_at(static_cast<uint64_t>(options.pause_at));
        device.attach_display(&canvas);
        device.set_clock(&clock);
        playing_clock = &clock.controls();
        status = demo_main();
        final_clock_stats = clock.controls().stats();
        playing_clock = nullptr;
    }
    std::fflush(stdout);
    device.detach_all();
    return status;
}

}  // namespace

// The viewer's controls, called by the page while the demo sleeps in a wait.
extern "C" EMSCRIPTEN_KEEPALIVE void browser_set_paused(int paused)
{
    if (playing_clock != nullptr)
        playing_clock->set_paused(paused != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE void browser_step()
{
    if (playing_clock != nullptr)
        playing_clock->step();
}

// The clock's figures: 0 mean refresh interval (ms), 1 worst lateness of a
// retrace (ms), 2 refreshes missed by late frames, 3 frames in real time.
extern "C" EMSCRIPTEN_KEEPALIVE double browser_clock_stat(int which)
{
    const RealtimeClockStats stats =
        playing_clock != nullptr ? playing_clock->stats() : final_clock_stats;
    switch (which) {
    case 0: return stats.mean_interval_ns() / 1e6;
    case 1: return static_cast<double>(stats.worst_lateness_ns) / 1e6;
    case 2: return static_cast<double>(stats.missed_refreshes);
    case 3: return static_cast<double>(stats.realtime_frames);
    default: return -1;
    }
}

int main(int argc, char** argv)
{
    PageOptions options;
    const int status = parse_options(argc, argv, options) ? run(options) : 2;
    bridge_finished(status);
    return status;
}
