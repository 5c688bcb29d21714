// The demo program as a user runs it: exit status, the credit line, the
// headless outputs and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "host/options.h"
#include "run/commands.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {
// Kept as a bare path without quotes, because the tests use it both as the start of a shell
// command and as the source file for fs::copy_file; quotes in the string would break the copy.
const std::string demo = DEMO_EXECUTABLE;
// The leading space lets this be appended straight after the program or after other options, and
// the single quotes keep a folder name with spaces as one shell word.
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";
}  // namespace

TEST(Host, HeadlessRunPrintsOnlyTheCreditLine)
{
    const ProcessResult r = run_process(demo + " --headless" + data);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, DEMO_CREDIT_LINE);
    // The comparison above uses the same macro on both sides of the build, so it would still pass
    // if the line's text changed; the fixed length notices most such edits.
    EXPECT_EQ(std::string(DEMO_CREDIT_LINE).size(), 77u);
    EXPECT_EQ(r.err, "");
}

TEST(Host, ChecksumsAndPngFramesOfAHeadlessRun)
{
    const TempDir temp;
    const std::string& dir = temp.path();
    // The list mixes a single frame with a range and leaves out frame 1, so the folder listing at
    // the end shows that the selection was obeyed. It limits the PNG files alone: the checksums
    // are still expected for the whole run.
    const ProcessResult r = run_process(demo + data + " --checksums " + dir + "/out.crc --frames " +
                                        dir + "/png --only 0,2-3");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::istringstream lines(read_file(dir + "/out.crc"));
    // A frame number without leading zeros, then two checksums of exactly eight lower-case hex
    // digits, with single spaces between. regex_match must cover the whole line, so trailing text
    // fails too.
    const std::regex format("(0|[1-9][0-9]*) [0-9a-f]{8} [0-9a-f]{8}");
    std::string line;
    uint64_t n = 0;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::regex_match(line, format)) << line;
        // The number must equal the count of lines read so far, which catches a skipped, repeated
        // or reordered frame that the total alone could miss.
        EXPECT_EQ(line.substr(0, line.find(' ')), std::to_string(n));
        ++n;
    }
    EXPECT_EQ(n, TIMELINE_FRAMES) << "one line per frame of the whole run";
    for (const char* name : {"frame-00000.png", "frame-00002.png", "frame-00003.png"}) {
        const std::string png = read_file(dir + "/png/" + name);
        // The eight-byte PNG signature, so that an empty file or another format under the right
        // name does not pass.
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    }
    // The listing is compared as a whole: an extra frame-00001.png or a leftover file in the
    // folder fails as surely as a missing one.
    EXPECT_EQ(directory_listing(dir + "/png"),
              "frame-00000.png\nframe-00002.png\nframe-00003.png\n");
}

TEST(Host, MissingDataDirectoryFailsWithOneLineNamingTheFile)
{
    const ProcessResult r = run_process(demo + " --data /nonexistent --headless");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    // Counting newlines proves the error is one complete line; the searches below then check that
    // this line names the file, the folder and the system's reason.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("plavik.dat"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/nonexistent"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file"), std::string::npos) << r.err;
}

TEST(Host, BadCommandLinesAreRejected)
{
    // Each row is a command line and a part of the message it must give. The line is split at
    // blanks below, so no argument here can contain a space. Several rows sit just past a limit:
    // 7106 is one more than the last frame, 7105, and 1:42 is just beyond the last accepted time,
    // 1:41.389.
    const char* bad[][2] = {
        {"--frobnicate", "unknown option"},
        {"--checksums", "needs a value"},
        {"--frames x --only 5-2", "bad frame list"},
        {"--only 1", "--only needs --frames"},
        {"--frames x --only 7106", "from 0 to 7105"},
        {"--frames x --only 9000-9999", "from 0 to 7105"},
        {"--start-at 1:42", "time up to 1:41.389"},
        {"--end-at 62.5", "bad --end-at '62.5'"},
        {"--headless 4400", "stray word '4400'"},  // not an unknown option
        {"--loop=sometimes", "--loop takes no value ('sometimes')"},
        {"--start-at=", "--start-at needs a non-empty value"},
        {"--start-at=99999", "bad --start-at '99999'"},
    };
    for (const auto& [args, message] : bad) {
        std::vector<std::string> words;
        std::istringstream in(args);
        for (std::string w; in >> w;)
            words.push_back(w);
        std::string error;
        // The parser is called directly, without starting the program for each row; the runs after
        // the loop check what this cannot show, the exit status and that nothing is left on disk.
        EXPECT_FALSE(host_parse_options(words, error)) << args;
        EXPECT_NE(error.find(message), std::string::npos) << args << ": " << error;
    }
    const ProcessResult r = run_process(demo + " --frobnicate");
    EXPECT_EQ(r.exit_status, 2);
    // Refused before anything is written.
    const TempDir temp;
    const ProcessResult past = run_process(demo + data + " --frames " + temp.file("fr") + " --only 7106");
    EXPECT_EQ(past.exit_status, 2) << past.err;
    EXPECT_FALSE(std::filesystem::exists(temp.file("fr")));
}

