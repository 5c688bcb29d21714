// A recording never destroys a file: re-recording over an existing file and
// stopping it by a signal, a second signal, SIGKILL or a full disk leaves
// the old file byte for byte as it was.
#ifdef DEMO_HAVE_VIDEO

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "support/demo_on_terminal.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";

std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// A short recording to be overwritten.
std::string make_old_file(const std::string& path)
{
    const ProcessResult r = run_process(demo + data + " --end-at 2 --record '" + path + "'");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string old = read_file(path);
    EXPECT_FALSE(old.empty());
    return old;
}

}  // namespace

TEST(VideoKeep, SignalsDuringAReRecordingLeaveTheOldFile)
{
    const struct {
        const char* name;
        std::vector<int> signals;
        bool clean;  // the program ends itself and removes its temporary file
    } cases[] = {
        {"Ctrl-C", {SIGINT}, true},
        {"SIGTERM", {SIGTERM}, true},
        {"a second Ctrl-C", {SIGINT, SIGINT}, false},
        {"SIGKILL", {SIGKILL}, false},
    };
    for (const char* file : {"a.mkv", "a.mp4"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(file) + ", " + c.name);
            const TempDir temp;
            const std::string path = temp.file(file);
            const std::string old = make_old_file(path);
            DemoOnTerminal run(demo, DEMO_DATA_DIR, {"--record", path});
            ASSERT_TRUE(run.started()) << std::strerror(errno);
            std::string screen;
            ASSERT_TRUE(run.wait_for_progress(screen)) << screen;
            for (const int signal : c.signals)
                ASSERT_EQ(kill(run.pid(), signal), 0);
            while (run.read_more(screen)) {
            }
            const int status = run.wait();
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 128 + c.signals[0]) << screen;
            } else {
                EXPECT_TRUE(WIFSIGNALED(status));
            }
            EXPECT_TRUE(read_file(path) == old) << "the old file changed";
            if (c.clean || WIFEXITED(status)) {
                EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{file});
                continue;
            }
            // The next recording to that name says what was left, and
            // leaves it (another recording could be writing it).
            const std::vector<std::string> left = names_in(temp.path());
            ASSERT_EQ(left.size(), 2u);
            const std::string part = left[0] == file ? left[1] : left[0];
            const ProcessResult again = run_process(demo + data + " --end-at 2 --record '" + path + "'");
            EXPECT_EQ(again.exit_status, 0) << again.err;
            EXPECT_NE(again.err.find("'" + temp.file(part) + "' ("), std::string::npos) << again.err;
            EXPECT_NE(again.err.find("left by a recording that was killed"), std::string::npos) << again.err;
            EXPECT_EQ(names_in(temp.path()), left);
        }
    }
}

TEST(VideoKeep, BinaryVideoIsNotWrittenToATerminal)
{
    // script(1) gives the demo a terminal as its standard output.
    const ProcessResult r = run_process("script -qec \"" + demo + data + " --record - --format nut\" /dev/null");
    EXPECT_EQ(r.exit_status, 2) << r.out;
    EXPECT_NE(r.out.find("which is a terminal"), std::string::npos) << r.out;
    EXPECT_LT(r.out.size(), 300u) << "one line, no video";
}

// RLIMIT_FSIZE with SIGXFSZ ignored: a write past the limit fails with
// EFBIG, as on a full disk.
TEST(VideoKeep, AFullDiskDuringAReRecordingLeavesTheOldFile)
{
    for (const char* file : {"a.mkv", "a.webm", "a.gif"}) {  // a GIF is written by giflib
        SCOPED_TRACE(file);
        const TempDir temp;
        const std::string path = temp.file(file);
        const std::string old = make_old_file(path);
        const ProcessResult r = run_process("ulimit -f 400; trap '' XFSZ; exec " + demo + data +
                                            " --end-at 200 --record '" + path + "'");
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(read_file(path) == old) << "the old file changed";
        EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{file});
    }
}

// A finished recording replaces the old file and leaves nothing else.
TEST(VideoKeep, AFinishedReRecordingReplacesTheOldFile)
{
    const TempDir temp;
    const std::string path = temp.file("a.mkv");
    const std::string old = make_old_file(path);
    const ProcessResult r = run_process(demo + data + " --end-at 5 --record '" + path + "'");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_GT(read_file(path).size(), old.size());
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"a.mkv"});
}

#endif  // DEMO_HAVE_VIDEO
