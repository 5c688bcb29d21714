// AtomicFile: a file is replaced whole or left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "run/atomic_file.h"
#if !defined(_WIN32)
#include "support/full_disk.h"
#endif
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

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
        AtomicFile out;
        ASSERT_EQ(out.open(target), "");
        out.write(std::string_view("half"));
        AtomicFile moved = std::move(out);  // the moved-to owner removes it
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(directory_listing(temp.path()), "out.txt\n");
    {
        AtomicFile fresh;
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

    // A directory in the target's place stays.
    std::filesystem::create_directory(temp.file("dir"));
    AtomicFile over_dir;
    EXPECT_EQ(over_dir.open(temp.file("dir"), "dir"), "cannot create 'dir': Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(temp.file("dir")));
    EXPECT_EQ(directory_listing(temp.path()), "dir\n");

    AtomicFile never_opened;
    EXPECT_NE(never_opened.commit().find("not open"), std::string::npos);
}

// Links, FIFOs, file-size limits and a small tmpfs are POSIX's; the cases
// above run on Windows too.
#if !defined(_WIN32)
TEST(AtomicFile, LinksStayAndDevicesAndPipesAreWrittenInPlace)
{
    const TempDir temp;
    // A link to a file: the file it leads to is replaced, the link stays.
    std::ofstream(temp.file("real.txt")) << "old";
    std::filesystem::create_symlink("real.txt", temp.file("link.txt"));
    AtomicFile via_link;
    ASSERT_EQ(via_link.open(temp.file("link.txt")), "");
    via_link.write(std::string_view("new"));
    ASSERT_EQ(via_link.commit(), "");
    EXPECT_TRUE(std::filesystem::is_symlink(temp.file("link.txt")));
    EXPECT_EQ(read_file(temp.file("real.txt")), "new");
    EXPECT_EQ(directory_listing(temp.path()), "link.txt\nreal.txt\n");

    // A device is written as it is, never replaced (no file beside /dev/null).
    AtomicFile device;
    ASSERT_EQ(device.open("/dev/null"), "");
    device.write(std::span<const uint8_t>(big));
    EXPECT_EQ(device.commit(), "");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    // A FIFO: the bytes reach its reader.
    const std::string fifo = temp.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With its reader already there, opening for writing does not wait; the
    // few bytes fit the pipe's buffer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    AtomicFile writer;
    EXPECT_EQ(writer.open(fifo), "");
    writer.write(std::string_view("through the pipe"));
    EXPECT_EQ(writer.commit(), "");
    char got[64] = {};
    const ssize_t n = ::read(reader, got, sizeof got);
    ::close(reader);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "through the pipe");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(AtomicFile, FileSizeLimitLeavesTheOldFileWhole)
{
    const TempDir temp;
    const std::string target = temp.file("out.bin");
    write_text(target, "old");
    std::string error;
    {
        const FileSizeLimit limit(32 * 1024);
        AtomicFile out;
        ASSERT_EQ(out.open(target, "out.bin"), "");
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
#endif  // !_WIN32
