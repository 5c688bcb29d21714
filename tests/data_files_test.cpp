// The host's data files as the logic reads them: each open a stream of the
// checked file with a position of its own (on every system: the Windows
// build runs this too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "host/data_dir.h"
#include "support/process.h"

namespace {

// Equal bytes, or where they first differ (not the 65 KB of a picture).
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want)
{
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (diff.first == got.end() && diff.second == want.end())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.size() << " bytes against " << want.size()
                                         << ", first different at byte " << (diff.first - got.begin());
}

struct Closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, Closer>;

}  // namespace

TEST(DataFiles, EveryOpenIsAStreamOfItsOwnThatSeeks)
{
    std::string error;
    const std::unique_ptr<DataFiles> files = DataFiles::open(DEMO_DATA_DIR, error);
    ASSERT_TRUE(files) << error;
    const std::string picture = read_file(std::string(DEMO_DATA_DIR) + "/qurak.bmp");
    const Stream first(files->open("qurak.bmp"));
    ASSERT_TRUE(first);
    char head[54];
    ASSERT_EQ(std::fread(head, 1, sizeof head, first.get()), sizeof head);
    // A second stream of the same file neither starts where the first is
    // nor moves it.
    const Stream second(files->open("qurak.bmp"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(same_bytes(rest_of(second.get()), picture));
    EXPECT_TRUE(same_bytes(rest_of(first.get()), picture.substr(sizeof head)));
    // Seeks from each end (the picture's loader seeks to its colour table).
    ASSERT_EQ(std::fseek(second.get(), 1078, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(second.get()), static_cast<unsigned char>(picture[1078]));
    ASSERT_EQ(std::fseek(second.get(), -2, SEEK_END), 0);
    EXPECT_EQ(rest_of(second.get()), picture.substr(picture.size() - 2));
    ASSERT_EQ(std::fseek(second.get(), -10, SEEK_CUR), 0);
    EXPECT_EQ(std::ftell(second.get()), static_cast<long>(picture.size()) - 10);
    EXPECT_NE(std::fseek(second.get(), -1, SEEK_SET), 0) << "before the start";
    ASSERT_EQ(std::fseek(second.get(), 1 << 30, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(second.get()), EOF) << "past the end";

    // A name that is none of the data files is not opened anywhere.
    errno = 0;
    EXPECT_EQ(files->open("../qurak.bmp"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}
