// AtomicFile: a file is replaced whole or left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/atomic_file.h"
#include "support/full_disk.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Checks through real files that AtomicFile changes its target only on a successful commit. Most
// tests put an old file in place, write through an AtomicFile, then compare the target's text and
// the directory listing, which would betray a leftover temporary file. Failures are provoked with
// a missing directory, a directory as target, a file size limit and a full disk.
void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// 256 KiB, well over both the 32 KiB file limit and the 64 KiB disk used below, so neither can
// hold it.
const std::vector<uint8_t> big(256 * 1024, 0x5a);

}  // namespace

TEST(AtomicFile, CommitReplacesTheTargetAndLeavesNoTemporaryFile)
{
    const TempDir temp;
    const std::string target = temp.file("out.txt");
    write_text(target, "old");
    AtomicFile out;
    ASSERT_EQ(out.open(target), "");
    EXPECT_TRUE(out.write(std::string_view("new ")));
    EXPECT_TRUE(out.write(std::span<const uint8_t>(big)));
    // Until the commit the old file is there, and the new bytes sit beside it.
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(std::filesystem::path(out.temp_path()).parent_path(), temp.path());
    ASSERT_EQ(out.commit(), "");
    EXPECT_EQ(read_file(target).size(), 4 + big.size());
    EXPECT_EQ(directory_listing(temp.path()), "out.txt\n");
}

TEST(AtomicFile, WithoutCommitTheTargetStaysAndTheTemporaryFileGoes)
{
    const TempDir temp;
    const std::string target = temp.file("out.txt");
    write_text(target, "old");
    {
        // The inner block matters: the uncommitted file is cleaned up when its owner is destroyed,
        // which must happen before the checks.
        AtomicFile out;
        ASSERT_EQ(out.open(target), "");
        out.write(std::string_view("half"));
        AtomicFile moved = std::move(out);  // the moved-to owner removes it
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(directory_listing(temp.path()), "out.txt\n");
    {
        AtomicFile fresh;
        // With no earlier file, an abandoned write must not leave an empty target behind either.
        ASSERT_EQ(fresh.open(temp.file("new.txt")), "");
    }
    EXPECT_EQ(directory_listing(temp.path()), "out.txt\n");
}

TEST(AtomicFile, ErrorsNameTheFileAndTheReason)
{
    const TempDir temp;
    AtomicFile missing_dir;
    EXPECT_EQ(missing_dir.open(temp.file("no/such.txt"), "such.txt"),
              "cannot create 'such.txt': No such file or directory");

    // A directory in the target's place: the rename fails, the directory stays.
    std::filesystem::create_directory(temp.file("dir"));
    AtomicFile over_dir;
    // Opening succeeds because the temporary file only sits beside the target; the clash shows at
    // the commit.
    ASSERT_EQ(over_dir.open(temp.file("dir")), "");
    over_dir.write(std::string_view("x"));
    EXPECT_EQ(over_dir.commit(), "cannot write '" + temp.file("dir") + "': Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(temp.file("dir")));
    // over_dir is still alive here, so the failed commit itself must have removed the temporary
    // file.
    EXPECT_EQ(directory_listing(temp.path()), "dir\n");

    AtomicFile never_opened;
    EXPECT_NE(never_opened.commit().find("not open"), std::string::npos);
}

TEST(AtomicFile, FileSizeLimitLeavesTheOldFileWhole)
{
    const TempDir temp;
    const std::string target = temp.file("out.bin");
    write_text(target, "old");
    // Declared outside the block so that the message outlives both the file and the limit.
    std::string error;
    {
        const FileSizeLimit limit(32 * 1024);
        AtomicFile out;
        ASSERT_EQ(out.open(target, "out.bin"), "");
        // The result is ignored on purpose: whenever the limit is hit, the commit has to report
        // it.
        out.write(std::span<const uint8_t>(big));
        error = out.commit();
    }
    EXPECT_EQ(error, "cannot write 'out.bin': File too large");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(directory_listing(temp.path()), "out.bin\n");
}

TEST(AtomicFile, FullDiskLeavesTheOldFileWhole)
{
    const SmallDisk disk(64 * 1024);
    // A small disk cannot be set up everywhere, so the test is skipped with the reason instead of
    // failing.
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const std::string target = disk.file("out.bin");
    write_text(target, "old");
    AtomicFile out;
    ASSERT_EQ(out.open(target, "out.bin"), "");
    out.write(std::span<const uint8_t>(big));
    EXPECT_EQ(out.commit(), "cannot write 'out.bin': No space left on device");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(directory_listing(disk.path()), "out.bin\n");
}
