// One rule for bad recording options: every unknown or out-of-range value
// exits with status 2 and one line naming it, before the demo starts or
// anything is written.
#ifdef DEMO_HAVE_VIDEO

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

const std::string demo = DEMO_EXECUTABLE;
// Starts with a space so it can be appended straight to the program's path; the single quotes keep
// a directory name with spaces as one shell word.
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";

}  // namespace

TEST(VideoOptions, EveryBadValueExitsWithTwoBeforeWriting)
{
    const struct {
        // The first word completes the output path and the rest become further options: "a.mp4
        // --crf 55" runs as --record DIR/a.mp4 --crf 55.
        const char* args;  // after --record DIR/
        // Matched as a substring of standard error, so a row needs only the part that tells its
        // error apart.
        const char* message;
    } cases[] = {
        {"a.mp4 --preset bogus", "unknown --preset 'bogus'"},
        {"a.webm --preset bogus", "unknown --preset 'bogus'"},
        {"a.mp4 --crf 55", "--crf 55 is outside libx264's range 0..51"},
        {"a.mp4 --crf -1", "bad --crf '-1'"},
        {"a.webm --crf 99", "bad --crf '99'"},
        {"a.mp4 --crf 0", "use .mkv or .avi"},
        {"a.mkv --crf 20", "--crf is for .mp4 and .webm"},
        {"a.mp4 --chroma 422", "bad --chroma '422'"},
        {"a.webm --chroma 444", "--chroma 444 is for .mp4"},
        {"a.mp4 --record-size 7680x4800", "exceeds every H.264 level"},
        {"a.mp4 --record-size 3840x2400", "needs H.264 level 6"},
        {"a.mp4 --record-size 640x401", "bad --record-size"},
        {"a.gif --record-size 1920x1080", "whole multiples of 320x200"},
        {"a.mp4 --record-rate 0", "bad --record-rate '0'"},
        {"a.gif --record-rate 30", "50 frames per second"},
        {"a.gif --preset fast", "--preset is for .mp4 and .webm"},
        {"a.flv", "unknown file type"},
        {"a.mkv --format nut", "--format is for --record -"},
        {"a.mkv --force-level", "--force-level is for .mp4"},
        {"a.gif", "give --end-at to record more than 1000"},
        {"a.apng --start-at 5000", "give --end-at to record more than 1000"},
    };
    // One directory serves all the rows, so a file left by one row also fails the rows after it;
    // the first failing trace names the culprit.
    const TempDir temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The arguments stay unquoted so that the shell splits them into words.
        const ProcessResult r = run_process(demo + data + " --record " + temp.path() + "/" + c.args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "");
        // Counts newlines, so a message lacking its final newline fails just as two lines do.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Checks for any entry, not just the named file, so a leftover temporary file fails too.
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    }
    // Standard output needs a container named.
    for (const char* args : {"-", "- --format avi"}) {
        SCOPED_TRACE(args);
        // No directory here: "-" itself is the value of --record.
        const ProcessResult r = run_process(demo + data + " --record " + args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--format"), std::string::npos) << r.err;
    }
}

#endif  // DEMO_HAVE_VIDEO
