// Every file the program and its tools write, on a full disk and past a
// file-size limit: the command fails with one line giving the file and the
// reason, an existing file of that name stays as it was, and nothing else is
// left in its directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/full_disk.h"
#include "support/process.h"

namespace {

struct OutputCase {
    const char* name;
    const char* target;   // inside the test's directory; made "old" first
    const char* command;  // %D is the directory, %T the target
    bool over_512_bytes;  // big enough to pass a one-block ulimit -f
};

const std::string demo = std::string(DEMO_EXECUTABLE) + " --data '" + DEMO_DATA_DIR + "'";
const std::string tools = DEMO_TOOLS_DIR;

const OutputCase output_cases[] = {
    {"checksums", "out.crc", "@demo --checksums %T --end-at 100", true},
    {"frames", "fr/frame-00000.png", "@demo --frames %D/fr --only 0", true},
    {"make_qurak", "qurak.bmp", "@tools/make_qurak %T", true},
    {"make_plavik", "plavik.dat", "@tools/make_plavik %T", true},
    {"make_kelvine", "kelvine.dat", "@tools/make_kelvine %T", false},
};

std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string command_for(const OutputCase& c, const std::string& dir)
{
    std::string command = replace_all(c.command, "@demo", demo);
    command = replace_all(command, "@tools", tools);
    command = replace_all(command, "%T", "'" + dir + "/" + c.target + "'");
    return replace_all(command, "%D", "'" + dir + "'");
}

std::string prepare(const OutputCase& c, const std::string& dir)
{
    const std::string target = dir + "/" + c.target;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::ofstream(target) << "old";
    return target;
}

void expect_refused_whole(const OutputCase& c, const std::string& dir, const std::string& target,
                          const ProcessResult& r, const std::string& reason)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("cannot write '"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::filesystem::path(c.target).filename().string() + "': " + reason),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(target), "old");
    const std::string parent = std::filesystem::path(target).parent_path().string();
    EXPECT_EQ(directory_listing(parent), std::filesystem::path(c.target).filename().string() + "\n");
    (void)dir;
}

}  // namespace

TEST(OutputFullDisk, FileSizeLimitLeavesEveryOldOutputWhole)
{
    for (const OutputCase& c : output_cases) {
        if (!c.over_512_bytes)
            continue;  // smaller than the smallest limit the shell can set
        const TempDir temp;
        const std::string target = prepare(c, temp.path());
        const ProcessResult r = run_process(file_size_limited(command_for(c, temp.path()), 1));
        expect_refused_whole(c, temp.path(), target, r, "File too large");
    }
}

TEST(OutputFullDisk, FullDiskLeavesEveryOldOutputWhole)
{
    for (const OutputCase& c : output_cases) {
        // One page: the old file fills it.
        const SmallDisk disk(4096);
        if (!disk.unavailable().empty())
            GTEST_SKIP() << disk.unavailable();
        const std::string target = prepare(c, disk.path());
        const ProcessResult r = run_process(command_for(c, disk.path()));
        expect_refused_whole(c, disk.path(), target, r, "No space left on device");
    }
}
