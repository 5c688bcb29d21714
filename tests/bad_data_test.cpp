// The whole demo, headless, with one data file replaced by an empty,
// truncated, oversized or garbage version, or left out: the run either
// reaches the end (the credit line and every frame) or stops with one clear
// line on stderr that names the file. A crash, a hang or a sanitizer report
// fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the demo executable once for every pairing of a data file with a way of spoiling it. The
// suite's parameters come from all_cases, and each test fills its own temporary directory with
// copies of the data files, one of them altered or left out. It then starts the demo on that
// directory under a time limit and judges the exit status, the output and the number of checksum
// lines.
constexpr size_t DEMO_TOTAL_FRAMES = TIMELINE_FRAMES;

// Pseudo-random bytes (a fixed linear congruential sequence), so that every
// run sees the same garbage.
std::string garbage(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on.
    uint32_t state = seed * 2654435761u + 12345u;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat after very few steps.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

struct Variant {
    const char* name;
    std::function<std::string(const std::string& original)> make;
    // Separates a missing file from an empty one; when false, `make` is never called.
    bool written = true;  // false: the file is left out
};

const std::vector<Variant>& variants()
{
    // Built once and never changed, so the indices stored in Case stay valid.
    static const std::vector<Variant> table = {
        {"empty", [](const std::string&) { return std::string(); }},
        {"single_byte", [](const std::string& o) { return o.substr(0, 1); }},
        {"half", [](const std::string& o) { return o.substr(0, o.size() / 2); }},
        {"one_byte_short", [](const std::string& o) { return o.substr(0, o.size() - 1); }},
        {"oversized", [](const std::string& o) { return o + garbage(4 << 20, 1); }},
        {"garbage", [](const std::string& o) { return garbage(o.size(), 2); }},
        {"all_ff", [](const std::string& o) { return std::string(o.size(), '\xff'); }},
        {"missing", [](const std::string&) { return std::string(); }, false},
    };
    return table;
}

struct Case {
    std::string file;
    size_t variant;
};

// GoogleTest finds this by its name and uses it to print the parameter in failure messages.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.file << " " << variants()[c.variant].name;
}

std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    for (const char* file : DEMO_DATA_FILES)
        for (size_t v = 0; v < variants().size(); ++v)
            cases.push_back({file, v});
    return cases;
}

std::string case_name(const testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.file + "_" + variants()[info.param.variant].name;
    // Test names may hold only letters, digits and underscores, so plavik.dat with "half" becomes
    // plavik_dat_half.
    for (char& c : name)
        if (c == '.')
            c = '_';
    return name;
}

size_t count_lines(const std::string& text)
{
    size_t lines = 0;
    // Counts newlines, so a last line without one is not counted, and an error message lacking its
    // newline fails the one-line check.
    for (char c : text)
        lines += c == '\n';
    return lines;
}

bool has_sanitizer_report(const std::string& err)
{
    return err.find("Sanitizer") != std::string::npos ||
           err.find("runtime error") != std::string::npos;
}

class BadDataFile : public testing::TestWithParam<Case> {
protected:
    // Must be declared before dir_, which is initialised from it.
    const TempDir temp_;
    const std::string dir_ = temp_.path();
};

TEST_P(BadDataFile, RunsToTheEndOrFailsWithOneClearLine)
{
    const Case& c = GetParam();
    for (const char* file : DEMO_DATA_FILES) {
        const std::string original = read_file(std::string(DEMO_DATA_DIR) + "/" + file);
        // The shortened variants need at least one byte to cut, so an empty or unreadable original
        // stops the test here.
        ASSERT_FALSE(original.empty()) << "missing data file " << file;
        // c.file is a std::string, so this compares the text and not the pointers.
        if (file == c.file && !variants()[c.variant].written)
            continue;
        std::ofstream out(dir_ + "/" + file, std::ios::binary);
        out << (file == c.file ? variants()[c.variant].make(original) : original);
        ASSERT_TRUE(out.good());
    }

    const std::string sums = dir_ + "/checksums.txt";
    const ProcessResult run = run_process("timeout 300 '" + std::string(DEMO_EXECUTABLE) +
                                          "' --data '" + dir_ + "' --checksums '" + sums + "'");
    // Checked before the exit status, since a sanitizer can end the program with status 1, which
    // would pass for an orderly refusal, or report and carry on to status 0.
    ASSERT_FALSE(has_sanitizer_report(run.err)) << run.err;
    // 124 is what timeout returns when it had to stop the program.
    ASSERT_NE(run.exit_status, 124) << "the demo did not finish within 300 s";
    // timeout passes on a crash as 128 + the signal number.
    ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 1)
        << "exit status " << run.exit_status
        << (run.exit_status > 128 ? " (ended by signal " + std::to_string(run.exit_status - 128) + ")"
                                  : std::string())
        << "\n" << run.err;

    if (run.exit_status == 0) {
        EXPECT_EQ(run.out, DEMO_CREDIT_LINE);
        // One checksum line is expected per frame, so a run that ends early with status 0 still
        // fails.
        EXPECT_EQ(count_lines(read_file(sums)), DEMO_TOTAL_FRAMES);
    } else {
        EXPECT_EQ(count_lines(run.err), 1u) << run.err;
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix.
        EXPECT_EQ(run.err.rfind("vgademo: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.file), std::string::npos)
            << "the error line should name the file: " << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDataFile, BadDataFile, testing::ValuesIn(all_cases()), case_name);

}  // namespace
