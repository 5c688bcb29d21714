// A data file shorter than its scene reads is named once, with its size and
// what is missing; complete files give no word.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/data_warnings.h"
#include "support/temp_dir.h"
#include "support/process.h"

namespace fs = std::filesystem;

// Each case copies the three data files into a directory of its own, cuts some of them and
// compares the warnings returned for that directory with the expected list, by count, order and
// text. A last part checks that a longer file and absent ones give an empty list.
TEST(DataWarnings, ShortFilesAreNamedOnceWithWhatIsMissing)
{
    const struct {
        std::vector<std::pair<const char*, uintmax_t>> cut;  // file, new size
        std::vector<std::string> expected;                   // in this order
    } cases[] = {
        {{}, {}},
        {{{"qurak.bmp", 100}}, {"'qurak.bmp' in '%' is 100 bytes, 64978 short of the 65078 the lens scene reads"}},
        {{{"qurak.bmp", 65077}}, {"'qurak.bmp' in '%' is 65077 bytes, 1 short of the 65078"}},
        {{{"plavik.dat", 0}}, {"'plavik.dat' in '%' is 0 bytes, 2304 short of the 2304 the swarm scene reads"}},
        {{{"kelvine.dat", 191}}, {"'kelvine.dat' in '%' is 191 bytes, 1 short of the 192 the cloud scene reads"}},
        {{{"plavik.dat", 1536}, {"kelvine.dat", 96}, {"qurak.bmp", 1078}},
         {"'plavik.dat' in '%' is 1536 bytes, 768 short", "'kelvine.dat' in '%' is 96 bytes, 96 short",
          "'qurak.bmp' in '%' is 1078 bytes, 64000 short"}},
    };
    for (const auto& c : cases) {
        const TempDir temp;
        const std::string dir = temp.path();
        for (const char* name : {"plavik.dat", "kelvine.dat", "qurak.bmp"})
            fs::copy_file(fs::path(DEMO_DATA_DIR) / name, fs::path(dir) / name);
        // The cuts work on the copies, so the files in DEMO_DATA_DIR keep their size for the next
        // case.
        for (const auto& [name, size] : c.cut)
            fs::resize_file(fs::path(dir) / name, size);
        const std::vector<std::string> warnings = data_short_file_warnings(dir);
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(warnings.size(), c.expected.size()) << (warnings.empty() ? "" : warnings[0]);
        for (size_t i = 0; i < warnings.size(); ++i) {
            std::string expected = c.expected[i];
            // The directory is known only at run time, so it replaces the one '%' each expected
            // text holds; without a '%', replace would throw.
            expected.replace(expected.find('%'), 1, dir);
            // A substring is enough, so an expected text may stop early, as at "768 short" (2304 -
            // 1536).
            EXPECT_NE(warnings[i].find(expected), std::string::npos) << warnings[i];
            EXPECT_EQ(warnings[i].find('\n'), std::string::npos);
        }
    }
    // Longer files and missing ones are not this check's business.
    const TempDir temp;
    const std::string dir = temp.path();
    fs::copy_file(fs::path(DEMO_DATA_DIR) / "kelvine.dat", fs::path(dir) / "kelvine.dat");
    // Growing the copy to 576 bytes covers the longer file, while the other two were not copied
    // here.
    fs::resize_file(fs::path(dir) / "kelvine.dat", 192 * 3);
    EXPECT_TRUE(data_short_file_warnings(dir).empty());
}