TEST(Host, OptionsTakeMpvsNameEqualsValueForm)
{
    std::string error;
    // The value starts after the first equals sign, so the server path keeps its own one and stays
    // /tmp/a=b. For a switch, yes and no stand for giving it or leaving it out, which makes
    // --no-remember=no leave remembering on.
    const auto options = host_parse_options(
        {"--start-at=4400", "--end-at=1:10", "--loop=yes", "--no-remember=no", "--input-ipc-server=/tmp/a=b"}, error);
    // An assertion that ends the test, since the lines below dereference the result, which is
    // empty after a refusal.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->start_at, 4400u);
    // A time is turned into a frame number: 1:10 is 70 seconds and gives 4906, a rate of about
    // 70.09 frames a second. A rate of exactly 70 would give 4900.
    EXPECT_EQ(options->end_at, 4906u);
    EXPECT_TRUE(options->loop);
    EXPECT_TRUE(options->remember);  // =no: not given
    EXPECT_EQ(options->ipc_server, "/tmp/a=b");
    // The two spellings, with an equals sign and with a separate word, count as the same option,
    // so mixing them does not get past the check for repeats.
    const auto given_twice = host_parse_options({"--start-at=1", "--start-at", "2"}, error);
    EXPECT_FALSE(given_twice);
    EXPECT_NE(error.find("given twice"), std::string::npos) << error;
    const ProcessResult keys = run_process(demo + " --input-keylist");
    EXPECT_EQ(keys.exit_status, 0);
    // The expected text comes from the same function and bindings linked into this test, so new
    // keys need no edit here; what is checked is that the program prints exactly that list and
    // nothing else.
    EXPECT_EQ(keys.out, input_key_list(window_bindings()));
    const ProcessResult page_keys = run_process(demo + " --input-keylist-page");
    EXPECT_EQ(page_keys.exit_status, 0);
    EXPECT_EQ(page_keys.out, page_key_list());
    const ProcessResult commands = run_process(demo + " --input-cmdlist");
    EXPECT_EQ(commands.exit_status, 0);
    EXPECT_EQ(commands.out, input_command_list());
}

TEST(Host, HelpAndVersion)
{
    const ProcessResult help = run_process(demo + " --help");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("--checksums FILE"), std::string::npos);
    const ProcessResult version = run_process(demo + " --version");
    EXPECT_EQ(version.exit_status, 0);
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix and leaves the version after it open.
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
        std::string bytes = read_file(picture.string());
        // At least one byte must lie beyond offset 1078, or the loop would change nothing and the
        // two sets of data could not be told apart. The bytes before it stay as they are.
        ASSERT_GT(bytes.size(), 1078u);
        // 255 minus a byte never equals that byte (0 becomes 255, 127 becomes 128), so every byte
        // from here on really changes.
        for (size_t i = 1078; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(255 - static_cast<uint8_t>(bytes[i]));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the program reads it.
        std::ofstream(picture, std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::string installed = (prefix / "bin" / "vgademo").string();
    // Runs the installed copy from the given folder and returns its checksums. The output path is
    // absolute, so it does not depend on the folder changed to. The check inside is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    auto checksums = [&](const std::string& cwd, const std::string& args) {
        const std::string out = (prefix / "run.crc").string();
        const ProcessResult r =
            run_process("cd '" + cwd + "' && '" + installed + "' --checksums " + out + args);
        EXPECT_EQ(r.exit_status, 0) << cwd << args << ": " << r.err;
        return read_file(out);
    };
    // Started from the root folder, so that the current folder does not supply the data. The
    // second run differs only in naming the source data, and the two results are the references
    // for the comparisons below.
    const std::string own_data = checksums("/", "");
    const std::string source_data = checksums("/", data);
    ASSERT_FALSE(own_data.empty());
    EXPECT_NE(own_data, source_data) << "the installed data was not used";
    EXPECT_EQ(checksums(prefix.string(), ""), own_data) << "another working directory";
    // With this the order of the search is fixed: the current folder's data wins over the
    // installed data, although the program still runs from its installed place.
    EXPECT_EQ(checksums(DEMO_DATA_DIR, ""), source_data) << "a working directory with data comes first";
}

