// What the window player remembers between runs: the two state files' texts
// (run/player_memory.h), their reading and writing (host/player_state.h),
// the folder they live in (host_state_dir) and --resume's choice of frame
// (host/resume.h). The window itself is in window_memory_test.cpp.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "demo/timeline.h"
#include "host/options.h"
#include "host/player_state.h"
#include "host/resume.h"
#include "host/system.h"
#include "run/player_memory.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

const std::string VALID_WINDOW = "x=10\ny=20\nwidth=640\nheight=480\nfullscreen=no\n";

void write(const std::string& path, const std::string& text)
{
    // Binary mode keeps each \n as one byte on Windows too. The unnamed stream is flushed and
    // closed at the end of this statement, so a caller can load the file straight afterwards.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

TEST(PlayerMemory, WindowPlaceReadsBackWhatItWroteAndWhatAPersonMightEdit)
{
    // Positions may be negative, as on a screen left of or above the main one. Sizes run from 1 to
    // WINDOW_PLACE_MAX_SIZE, and both ends are tried here; the refusals below try 0 and 16385.
    for (const WindowPlace& place : {WindowPlace{64, 80, 1152, 864, false},
                                     WindowPlace{-1900, -5, 160, 100, true},
                                     WindowPlace{0, 0, WINDOW_PLACE_MAX_SIZE, 1, false}}) {
        std::string why;
        EXPECT_EQ(window_place_from_text(window_place_text(place), why), place) << why;
    }
    // Keys in another order, comments, blank lines, Windows line ends, no
    // line end at the end.
    std::string why;
    EXPECT_EQ(window_place_from_text("# mine\r\n\r\nfullscreen=yes\r\nheight=2\r\nwidth=3\r\ny=-4\r\nx=5", why),
              (WindowPlace{5, -4, 3, 2, true}))
        << why;
}

TEST(PlayerMemory, AnyOtherWindowTextIsRefusedSayingWhere)
{
    // Each why is a part of the message, not the whole of it. A faulty line is reported with its
    // number, counted from 1; a key that never came is reported by name. Numbers must be bare
    // digits with at most a minus sign: a plus, a space or a unit after them is refused, and so is
    // a value too large to hold. The text with a zero byte gives its length, 5, because a plain
    // literal would be cut at that byte.
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"", "no x="},
        {"x=1\ny=2\nwidth=3\nheight=4\n", "no fullscreen="},
        {VALID_WINDOW + "x=11\n", "line 6: x is given twice"},
        {"colour=red\n" + VALID_WINDOW, "line 1: not one of"},
        {"x 10\n", "line 1: not one of"},
        {"x=10\ny=20\nwidth=0\n", "line 3: bad width '0'"},
        {"x=10\ny=20\nwidth=-640\n", "line 3: bad width"},
        {"x=10\ny=20\nwidth=16385\n", "line 3: bad width"},
        {"x=99999999999999999999999\n", "line 1: bad x"},
        {"x=+5\n", "line 1: bad x"},
        {"x= 5\n", "line 1: bad x"},
        {"x=5px\n", "line 1: bad x"},
        {"x=10\ny=20\nwidth=640\nheight=480\nfullscreen=1\n", "line 5: bad fullscreen '1'"},
        {std::string("x=\0\xff\xfe", 5), "line 1: bad x"},
        {std::string(300, 'x'), "line 1: not one of"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(window_place_from_text(c.text, why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
}

TEST(PlayerMemory, LeftOffKeepsOneFrameAFolderNewestFirst)
{
    std::vector<LeftOff> places;
    // The updated list is the return value, so it has to be assigned back for the next update to
    // build on it.
    places = left_off_updated(places, "/a", 5);
    places = left_off_updated(places, "/b b", 7105);  // a folder with a space
    places = left_off_updated(places, "/a", 0);       // again: moves to the front
    // Frame 0 is a saved place like any other. The second update of /a replaces its 5 and moves it
    // ahead of /b b, so the folder isn't listed twice.
    EXPECT_EQ(places, (std::vector<LeftOff>{{"/a", 0}, {"/b b", 7105}}));
    std::string why;
    // A line holds the frame, a space and then the folder, so a space inside the folder's own name
    // must survive the round trip.
    EXPECT_EQ(left_off_from_text(left_off_text(places), why), places) << why;
    // No frame (nullopt) removes the folder's entry, unlike frame 0, which keeps it.
    EXPECT_EQ(left_off_updated(places, "/a", std::nullopt), (std::vector<LeftOff>{{"/b b", 7105}}));
    // The oldest go once there are more folders than kept.
    for (size_t i = 0; i < LEFT_OFF_MAX_ENTRIES + 5; ++i)
        places = left_off_updated(places, "/f" + std::to_string(i), i);
    // With 64 kept, the loop adds /f0 to /f68 to the two folders already there, 71 in all. The
    // seven oldest go: /a, /b b and /f0 to /f4. This is an ASSERT because front() below needs a
    // list that isn't empty.
    ASSERT_EQ(places.size(), LEFT_OFF_MAX_ENTRIES);
    EXPECT_EQ(places.front().data_dir, "/f" + std::to_string(LEFT_OFF_MAX_ENTRIES + 4));
    EXPECT_EQ(left_off_from_text(left_off_text(places), why), places) << why;
}

TEST(PlayerMemory, AnyOtherLeftOffTextIsRefusedSayingWhere)
{
    std::string too_many;
    // The <= makes one line more than the limit. Every folder is different, so the text is refused
    // for its count and not for a folder named twice.
    for (size_t i = 0; i <= LEFT_OFF_MAX_ENTRIES; ++i)
        too_many += "1 /f" + std::to_string(i) + "\n";
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"7106 /data\n", "line 1: not a frame from 0 to 7105"},
        {"-1 /data\n", "line 1: not a frame"},
        {"12\n", "line 1: not a frame"},
        {"12 \n", "line 1: not a frame"},
        {"frame /data\n", "line 1: not a frame"},
        {"# ok\n1 /data\n2 /data\n", "line 3: the folder is named twice"},
        {too_many, "more than 64 folders"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(left_off_from_text(c.text, why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
}

TEST(PlayerMemory, StateFilesAreWrittenWholeAndAnUnusableOneIsOneWarning)
{
    const TempDir temp;
    const std::filesystem::path dir = temp.file("state/vgademo");  // made on the first save
    std::vector<std::string> warnings;
    // Nothing has been saved yet and the folder doesn't exist. That is an ordinary first run, so
    // it gives an empty state and no warning.
    PlayerState state = player_state_load(dir, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(state.window);
    EXPECT_TRUE(state.left_off.empty());

    const WindowPlace place{1, 2, 300, 400, true};
    const std::vector<LeftOff> places{{"/data", 4402}};
    // An empty string means the save succeeded; otherwise the string is the error message.
    EXPECT_EQ(player_state_save_window(dir, place), "");
    EXPECT_EQ(player_state_save_left_off(dir, places), "");
    state = player_state_load(dir, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(state.window, place);
    EXPECT_EQ(state.left_off, places);
    EXPECT_EQ(directory_listing(dir.string()), "left-off\nwindow\n");  // no temporary file left

    // Each unusable file is ignored with one line naming it; the other is read.
    const std::string window = (dir / "window").string();
    // The makers hold window by reference and run later, one in each turn of the loop. The large
    // file is a valid text followed by 70000 comment characters, which passes 64 KiB (65536
    // bytes), so its size is the only reason to refuse it.
    const struct {
        const char* what;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"nonsense", [&] { write(window, "x=1\ny=banana\n"); }, "line 2: bad y 'banana'"},
        {"too large", [&] { write(window, VALID_WINDOW + std::string(70000, '#')); }, "larger than 64 KiB"},
        {"a folder", [&] { std::filesystem::create_directory(window); }, "directory"},
#if !defined(_WIN32)
        // Read without blocking: no writer ever comes.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(window.c_str(), 0600), 0); }, "FIFO"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before leaves a file, folder or FIFO under this name, and create_directory and
        // mkfifo can't make a new one over it.
        std::filesystem::remove_all(window);
        c.make();
        // Emptied so that the count below is of this load's warnings alone.
        warnings.clear();
        state = player_state_load(dir, warnings);
        ASSERT_EQ(warnings.size(), 1u);
        // rfind with position 0 can match only at the start, so this checks that the warning
        // begins with the text.
        EXPECT_EQ(warnings[0].rfind("ignoring the saved window place in '" + window + "': ", 0), 0u)
            << warnings[0];
        EXPECT_NE(warnings[0].find(c.why), std::string::npos) << warnings[0];
        EXPECT_FALSE(state.window);
        EXPECT_EQ(state.left_off, places);
    }
#if !defined(_WIN32)
    // Written over: a link is replaced as a link, never written through;
    // a FIFO, socket or device is left as it is, without blocking (the
    // load's one warning is all).
    const std::string target = temp.file("someone-elses-file");
    write(target, "precious\n");
    // Differs from place in every field, so reading it back proves that this save, and not the
    // earlier one, is in the file.
    const WindowPlace moved{7, 8, 320, 200, false};
    // replaced tells whether a regular file stands under the name after the save. The link to
    // /dev/null counts as a link, not as a device, so it is replaced.
    const struct {
        const char* what;
        std::function<void()> make;
        bool replaced;
    } writes[] = {
        {"a link to another file", [&] { std::filesystem::create_symlink(target, window); }, true},
        {"a dangling link", [&] { std::filesystem::create_symlink(temp.file("nowhere"), window); }, true},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(window.c_str(), 0600), 0); }, false},
        {"a device's link", [&] { std::filesystem::create_symlink("/dev/null", window); }, true},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.what);
        // Removes a link itself and not what it points to, so target lives on from case to case.
        std::filesystem::remove_all(window);
        c.make();
        // Leaving a FIFO alone isn't an error either: the save still returns an empty string.
        EXPECT_EQ(player_state_save_window(dir, moved), "");
        // symlink_status looks at the entry itself. status would follow a link and report its
        // target, so a link left in place could pass for a regular file.
        const auto status = std::filesystem::symlink_status(window);
        EXPECT_EQ(std::filesystem::is_regular_file(status), c.replaced);
        EXPECT_EQ(std::filesystem::is_fifo(status), !c.replaced);
        EXPECT_EQ(read_file(target), "precious\n");
        // Writing through the dangling link would have created this file.
        EXPECT_FALSE(std::filesystem::exists(temp.file("nowhere")));
        if (c.replaced) {
            warnings.clear();
            EXPECT_EQ(player_state_load(dir, warnings).window, moved);
        }
    }
    EXPECT_EQ(directory_listing(dir.string()), "left-off\nwindow\n");  // no temporary file left
#endif
    // A folder that cannot be made: one line, nothing written.
    write(temp.file("plain"), "");
    // The parent, plain, is a regular file, so no folder can be made beneath it.
    const std::string error = player_state_save_window(temp.file("plain/vgademo"), place);
    EXPECT_EQ(error.rfind("cannot make the folder '" + temp.file("plain/vgademo") + "': ", 0), 0u) << error;
}

#if !defined(_WIN32)
TEST(PlayerMemory, StateFolderFollowsTheXdgRules)
{
    const char* old_state = std::getenv("XDG_STATE_HOME");
    const char* old_home = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate what getenv returned. From here on the
    // two pointers only tell whether the variable was set.
    const std::string saved_state = old_state ? old_state : "", saved_home = old_home ? old_home : "";
    setenv("HOME", "/home/someone", 1);
    const struct {
        const char* state;  // nullptr: unset
        const char* dir;
    } cases[] = {
        {"/var/state", "/var/state/vgademo"},
        {nullptr, "/home/someone/.local/state/vgademo"},
        {"relative/state", "/home/someone/.local/state/vgademo"},  // relative: ignored
        {"", "/home/someone/.local/state/vgademo"},
    };
    for (const auto& c : cases) {
        if (c.state)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(host_state_dir(), std::filesystem::path(c.dir)) << (c.state ? c.state : "unset");
    }
    // A variable that was unset is unset again, not left empty, so that later tests in this
    // process see the environment they started with.
    old_state ? setenv("XDG_STATE_HOME", saved_state.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    old_home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
}
#endif

TEST(PlayerMemory, ResumeStartsAtTheSavedFrameOnlyWhereTheOtherOptionsAllowIt)
{
    PlayerState state;
    // /data is deliberately not first: the place is looked up by folder, not taken from the front
    // of the list.
    state.left_off = {{"/other", 10}, {"/data", 4402}};
    auto options = [](std::vector<std::string> args) {
        args.insert(args.begin(), "--resume");
        std::string error;
        // If parsing fails, the test is marked as failed and goes on with default options.
        const auto parsed = host_parse_options(args, error);
        EXPECT_TRUE(parsed) << error;
        return parsed.value_or(HostOptions{});
    };
    // A limit equal to the saved frame still allows it: --pause-at 4402 resumes at 4402. A limit
    // before it, such as --end-at 4401 or --ab-loop-b 100, gives frame 0, and the line names the
    // option responsible.
    const struct {
        std::vector<std::string> args;
        const char* key;
        uint64_t frame;
        const char* line;
    } cases[] = {
        {{}, "/data", 4402, "resuming at frame 4402 (cloud frame 3), 1:02.808, where the last run of the data in '/data' was quit"},
        {{"--pause-at", "4402"}, "/data", 4402, "resuming at frame 4402"},
        {{"--end-at", "4401"}, "/data", 0, "was quit at frame 4402, after --end-at 4401; starting at frame 0"},
        {{"--ab-loop-b", "100"}, "/data", 0, "after --ab-loop-b 100; starting at frame 0"},
        {{}, "/new", 0, "no place saved for the data in '/new'"},
    };
    for (const auto& c : cases) {
        std::string line;
        EXPECT_EQ(resume_frame(state, c.key, options(c.args), line), c.frame) << line;
        EXPECT_NE(line.find(c.line), std::string::npos) << line;
    }
    // A run quit on the way leaves its frame first; one that played to its
    // end leaves nothing; one that showed no frame changes nothing.
    EXPECT_EQ(resume_after_run(state, "/other", {true, 7, false}),
              (std::vector<LeftOff>{{"/other", 7}, {"/data", 4402}}));
    // /other still has 10 here, not the 7 of the call above: each call returns a new list and
    // leaves state as it was.
    EXPECT_EQ(resume_after_run(state, "/data", {true, 7105, true}), (std::vector<LeftOff>{{"/other", 10}}));
    // nullopt says there is no change to the list, which is different from an empty list.
    EXPECT_EQ(resume_after_run(state, "/data", {false, 0, false}), std::nullopt);
}

TEST(PlayerMemory, ResumeAndNoRememberAreForTheWindowAndResumeChoosesTheFirstFrame)
{
    // Conflicts are found whichever option comes first, as the --scene and --checksums cases show
    // with the memory option last.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--resume", "--start-at", "5"}, "--resume and --start-at both choose the first frame"},
        {{"--scene", "lens", "--resume"}, "--resume and --scene both choose the first frame"},
        {{"--resume", "--headless"}, "--resume is for the window player"},
        {{"--checksums", "c.crc", "--no-remember"}, "--no-remember is for the window player"},
        {{"--resume", "--resume"}, "--resume is given twice"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(host_parse_options(c.args, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    std::string error;
    // The two options are independent: --no-remember clears remember but leaves resume set.
    // --end-at is accepted beside them, since it doesn't choose the first frame.
    const auto both = host_parse_options({"--resume", "--no-remember", "--end-at", "9"}, error);
    ASSERT_TRUE(both) << error;
    EXPECT_TRUE(both->resume);
    EXPECT_FALSE(both->remember);
}
