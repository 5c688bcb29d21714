// The whole demo, headless with the committed data files, against the
// committed checksums of every frame (tests/golden/checksums.txt). When a
// change of the picture is intended, scripts/regenerate-golden.sh rewrites
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "demo/timeline.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

const std::string GOLDEN_FILE = std::string(DEMO_DATA_DIR) + "/../tests/golden/checksums.txt";

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Names a frame of the whole run by its scene and the scene's own frame
// counter: the swarm counts 0..4399, the cloud 1..1025, the lens 0..1680.
std::string golden_frame_name(uint64_t frame)
{
    return timeline_frame_name(frame);
}

// The first line where the two lists differ, described with its frame and
// scene; empty when they are equal.
std::string golden_first_difference(const std::vector<std::string>& expected,
                                    const std::vector<std::string>& actual)
{
    const size_t common = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < common; ++i) {
        if (expected[i] == actual[i])
            continue;
        return "first difference at line " + std::to_string(i + 1) + ", " +
               golden_frame_name(i) + ":\n  golden: " + expected[i] + "\n  run:    " + actual[i];
    }
    if (expected.size() != actual.size())
        return "the run has " + std::to_string(actual.size()) + " frames, the golden file " +
               std::to_string(expected.size()) + "; the first missing or extra one is " +
               golden_frame_name(common);
    return {};
}

}  // namespace

TEST(GoldenFrames, NamesTheSceneOfAFrame)
{
    EXPECT_EQ(golden_frame_name(0), "frame 0 (swarm frame 0)");
    EXPECT_EQ(golden_frame_name(4399), "frame 4399 (swarm frame 4399)");
    EXPECT_EQ(golden_frame_name(4400), "frame 4400 (cloud frame 1)");
    EXPECT_EQ(golden_frame_name(5424), "frame 5424 (cloud frame 1025)");
    EXPECT_EQ(golden_frame_name(5425), "frame 5425 (lens frame 0)");
    EXPECT_EQ(golden_frame_name(7105), "frame 7105 (lens frame 1680)");
    EXPECT_EQ(golden_frame_name(7106), "frame 7106 (past the last scene)");
}

TEST(GoldenFrames, ReportsTheFirstDifferenceOrAMissingFrame)
{
    const std::vector<std::string> golden{"0 00000000 11111111", "1 22222222 33333333"};
    EXPECT_EQ(golden_first_difference(golden, golden), "");
    EXPECT_EQ(golden_first_difference(golden, {"0 00000000 11111111", "1 22222222 33333334"}),
              "first difference at line 2, frame 1 (swarm frame 1):\n"
              "  golden: 1 22222222 33333333\n  run:    1 22222222 33333334");
    EXPECT_EQ(golden_first_difference(golden, {"0 00000000 11111111"}),
              "the run has 1 frames, the golden file 2; the first missing or extra one is "
              "frame 1 (swarm frame 1)");
}

TEST(GoldenFrames, WholeDemoMatchesTheCommittedChecksums)
{
    const std::string golden_text = read_file(GOLDEN_FILE);
    // The file is committed: without it nothing guards the frames, which is
    // a failure, not a reason to skip.
    ASSERT_FALSE(golden_text.empty()) << "no golden checksums at " << GOLDEN_FILE
                                      << ": restore tests/golden/checksums.txt from git (or run "
                                         "scripts/regenerate-golden.sh and commit it)";

    const TempDir temp;
    const std::string sums = temp.file("checksums.txt");
    const ProcessResult run = run_process(std::string("timeout 600 '") + DEMO_EXECUTABLE +
                                          "' --data '" + DEMO_DATA_DIR + "' --checksums '" +
                                          sums + "'");
    const std::string actual_text = read_file(sums);
    ASSERT_EQ(run.exit_status, 0) << run.err;

    const std::string difference =
        golden_first_difference(split_lines(golden_text), split_lines(actual_text));
    if (!difference.empty())
        ADD_FAILURE() << difference
                      << "\nIf the change of the picture is intended, run "
                         "scripts/regenerate-golden.sh and commit tests/golden/checksums.txt.";
}