// Without --data the build folder's program plays the source tree's data/
// from anywhere; a copy of it outside the build folder, beside no data,
// names the folders it looked in and plays nothing from the source tree.
TEST(Host, OnlyTheBuildFoldersProgramFallsBackToTheSourceData)
{
    namespace fs = std::filesystem;
    const TempDir temp;
    const fs::path prefix = temp.path();
    fs::create_directories(prefix / "bin");
    fs::copy_file(demo, prefix / "bin" / "vgademo");
    // Both runs start in the root folder, so the program's own location is what decides; ending at
    // frame 9 keeps the successful run short.
    const ProcessResult built = run_process("cd / && '" + demo + "' --headless --end-at 9");
    EXPECT_EQ(built.exit_status, 0) << built.err;
    const ProcessResult copied =
        run_process("cd / && '" + (prefix / "bin" / "vgademo").string() + "' --headless --end-at 9");
    EXPECT_EQ(copied.exit_status, 1);
    // The whole message is compared, so a search in one more folder, such as the source tree,
    // would show up here. The second folder follows from the program's path: PREFIX/bin leads to
    // PREFIX/share/vgademo.
    EXPECT_EQ(copied.err, "vgademo: no data files (plavik.dat, kelvine.dat, qurak.bmp) in the current folder '/' nor in '" +
                              (prefix / "share" / "vgademo").string() + "'; --data DIR names another folder\n");
    EXPECT_EQ(copied.out, "");
}

