// The demo program: reads the command line, picks the clock and the
// displays, finds the data files and runs the demo logic.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "demo/demo.h"
#include "displays/headless/checksum_display.h"
#include "displays/headless/png_display.h"
#include "host/data_dir.h"
#include "host/options.h"
#include "platform/vga_device.h"
#include "platform/virtual_clock.h"
#ifdef DEMO_HAVE_VIDEO
#include "displays/video/video_recorder.h"
#endif
#ifdef DEMO_HAVE_WINDOW
#include "displays/window/window_player.h"
#endif

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "vgademo: %s\n", message.c_str());
    return 1;
}

std::string absolute(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::absolute(path, ec).string();
}

// Leaves the adapter without the displays and clock of this run, whichever
// way the run ends, before they are destroyed.
struct DetachOnExit {
    ~DetachOnExit() { vga_device().detach_all(); }
};

int run_headless(const HostOptions& options, const std::string& data_dir)
{
    VirtualClock clock;
    std::unique_ptr<ChecksumDisplay> checksums;
    std::unique_ptr<PngDisplay> frames;
#ifdef DEMO_HAVE_VIDEO
    std::unique_ptr<VideoRecorder> recorder;
#endif
    const DetachOnExit detach_on_exit;  // declared last, so it runs first
    VgaDevice& device = vga_device();

#ifdef DEMO_HAVE_VIDEO
    // The recording is checked first, so that a bad one leaves no other
    // output file behind. Ctrl-C while recording: the recorder stops at the
    // next frame and removes the unfinished file; the exit status is then 130.
    const volatile std::sig_atomic_t* interrupted = nullptr;
    if (!options.record_path.empty()) {
        interrupted = video_interrupt_install();
        std::string error;
        recorder = VideoRecorder::open(absolute(options.record_path), options.record_width,
                                       options.record_height, error, interrupted,
                                       progress_is_terminal(stderr));
        if (!recorder)
            return fail(error);
        device.attach_display(recorder.get());
    }
#else
    if (!options.record_path.empty())
        return fail("this build has no video export (FFmpeg's libraries were not found)");
#endif
    if (!options.checksums_path.empty()) {
        std::FILE* out = std::fopen(options.checksums_path.c_str(), "w");
        if (out == nullptr)
            return fail("cannot create '" + options.checksums_path + "': " + std::strerror(errno));
        checksums = std::make_unique<ChecksumDisplay>(out);
        device.attach_display(checksums.get());
    }
    if (!options.frames_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.frames_dir, ec);
        if (ec)
            return fail("cannot create directory '" + options.frames_dir + "': " + ec.message());
        frames = std::make_unique<PngDisplay>(absolute(options.frames_dir), options.only);
        device.attach_display(frames.get());
    }
    device.set_clock(&clock);

    if (chdir(data_dir.c_str()) != 0)
        return fail("cannot enter data directory '" + data_dir + "': " + std::strerror(errno));
#ifdef DEMO_HAVE_VIDEO
    int status = 0;
    try {
        status = demo_main();
    } catch (const VideoRecordingStopped& stopped) {
        std::fflush(stdout);
        device.detach_all();
        fail(stopped.what());
        return stopped.interrupted() ? 130 : 1;
    }
#else
    const int status = demo_main();
#endif
    std::fflush(stdout);
    device.detach_all();
#ifdef DEMO_HAVE_VIDEO
    if (recorder && *interrupted != 0) {
        recorder->discard();
        fail("interrupted; removed the unfinished '" + recorder->path() + "'");
        return 130;
    }
    if (recorder && !recorder->finish())
        return fail(recorder->error());
#endif

    if (checksums && !checksums->finish())
        return fail("cannot write '" + options.checksums_path + "'");
    if (frames && !frames->error().empty())
        return fail(frames->error());
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = host_parse_options(args, error);
    if (!options) {
        std::fprintf(stderr, "vgademo: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(host_usage().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("vgademo %s\n", DEMO_VERSION);
        return 0;
    }

    const std::string data_dir = data_dir_resolve(options->data_dir, argv[0]);
    if (const std::string problem = data_dir_check(data_dir); !problem.empty())
        return fail(problem);

    if (!options->headless) {
#ifdef DEMO_HAVE_WINDOW
        return window_play(options->window, data_dir);
#else
        return fail("this build has no window player (SDL2 was not found); use --headless");
#endif
    }
    return run_headless(*options, data_dir);
}
