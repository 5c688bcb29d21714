// The demo program of the page. The page calls main() with its options:
//   (none)          play in real time on the canvas
//   --start-at N    fast-forward to frame N, then play in real time
//   --checksums     headless: virtual clock, one checksum line per frame
// The data files are packed into the module under /data.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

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
};

bool parse_options(int argc, char** argv, PageOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--checksums") {
            options.checksums = true;
        } else if (arg == "--start-at" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), options.start_at);
            if (ec != std::errc{} || end != value.data() + value.size() || value.empty()) {
                std::fprintf(stderr, "demo: bad frame number '%s' for --start-at\n", argv[i]);
                return false;
            }
        } else {
            std::fprintf(stderr, "demo: unknown option '%s'\n", argv[i]);
            return false;
        }
    }
    return true;
}

int run(const PageOptions& options)
{
    if (chdir(DATA_DIR) != 0) {
        std::fprintf(stderr, "demo: cannot enter data directory '%s': %s\n", DATA_DIR,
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
        device.attach_display(&canvas);
        device.set_clock(&clock);
        status = demo_main();
    }
    std::fflush(stdout);
    device.detach_all();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    PageOptions options;
    const int status = parse_options(argc, argv, options) ? run(options) : 2;
    bridge_finished(status);
    return status;
}
