// The demo program as a user runs it: exit status, the credit line, the
// headless outputs and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "demo/demo.h"
#include "host/options.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {
const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";
}  // namespace

TEST(Host, HeadlessRunPrintsOnlyTheCreditLine)
{
    const ProcessResult r = run_process(demo + " --headless" + data);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, DEMO_CREDIT_LINE);
    EXPECT_EQ(std::string(DEMO_CREDIT_LINE).size(), 77u);
    EXPECT_EQ(r.err, "");
}

TEST(Host, ChecksumsAndPngFramesOfAHeadlessRun)
{
    const TempDir temp;
    const std::string& dir = temp.path();
    const ProcessResult r = run_process(demo + data + " --checksums " + dir + "/out.crc --frames " +
                                        dir + "/png --only 0,2-3");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::istringstream lines(read_file(dir + "/out.crc"));
    const std::regex format("(0|[1-9][0-9]*) [0-9a-f]{8} [0-9a-f]{8}");
    std::string line;
    uint64_t n = 0;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::regex_match(line, format)) << line;
        EXPECT_EQ(line.substr(0, line.find(' ')), std::to_string(n));
        ++n;
    }
    if (n >= 4) {
        for (const char* name : {"frame-00000.png", "frame-00002.png", "frame-00003.png"}) {
            const std::string png = read_file(dir + "/png/" + name);
            EXPECT_EQ(png.substr(1, 3), "PNG") << name;
        }
        EXPECT_FALSE(std::filesystem::exists(dir + "/png/frame-00001.png"));
    }
}

TEST(Host, MissingDataDirectoryFailsWithOneLineNamingTheFile)
{
    const ProcessResult r = run_process(demo + " --data /nonexistent --headless");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("plavik.dat"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/nonexistent"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file"), std::string::npos) << r.err;
}

TEST(Host, BadCommandLinesAreRejected)
{
    const char* bad[][2] = {
        {"--frobnicate", "unknown option"},
        {"--checksums", "needs a value"},
        {"--frames x --only 5-2", "bad frame list"},
        {"--only 1", "--only needs --frames"},
    };
    for (const auto& [args, message] : bad) {
        std::vector<std::string> words;
        std::istringstream in(args);
        for (std::string w; in >> w;)
            words.push_back(w);
        std::string error;
        EXPECT_FALSE(host_parse_options(words, error)) << args;
        EXPECT_NE(error.find(message), std::string::npos) << args << ": " << error;
    }
    const ProcessResult r = run_process(demo + " --frobnicate");
    EXPECT_EQ(r.exit_status, 2);
}

TEST(Host, HelpAndVersion)
{
    const ProcessResult help = run_process(demo + " --help");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("--checksums FILE"), std::string::npos);
    const ProcessResult version = run_process(demo + " --version");
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("vgademo ", 0), 0u);
}

// The program laid out as `cmake --install` does (PREFIX/bin/vgademo,
// PREFIX/share/vgademo/) finds its data through its own path, from any
// working directory. The installed lens picture here has its pixels
// inverted, so the checksums tell which data a run used.
TEST(Host, InstalledProgramFindsTheDataBesideItsOwnPath)
{
    namespace fs = std::filesystem;
    const TempDir temp;
    const fs::path prefix = temp.path();
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "vgademo");
    fs::copy_file(demo, prefix / "bin" / "vgademo");
    for (const char* name : DEMO_DATA_FILES)
        fs::copy_file(fs::path(DEMO_DATA_DIR) / name, prefix / "share" / "vgademo" / name);
    {
        const fs::path picture = prefix / "share" / "vgademo" / "qurak.bmp";
        std::string bytes = read_file(picture);
        ASSERT_GT(bytes.size(), 1078u);
        for (size_t i = 1078; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(255 - static_cast<uint8_t>(bytes[i]));
        std::ofstream(picture, std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::string installed = (prefix / "bin" / "vgademo").string();
    auto checksums = [&](const std::string& cwd, const std::string& args) {
        const std::string out = (prefix / "run.crc").string();
        const ProcessResult r =
            run_process("cd '" + cwd + "' && '" + installed + "' --checksums " + out + args);
        EXPECT_EQ(r.exit_status, 0) << cwd << args << ": " << r.err;
        return read_file(out);
    };
    const std::string own_data = checksums("/", "");
    const std::string source_data = checksums("/", data);
    ASSERT_FALSE(own_data.empty());
    EXPECT_NE(own_data, source_data) << "the installed data was not used";
    EXPECT_EQ(checksums(prefix.string(), ""), own_data) << "another working directory";
    EXPECT_EQ(checksums(DEMO_DATA_DIR, ""), source_data) << "a working directory with data comes first";
}
