// The unseen runs' worker (vgademo --unseen-worker) as the players use it:
// a request on its standard input, the results on its standard output. A
// clip is exactly its frames; a worker whose input closes (the player hung
// up, or was killed) stops in its own way and leaves no part file, and no
// other program started meanwhile holds its input open; a bad request is
// one line and exit status 2. On Windows (scripts/checks/25-windows.sh runs
// them under wine) the clip's and the hang-up's.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/unseen_runs.h"
#include "run/unseen_run.h"
#include "run/unseen_work.h"
#include "support/process.h"
#include "support/temp_dir.h"
#if defined(DEMO_HAVE_VIDEO)
#include "support/decoded_frame.h"
#include "tools/video_reader.h"
#endif
#if defined(DEMO_HAVE_WINDOW) && !defined(_WIN32)
#include "support/json_ipc_client.h"
#include "support/x_display.h"
#endif

namespace {

const std::string demo = DEMO_EXECUTABLE;
const std::string data_dir = DEMO_DATA_DIR;

#if defined(DEMO_HAVE_VIDEO)
UnseenRequest clip_request(uint64_t first, uint64_t last, const std::string& path)
{
    DataFolder shipped(data_dir);
    UnseenRequest request;
    request.make = UnseenRequest::Make::clip;
    request.first = first;
    request.last = last;
    request.path = path;
    request.data_dir = data_dir;
    request.data_fingerprint = unseen_data_fingerprint(&shipped);
    return request;
}

// A clip worker's output read as ClipJob reads it.
struct ClipOutcome {
    uint64_t frames = 0;  // progress bytes
    bool told = false;    // the result came whole
    std::string error;
};

// Reads `frames` progress bytes (all of them: 0).
ClipOutcome read_clip(UnseenRun& run, uint64_t frames = 0)
{
    ClipOutcome outcome;
    char c = 0;
    while ((frames == 0 || outcome.frames < frames) && run.read(&c, 1) && c == CLIP_PROGRESS)
        ++outcome.frames;
    if (frames != 0 && outcome.frames == frames)
        return outcome;
    if (c == CLIP_RESULT)
        while (run.read(&c, 1) && !(outcome.told = c == CLIP_RESULT_END))
            outcome.error += c;
    return outcome;
}

#endif

#if defined(DEMO_HAVE_VIDEO) && defined(DEMO_HAVE_WINDOW) && !defined(_WIN32)
// Whether the folder holds a file whose name ends so, within `seconds`
// (present: it comes; !present: it goes).
bool wait_for_file(const std::string& dir, const std::string& ending, bool present, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        bool found = false;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            found = found || (name.size() >= ending.size() &&
                              name.compare(name.size() - ending.size(), ending.size(), ending) == 0);
        }
        if (found == present)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
#endif

}  // namespace

#if !defined(_WIN32)  // (through /bin/sh; the Windows check runs the others under wine)
TEST(UnseenWorker, BadRequestsAreOneLineOnStandardErrorAndExitStatus2)
{
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "no request came"},
        {"{not json\n", "not a JSON object"},
        {"[1, 2]\n", "not a JSON object"},
        {R"({"make": "thumbnails", "frames": [1]})" "\n", "no make, data dir or data fingerprint"},
        {R"({"make": "poster", "data": {"dir": "d", "fingerprint": ""}})" "\n", "nothing is made of 'poster'"},
        {R"({"make": "thumbnails", "frames": [7106], "width": 40, "height": 30, "data": {"dir": "d", "fingerprint": ""}})" "\n",
         "not one of 0 to 7105"},
        {R"({"make": "thumbnails", "frames": [1], "width": 0, "height": 30, "data": {"dir": "d", "fingerprint": ""}})" "\n",
         "a width and a height"},
        {R"({"make": "clip", "first": 20, "last": 10, "path": "x.gif", "processors": 0, "data": {"dir": "d", "fingerprint": ""}})" "\n",
         "first and last frame"},
        {R"({"make": "clip", "first": 1, "last": 10, "path": "", "processors": 0, "data": {"dir": "d", "fingerprint": ""}})" "\n",
         "a path"},
        {std::string(1 << 20, ' ') + " ", "longer than"},  // and no line's end
    };
    for (const auto& [input, error] : cases) {
        SCOPED_TRACE(input.substr(0, 80));
        {
            std::ofstream(dir.file("request"), std::ios::binary) << input;
        }
        const ProcessResult r = run_process("'" + demo + "' --unseen-worker < '" + dir.file("request") + "'");
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find("vgademo: --unseen-worker: "), 0u) << r.err;
        EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Not alone, the option is no option of the player's.
    const ProcessResult r = run_process("'" + demo + "' --unseen-worker --headless < /dev/null");
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("--unseen-worker"), std::string::npos) << r.err;
    EXPECT_EQ(run_process("'" + demo + "' --help").out.find("unseen-worker"), std::string::npos);
}
#endif