// One path and no option, as a file manager passes a file dropped onto the
// program: a folder is the data folder, a picture or model goes through
// vgademo-make into a temporary folder (removed after, also when the maker
// refuses it), anything else is refused as before.
TEST(Host, APathGivenAloneIsPlayedAsDataOrMadeIntoData)
{
    namespace fs = std::filesystem;
    const TempDir temp;
    const fs::path dir = temp.path();
    // Put in front of a command, this makes the program create its temporary folders inside this
    // test's own folder, where the loop further down can look for leftovers.
    const std::string env = "TMPDIR='" + dir.string() + "' ";
    fs::create_directories(dir / "half data");
    // One data file is present and the next is missing, so the error about kelvine.dat in this
    // folder proves that the folder was taken as the data folder. The space in its name also
    // checks that the path is passed on whole.
    fs::copy_file(fs::path(DEMO_DATA_DIR) / "plavik.dat", dir / "half data" / "plavik.dat");
    const ProcessResult folder = run_process(env + demo + " '" + (dir / "half data").string() + "'");
    EXPECT_EQ(folder.exit_status, 1);
    EXPECT_NE(folder.err.find("cannot open data file 'kelvine.dat' in '" + (dir / "half data").string() + "'"),
              std::string::npos)
        << folder.err;

    // The name says picture but the contents do not, so the file is handed to the maker and
    // refused there. Both messages are expected: the maker's own reason and the program's line
    // naming the dropped file.
    std::ofstream(dir / "not a picture.png") << "no PNG here";
    const ProcessResult bad = run_process(env + demo + " '" + (dir / "not a picture.png").string() + "'");
    EXPECT_EQ(bad.exit_status, 1);
    EXPECT_NE(bad.err.find("vgademo-make: cannot read '"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("vgademo: cannot play '" + (dir / "not a picture.png").string() + "'"), std::string::npos)
        << bad.err;
    // Checked after the refused picture, the case where an early return could skip the removal of
    // the temporary folder.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind("vgademo-dropped-", 0), std::string::npos)
            << "left behind: " << entry.path();

    // An unsuitable kind of file counts as a bad command line, status 2, while the folder and the
    // picture above were accepted as arguments and failed later, with status 1.
    std::ofstream(dir / "notes.txt") << "text";
    EXPECT_EQ(run_process(demo + " '" + (dir / "notes.txt").string() + "'").exit_status, 2);
}

// An option given twice could only take one of its values: refused with one
// line and exit status 2, for every option but --help and --version.
TEST(Host, AnOptionGivenTwiceIsRefused)
{
    // Repeating the same value is refused as well, as with --checksums a, and a second --end-at
    // without a value is reported as a repeat, not as a missing value. --start-at with --scene is
    // refused for a related reason: both set the first frame.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--record", "a.mp4", "--record", "b.mkv"}, "--record is given twice ('a.mp4', then 'b.mkv')"},
        {{"--checksums", "a", "--headless", "--checksums", "a"}, "--checksums is given twice"},
        {{"--record", "a.mp4", "--record-size", "640x400", "--record-size", "320x200"}, "--record-size is given twice"},
        {{"--scene", "cloud", "--scene", "lens"}, "--scene is given twice ('cloud', then 'lens')"},
        {{"--start-at", "5", "--scene", "lens"}, "--start-at and --scene both choose the first frame"},
        {{"--fullscreen", "--fullscreen"}, "--fullscreen is given twice; give it once"},
        {{"--data", "a", "--data", "b"}, "--data is given twice"},
        {{"--record", "a.mp4", "--crf", "20", "--crf", "21"}, "--crf is given twice"},
        {{"--end-at", "5", "--end-at"}, "--end-at is given twice"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(host_parse_options(c.args, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(host_parse_options({"--help", "--help", "--version", "--version"}, error)) << error;

    const ProcessResult r = run_process(demo + " --record a.mp4 --record b.mkv");
    EXPECT_EQ(r.exit_status, 2);
    // The complete error output is compared here, so the program's prefix, both values in the
    // order given and the closing advice are all part of what must be kept.
    EXPECT_EQ(r.err, "vgademo: --record is given twice ('a.mp4', then 'b.mkv'); give it once\n");
}

// The recording's range, rate and quality options, and what they need.
TEST(Host, RecordingRangeRateAndQualityOptions)
{
    std::string error;
    const auto ok = host_parse_options({"--record", "a.webm", "--scene", "cloud", "--end-at", "5424",
                                        "--record-rate", "60", "--crf", "33", "--preset", "fast"},
                                       error);
    ASSERT_TRUE(ok) << error;
    // The scene's name sets the start: cloud begins at frame 4400. The end, 5424, is that scene's
    // last frame, so the range covers exactly the cloud.
    EXPECT_EQ(ok->start_at, 4400u);
    EXPECT_EQ(ok->end_at, 5424u);
    // The recording's own options are kept under its display's name, as the text that was given
    // and with the dashes in their names. One that was not given is absent, so has() can tell it
    // from a chosen value.
    const DisplayArgs& recording = ok->displays.at("recording");
    EXPECT_EQ(recording.value("--record-rate"), "60");
    EXPECT_EQ(recording.value("--crf"), "33");
    EXPECT_EQ(recording.value("--preset"), "fast");
    EXPECT_FALSE(recording.has("--chroma"));
    const auto chroma = host_parse_options({"--record", "a.mp4", "--chroma", "444", "--start-at", "7"}, error);
    ASSERT_TRUE(chroma) << error;
    EXPECT_EQ(chroma->displays.at("recording").value("--chroma"), "444");
    EXPECT_EQ(chroma->start_at, 7u);
    // No end given leaves this empty; the parser does not fill in the last frame.
    EXPECT_FALSE(chroma->end_at);
    EXPECT_TRUE(host_parse_options({"--end-at", "100"}, error)) << "the window stops there";
    EXPECT_TRUE(host_parse_options({"--checksums", "x", "--scene", "lens", "--end-at", "5500"}, error))
        << "a range for the headless displays too";

    // The first three rows show that these options are refused without --record. Others lie just
    // outside a range or are written wrongly: +20 is refused for its sign, although 20 is
    // accepted. In the row with the lens scene, which starts at 5425, an end at 5424 is a valid
    // frame but one too early.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--crf", "20"}, "--crf needs --record"},
        {{"--record-rate", "60"}, "--record-rate needs --record"},
        {{"--preset", "fast"}, "--preset needs --record"},
        {{"--record", "a.mp4", "--record-rate", "0"}, "bad --record-rate '0'"},
        {{"--record", "a.mp4", "--record-rate", "71"}, "bad --record-rate"},
        {{"--record", "a.mp4", "--crf", "64"}, "bad --crf"},
        {{"--record", "a.mp4", "--crf", "+20"}, "bad --crf"},
        {{"--record", "a.mp4", "--chroma", "422"}, "bad --chroma '422'"},
        {{"--record", "a.mp4", "--end-at", "7106"}, "from 0 to 7105"},
        {{"--record", "a.mp4", "--scene", "lens", "--end-at", "5424"}, "--end-at 5424 comes before the starting frame 5425"},
        {{"--record", "a.mp4", "--pause-at", "5"}, "--pause-at is for the window player"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(host_parse_options(c.args, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}