#if defined(DEMO_HAVE_VIDEO)
TEST(UnseenWorker, AClipIsExactlyItsFrames)
{
    host_start_unseen_runs_with(demo);
    TempDir dir;
    const std::string path = dir.file("clip.mkv");
    std::string error;
    const std::unique_ptr<UnseenRun> run = UnseenRun::start(clip_request(4390, 4409, path), error);
    ASSERT_TRUE(run) << error;
    const ClipOutcome outcome = read_clip(*run);
    EXPECT_EQ(outcome.frames, 20u);
    EXPECT_TRUE(outcome.told);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(run->wait(), 0);

    const std::vector<std::string> golden = golden_pictures();
    auto reader = VideoReader::open(path, error);
    ASSERT_TRUE(reader) << error;
    std::vector<uint8_t> rgb;
    std::vector<std::string> pictures;
    for (int64_t pts = 0; reader->next_frame(rgb, pts);)
        pictures.push_back(picture_checksum_of(rgb));
    EXPECT_EQ(pictures, std::vector<std::string>(golden.begin() + 4390, golden.begin() + 4410));
}

TEST(UnseenWorker, AHungUpWorkerStopsByItselfLeavingNothingWhileAnotherGoesOn)
{
    host_start_unseen_runs_with(demo);
    TempDir dir;
    // H.264 at 1600x1200 over 3000 frames takes many seconds.
    std::string error;
    const std::unique_ptr<UnseenRun> first = UnseenRun::start(clip_request(0, 2999, dir.file("a.mp4")), error);
    ASSERT_TRUE(first) << error;
    // Started after the first: it must not hold the first one's input.
    const std::unique_ptr<UnseenRun> second = UnseenRun::start(clip_request(0, 2999, dir.file("b.mp4")), error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(read_clip(*first, 5).frames, 5u);
    EXPECT_EQ(read_clip(*second, 5).frames, 5u);

    first->hang_up();
    const ClipOutcome outcome = read_clip(*first);
    EXPECT_LT(outcome.frames, 2995u);
    // Ended by itself (1: the clip was not saved), not ended by us (137).
    EXPECT_EQ(first->wait_or_end(60000), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.mp4")));
    EXPECT_EQ(read_clip(*second, 5).frames, 5u) << "the other worker goes on";
    second->hang_up();
    EXPECT_EQ(second->wait_or_end(60000), 1);
    EXPECT_EQ(directory_listing(dir.path()), "") << "a part file was left";
}
#endif

#if defined(DEMO_HAVE_VIDEO) && defined(DEMO_HAVE_WINDOW) && !defined(_WIN32)
// (On Windows the job the workers are in ends them with a killed player.)
TEST(UnseenWorker, AClipWorkerWhosePlayerIsKilledRemovesItsPartFile)
{
    TempDir dir;
    const std::string socket = dir.file("mpv.sock");
    xtest::Background player("env -C '" + dir.path() + "' SDL_VIDEODRIVER=offscreen '" + demo + "' --data '" +
                                 data_dir + "' --no-remember --pause-at 100 --input-ipc-server='" + socket + "'",
                             dir.path());
    xtest::JsonIpcClient client(socket);
    ASSERT_TRUE(client.connected()) << player.err();
    // Once it holds its frame (a clip needs one on the screen).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (client.command({"get_property", "pause"})["data"] != true ||
           client.command({"get_property", "estimated-frame-number"})["data"] != 100) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << player.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(client.command({"set_property", "ab-loop-a", 0})["error"], "success");
    EXPECT_EQ(client.command({"set_property", "ab-loop-b", 40})["error"], "success");
    EXPECT_EQ(client.command({"clip-to-file", dir.file("long.mp4")})["error"], "success");
    ASSERT_TRUE(wait_for_file(dir.path(), ".part", true, 60)) << player.err();
    player.stop(SIGKILL);
    // Its worker's input has closed with it: the run stops and the
    // recording removes what it had written.
    EXPECT_TRUE(wait_for_file(dir.path(), ".part", false, 60)) << directory_listing(dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir.file("long.mp4")));
}
#endif
