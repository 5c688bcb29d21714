// The run layer's session: seeks forward and back, across scene starts and to
// both ends show exactly the golden frames; stepping both ways; stopping at
// any point, also in the middle of a seek; memory stays flat over many seeks.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "demo/demo.h"
#include "demo/timeline.h"
#include "displays/headless/checksum_display.h"
#include "run/commands.h"
#include "run/session.h"
#include "support/instant_time.h"

namespace {

// The shipped data files, by name from the source tree.
DataFolder shipped_data(DEMO_DATA_DIR);

const std::string GOLDEN_FILE = std::string(DEMO_DATA_DIR) + "/../tests/golden/checksums.txt";
// Guards against a hang only: every wait here ends on an event long before.
constexpr auto EVENT_TIMEOUT = std::chrono::seconds(120);

const std::vector<std::string>& golden_lines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> all;
        std::ifstream in(GOLDEN_FILE);
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    }();
    return lines;
}

// The least a display needs: it is told of mode changes and gets every
// frame shown; here it keeps the checksum line of the newest for the test to
// wait on, and whether the clock holds it.
class CheckedDisplay final : public VgaDisplay {
public:
    void vga_frame(const VgaFrame& frame) override
    {
        std::lock_guard lock(mutex_);
        if (frames_ > 0 && frame.number < last_)
            ++restarts_;
        last_ = frame.number;
        line_ = checksum_line(frame);
        lines_[frame.number] = line_;
        held_ = false;
        if (marked_ && frame.number == mark_frame_)
            mark_seen_ = true;
        ++frames_;
        changed_.notify_all();
    }
    void clock_holds()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
        if (mark_seen_ && !held_after_mark_)
            held_after_mark_ = last_;
        changed_.notify_all();
    }

    // Waits until frame n is shown (and held, for a paused player); returns
    // its checksum line.
    std::string wait_for(uint64_t n, bool held = true)
    {
        std::unique_lock lock(mutex_);
        const bool came = changed_.wait_for(lock, EVENT_TIMEOUT, [&] {
            return frames_ > 0 && last_ == n && (held_ || !held);
        });
        EXPECT_TRUE(came) << "frame " << n << " never held; the last shown was " << last_;
        return line_;
    }
    // Waits until the run has gone back to an earlier frame `restarts` times
    // and has shown `frame` since; returns the line of that frame.
    std::string wait_for_restart(uint64_t restarts, uint64_t frame)
    {
        std::unique_lock lock(mutex_);
        const bool came = changed_.wait_for(lock, EVENT_TIMEOUT, [&] {
            return restarts_ >= restarts && lines_.count(frame) != 0 && last_ >= frame;
        });
        EXPECT_TRUE(came) << "no restart showing frame " << frame;
        return lines_[frame];
    }
    // From now on: watches for frame n to be shown; then
    // first_hold_after_mark() waits for the clock's first hold after that
    // showing and returns the frame it holds.
    void mark(uint64_t n)
    {
        std::lock_guard lock(mutex_);
        marked_ = true;
        mark_frame_ = n;
        mark_seen_ = false;
        held_after_mark_.reset();
    }
    uint64_t first_hold_after_mark()
    {
        std::unique_lock lock(mutex_);
        const bool came =
            changed_.wait_for(lock, EVENT_TIMEOUT, [&] { return held_after_mark_.has_value(); });
        EXPECT_TRUE(came) << "no hold after frame " << mark_frame_;
        return held_after_mark_.value_or(~uint64_t{0});
    }
    // The line of the newest showing of frame n, or "".
    std::string line_of(uint64_t n) const
    {
        std::lock_guard lock(mutex_);
        const auto it = lines_.find(n);
        return it == lines_.end() ? std::string() : it->second;
    }
    uint64_t frames() const
    {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    std::map<uint64_t, std::string> lines_;
    uint64_t restarts_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t last_ = 0;
    uint64_t frames_ = 0;
    bool held_ = false;
    std::string line_;
    bool marked_ = false, mark_seen_ = false;
    uint64_t mark_frame_ = 0;
    std::optional<uint64_t> held_after_mark_;
};


// A paused player session on the instant clock, showing `first`.
struct Player {
    explicit Player(uint64_t first)
        : session([&] {
              SessionOptions options;
              options.data_files = &shipped_data;
              options.realtime = &time;
              options.start_at = first;
              options.pause_at = first;
              options.hold_at_end = true;
              return options;
          }())
    {
        session.attach(display);
        std::string error;
        EXPECT_TRUE(session.start(error)) << error;
    }
    ~Player()
    {
        session.stop(0);
        EXPECT_EQ(session.wait(), 0);
    }

    CheckedDisplay display;
    InstantTime time{[this] { display.clock_holds(); }};
    Session session;
};

size_t heap_in_use()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    // The C runtime's heap, block by block (no mallinfo2 outside glibc).
    _HEAPINFO block{};
    size_t used = 0;
    while (_heapwalk(&block) == _HEAPOK)
        if (block._useflag == _USEDENTRY)
            used += block._size;
    return used;
#else
    return mallinfo2().uordblks;
#endif
}

TEST(Session, SeeksShowTheGoldenFrames)
{
    ASSERT_EQ(golden_lines().size(), TIMELINE_FRAMES);
    const uint64_t last = TIMELINE_FRAMES - 1;
    // (from, to): back and forth within a scene, across each scene start both
    // ways, to the first and the last frame, the same frame again.
    const struct {
        uint64_t from, to;
    } seeks[] = {
        {120, 40},     {40, 4399},    {4399, 4400}, {4400, 4399}, {4399, 5425},
        {5425, 5424},  {5424, 6100},  {6100, 0},    {0, last},    {last, 4410},
        {4410, 4410},  {4410, 2},     {2, 5430},    {5430, 5430},
    };
    Player player(seeks[0].from);
    player.display.wait_for(seeks[0].from);
    for (const auto& seek : seeks) {
        player.session.seek(seek.from);
        EXPECT_EQ(player.display.wait_for(seek.from), golden_lines()[seek.from]);
        player.session.seek(seek.to);
        EXPECT_EQ(player.display.wait_for(seek.to), golden_lines()[seek.to])
            << "seek from " << seek.from << " to " << seek.to;
        EXPECT_TRUE(player.session.state().paused);
    }
}

TEST(Session, SeeksPlayTheFewestFramesUnseen)
{
    // Ahead with no known scene start between: the logic plays on from the
    // frame shown. Back, or ahead past a known scene start: it replays from
    // the latest known start at or before the target.
    const struct {
        uint64_t to, unseen;
    } seeks[] = {
        {3350, 3350 - 3000 - 1},  // plays on
        {3000, 3000},             // back: from the start of the run
        {4500, 4500 - 3000 - 1},  // on, over the swarm's end, never passed before
        {4450, 4450 - 4400},      // back: from the cloud's start, passed on the way
        {5000, 5000 - 4450 - 1},  // on
        {4420, 4420 - 4400},
        {5500, 5500 - 4420 - 1},  // on, into the lens
        {4410, 4410 - 4400},
        {5430, 5430 - 5425},      // ahead, but from the lens's start: fewer frames
    };
    Player player(3000);
    player.display.wait_for(3000);
    for (const auto& seek : seeks) {
        const uint64_t before = player.session.state().unseen_frames;
        player.session.seek(seek.to);
        EXPECT_EQ(player.display.wait_for(seek.to), golden_lines()[seek.to]);
        EXPECT_EQ(player.session.state().unseen_frames - before, seek.unseen) << "seek to " << seek.to;
    }
}

TEST(Session, ASeekBackToAKeptFrameShowsItBeforeTheReplay)
{
    // A player that keeps 6 s: a seek 5 s back shows the kept frame at
    // once, then the logic replays to it without showing it again.
    struct FirstShowing final : VgaDisplay {
        void vga_frame(const VgaFrame& frame) override
        {
            if (frame.number == 2650) {
                ++showings;
                unseen_then = session->state().unseen_frames;
                line = checksum_line(frame);
            }
            shown.vga_frame(frame);
        }
        Session* session = nullptr;
        CheckedDisplay shown;
        int showings = 0;
        uint64_t unseen_then = 0;
        std::string line;
    } display;
    InstantTime time{[&display] { display.shown.clock_holds(); }};
    SessionOptions options;
    options.data_files = &shipped_data;
    options.realtime = &time;
    options.start_at = 3000;
    options.pause_at = 3000;
    options.history_frames = 420;
    Session session(options);
    display.session = &session;
    session.attach(display);
    std::string error;
    ASSERT_TRUE(session.start(error)) << error;
    display.shown.wait_for(3000);
    const uint64_t before = session.state().unseen_frames;
    session.seek(2650);
    display.shown.wait_for(2650);
    // Held at 2650 once the replay has reached it: shown only the once,
    // before the replay began.
    EXPECT_EQ(display.showings, 1);
    EXPECT_EQ(display.unseen_then, before);
    EXPECT_EQ(display.line, golden_lines()[2650]);
    EXPECT_EQ(session.state().unseen_frames - before, 2650u);
    session.stop(0);
    EXPECT_EQ(session.wait(), 0);
}

TEST(Session, StepsForwardAndBackShowTheGoldenFrames)
{
    Player player(4398);
    player.display.wait_for(4398);
    // Forward over the scene start, then back over it again, frame by frame.
    for (uint64_t n = 4399; n <= 4402; ++n) {
        player.session.step();
        EXPECT_EQ(player.display.wait_for(n), golden_lines()[n]);
    }
    for (uint64_t n = 4401; n >= 4397; --n) {
        player.session.step_back();
        EXPECT_EQ(player.display.wait_for(n), golden_lines()[n]);
    }
    // Stepping back from frame 0 stays there.
    player.session.seek(0);
    player.display.wait_for(0);
    player.session.step_back();
    EXPECT_EQ(player.display.wait_for(0), golden_lines()[0]);
}

TEST(Session, StepsAndSeeksCountInTheOrderGiven)
{
    // Given faster than the run can follow (keys a millisecond apart): the
    // steps after a seek count from its frame, and a seek drops the steps
    // not yet taken.
    Player player(100);
    player.display.wait_for(100);
    player.display.mark(0);
    player.session.seek(5425);
    for (int i = 0; i < 3; ++i)
        player.session.step();
    player.session.seek(0);
    EXPECT_EQ(player.display.first_hold_after_mark(), 0u);
    player.session.step();
    EXPECT_EQ(player.display.wait_for(1), golden_lines()[1]);

    // A step back counts from where the steps before it lead.
    player.display.mark(5425);
    player.session.seek(5425);
    for (int i = 0; i < 3; ++i)
        player.session.step();
    player.session.step_back();
    EXPECT_EQ(player.display.wait_for(5427), golden_lines()[5427]);
}

TEST(Session, PlayingOnAfterASeekGoesOnToTheEndAndWaitsThere)
{
    Player player(10);
    player.display.wait_for(10);
    player.session.seek(7000);
    player.display.wait_for(7000);
    player.session.set_paused(false);
    const uint64_t last = TIMELINE_FRAMES - 1;
    EXPECT_EQ(player.display.wait_for(last, false), golden_lines()[last]);
    for (const uint64_t n : {7001u, 7050u})
        EXPECT_EQ(player.display.line_of(n), golden_lines()[n]);
}

TEST(Session, LoopsBackToTheStartAndWritesTheCreditLineOnce)
{
    ::testing::internal::CaptureStdout();
    {
        Player player(7100);
        player.display.wait_for(7100);
        player.session.set_loop(true);
        player.session.set_paused(false);
        // After the last frame the demo plays again from frame 0, and again.
        EXPECT_EQ(player.display.wait_for_restart(1, 5), golden_lines()[5]);
        EXPECT_EQ(player.display.line_of(TIMELINE_FRAMES - 1), golden_lines().back());
        EXPECT_EQ(player.display.line_of(0), golden_lines()[0]);
        EXPECT_EQ(player.display.wait_for_restart(2, 5), golden_lines()[5]);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), DEMO_CREDIT_LINE);
}

TEST(Session, AStopInTheMiddleOfASeekEndsTheRun)
{
    for (const uint64_t target : {7000u, 4399u, 1u}) {
        CheckedDisplay display;
        InstantTime time{[&display] { display.clock_holds(); }};
        SessionOptions options;
        options.data_files = &shipped_data;
        options.realtime = &time;
        options.pause_at = 0;
        Session session(options);
        session.attach(display);
        std::string error;
        ASSERT_TRUE(session.start(error)) << error;
        display.wait_for(0);
        session.seek(target);
        session.stop(7);
        EXPECT_EQ(session.wait(), 7);  // joined: the demo thread has ended
        EXPECT_TRUE(session.finished());
    }
}

// A player's view without a window: notes what it is asked.
class NotedView final : public PlayerView {
public:
    std::string view_action(ViewAction action, std::string& /*error*/) override
    {
        static const char* const names[] = {"quit", "leave fullscreen or quit", "show progress",
                                            "statistics", "help"};
        asked.push_back(names[static_cast<int>(action)]);
        return "done";
    }
    std::optional<bool> view_flag(ViewFlag flag) const override { return flags[static_cast<int>(flag)]; }
    std::string set_view_flag(ViewFlag flag, bool on) override
    {
        static const char* const names[] = {"fullscreen", "osd", "crt", "square pixels", "integer scale"};
        flags[static_cast<int>(flag)] = on;
        asked.push_back(std::string(names[static_cast<int>(flag)]) + (on ? " on" : " off"));
        return "done";
    }
    std::string screenshot(const std::string& path, bool as_shown, std::string& /*error*/) override
    {
        asked.push_back((as_shown ? "window to '" : "video to '") + path + "'");
        return "saved";
    }
    void show_message(const std::string& text) override { messages.push_back(text); }
    bool flags[5] = {};
    std::vector<std::string> asked;
    std::vector<std::string> messages;
};

TEST(PlayerCommandsOnASession, KeysSeekStepAndTypeToTheGoldenFrames)
{
    Player player(100);
    player.display.wait_for(100);
    NotedView view;
    CommandRunner runner(player.session, view);
    // key(s), then the frame they lead to (paused throughout).
    const struct {
        std::vector<const char*> keys;
        uint64_t frame;
    } presses[] = {
        {{"Right"}, 450},                    // 5 s on
        {{"Shift+Backspace"}, 100},          // undo that seek
        {{"Shift+Backspace"}, 450},          // and undo the undo
        {{"Up", "Down", "Shift+Left"}, 380}, // 60 s on, back, 1 s back
        {{"PgUp"}, 4400},                    // next scene
        {{"PgUp", "PgUp"}, 7105},            // past the last scene's start: its end
        {{"PgDn"}, 5425},                    // the lens start
        {{"PgDn"}, 4400},                    // within 5 s of it: the scene before
        {{"5", "4", "3", "0", "Enter"}, 5430},
        {{"1", "Backspace", "9", "Esc", "Enter"}, 5430},  // typed, then dropped
        {{"2", "Right", "1", "0", "0", "Enter"}, 100},    // Right drops the 2
        {{"2", "]", "Backspace"}, 100},                   // ] drops it: Backspace is normal speed
        {{"9", "9", "9", "9", "9", "Enter"}, 7105},       // past the end: the last frame
        {{"5", "4", "3", "0", "Enter", ".", ".", ","}, 5431},
        {{"Home"}, 0},
        {{"End"}, 7105},
        {{"Home"}, 0},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.keys.front());
        for (const char* key : press.keys)
            EXPECT_TRUE(runner.press(key)) << key;
        EXPECT_EQ(player.session.position(), press.frame);
        EXPECT_EQ(player.display.wait_for(press.frame), golden_lines()[press.frame]);
        EXPECT_EQ(runner.typed(), "");
    }
    EXPECT_NEAR(player.session.state().speed, 1.0, 1e-12);
    EXPECT_FALSE(runner.press("x"));  // nothing bound
    EXPECT_EQ(view.messages.back(), "frame 0 (swarm frame 0)  0:00.000");

    // Speeds: x1.1 and /1.1, halve and double, normal; clamped to 1/8 .. 4.
    const struct {
        const char* key;
        double speed;
    } speeds[] = {{"]", 1.1}, {"]", 1.21}, {"[", 1.1}, {"Backspace", 1.0}, {"{", 0.5},
                  {"{", 0.25}, {"{", 0.125}, {"{", 0.125}, {"}", 0.25}, {"Backspace", 1.0},
                  {"}", 2.0}, {"}", 4.0}, {"]", 4.0}};
    for (const auto& speed : speeds) {
        runner.press(speed.key);
        EXPECT_NEAR(player.session.state().speed, speed.speed, 1e-9) << speed.key;
    }
    EXPECT_EQ(view.messages.back(), "speed 4x");

    // l sets A, B, then clears; L loops the run.
    runner.press("l");
    runner.press("PgUp");
    runner.press("l");
    EXPECT_EQ(player.session.state().ab_a, 0u);
    EXPECT_EQ(player.session.state().ab_b, 4400u);
    EXPECT_EQ(view.messages.back(), "A-B loop: frames 0 to 4400");
    runner.press("l");
    EXPECT_FALSE(player.session.state().ab_a);
    runner.press("L");
    EXPECT_TRUE(player.session.state().loop);
    runner.press("L");
    EXPECT_FALSE(player.session.state().loop);

    // What only a display can do goes to the view, by the table's keys.
    for (const char* key : {"f", "Esc", "q", "s", "F12", "Ctrl+s", "o", "O", "Tab", "i", "?", "c",
                            "A", "n", "double click"})
        EXPECT_TRUE(runner.press(key)) << key;
    const std::vector<std::string> asked = {
        "fullscreen on", "leave fullscreen or quit", "quit", "video to ''", "video to ''",
        "window to ''", "show progress", "osd on", "osd off", "statistics", "help", "crt on",
        "square pixels on", "integer scale on", "fullscreen off"};
    EXPECT_EQ(view.asked, asked);
}

TEST(PlayerCommandsOnASession, CommandsWithArgumentsAndPropertiesAsMpvHasThem)
{
    Player player(100);
    player.display.wait_for(100);
    NotedView view;
    CommandRunner runner(player.session, view, RunnerInfo{"/the/data"});
    // command line, then the frame it leads to ("" error: success).
    const struct {
        const char* line;
        uint64_t frame;
        const char* error;
    } lines[] = {
        {"seek 5", 450, "success"},
        {"seek -1 relative exact", 380, "success"},
        {"seek 62.809 absolute", 4402, "success"},
        {"seek 62.808 absolute+exact", 4401, "success"},
        {"seek 50 absolute-percent", 3553, "success"},
        {"seek -10 relative-percent", 2843, "success"},
        {"seek -1 absolute", 7036, "success"},     // from the end, as mpv
        {"seek 1000", 7105, "success"},            // clamped to the run
        {"seek -1000", 0, "success"},
        {"revert-seek", 7105, "success"},
        {"go-to-frame 4402", 4402, "success"},
        {"go-to-frame 1:02.808", 4401, "success"},
        {"go-to-frame 7106", 4401, "invalid parameter"},
        {"set time-pos 1.5", 105, "success"},
        {"set_property percent-pos 100", 7105, "success"},
        {"set chapter 2", 5425, "success"},
        {"add chapter -2", 0, "success"},
        {"add chapter 1", 4400, "success"},
        {"set chapter 3", 4400, "invalid parameter"},
        {"seek", 4400, "invalid parameter"},
        {"sideways 5", 4400, "invalid parameter"},
        {"set volume 5", 4400, "property not found"},
        {"set duration 5", 4400, "unsupported"},
        {"frame-step", 4401, "success"},
        {"frame-back-step", 4400, "success"},
        {"keypress RIGHT", 4750, "success"},
        {"keypress Shift+LEFT", 4680, "success"},
    };
    for (const auto& c : lines) {
        const CommandResult result = runner.execute_line(c.line);
        EXPECT_EQ(result.error, c.error) << c.line;
        EXPECT_EQ(player.session.position(), c.frame) << c.line;
    }
    EXPECT_EQ(player.display.wait_for(4680), golden_lines()[4680]);

    // The properties as mpv's clients read them.
    auto get = [&](const char* name) { return runner.get_property(name).data; };
    EXPECT_EQ(get("estimated-frame-number"), 4680);
    EXPECT_EQ(get("estimated-frame-count"), 7106);
    EXPECT_EQ(get("time-pos"), seconds_of_frame(4680));
    EXPECT_EQ(get("duration"), seconds_of_frame(7106));
    EXPECT_EQ(get("chapter"), 1);
    EXPECT_EQ(get("chapters"), 3);
    EXPECT_EQ(get("chapter-list")[2]["title"], "lens");
    EXPECT_EQ(get("chapter-list")[2]["time"], seconds_of_frame(5425));
    EXPECT_EQ(get("scene"), "cloud");
    EXPECT_EQ(get("scene-frame"), 281);
    EXPECT_EQ(get("pause"), true);
    EXPECT_EQ(get("speed"), 1.0);
    EXPECT_EQ(get("ab-loop-a"), "no");
    EXPECT_EQ(get("loop-file"), false);
    EXPECT_EQ(get("data-dir"), "/the/data");
    EXPECT_EQ(get("fullscreen"), false);
    EXPECT_EQ(get("osd-level"), 1);
    EXPECT_EQ(runner.get_property("volume").error, "property not found");
    EXPECT_EQ(runner.execute_line("get_property_string pause").data, "yes");

    // Setting them, and the commands over them.
    const struct {
        const char* line;
        const char* property;
        nlohmann::json value;
    } sets[] = {
        {"set speed 2", "speed", 2.0},
        {"multiply speed 1/2", "speed", 1.0},
        {"add speed 0.5", "speed", 1.5},
        {"set speed 100", "speed", 4.0},   // clamped
        {"set speed 1", "speed", 1.0},
        {"set_property loop-file inf", "loop-file", "inf"},
        {"cycle loop-file", "loop-file", false},
        {"cycle-values loop-file inf no", "loop-file", "inf"},
        {"set ab-loop-a 62.809", "ab-loop-a", seconds_of_frame(4402)},
        {"set ab-loop-b 63", "ab-loop-b", seconds_of_frame(4415)},
        {"set ab-loop-b no", "ab-loop-b", "no"},
        {"set fullscreen yes", "fullscreen", true},
        {"cycle fullscreen", "fullscreen", false},
        {"cycle-values osd-level 3 1", "osd-level", 3},
        {"cycle-values osd-level 3 1", "osd-level", 1},
        {"set crt yes", "crt", true},
        {"cycle square-pixels", "square-pixels", true},
        {"set_property integer-scale true", "integer-scale", true},
    };
    for (const auto& c : sets) {
        EXPECT_EQ(runner.execute_line(c.line).error, "success") << c.line;
        EXPECT_EQ(get(c.property), c.value) << c.line;
    }
    EXPECT_EQ(player.session.state().ab_a, 4402u);
    EXPECT_TRUE(player.session.state().loop);
    for (const char* bad : {"set pause maybe", "set speed -1", "set speed x", "set osd-level 4",
                            "set ab-loop-a -1", "set loop-file sometimes", "multiply pause 2"})
        EXPECT_NE(runner.execute_line(bad).error, "success") << bad;

    // The view's commands, and the pause.
    EXPECT_EQ(runner.execute_line("cycle pause").error, "success");
    EXPECT_EQ(get("pause"), false);
    EXPECT_EQ(runner.execute_line("set pause yes").error, "success");
    EXPECT_EQ(get("pause"), true);
    view.asked.clear();
    for (const char* line : {"screenshot", "screenshot window", "screenshot-to-file /tmp/a.png video",
                             "screenshot-to-file \"b c.png\" window", "show-progress", "statistics",
                             "help", "leave-fullscreen-or-quit", "quit"})
        EXPECT_EQ(runner.execute_line(line).error, "success") << line;
    const std::vector<std::string> asked = {
        "video to ''", "window to ''", "video to '/tmp/a.png'", "window to 'b c.png'",
        "show progress", "statistics", "help", "leave fullscreen or quit", "quit"};
    EXPECT_EQ(view.asked, asked);
    // What the caller's connection serves is not the runner's.
    EXPECT_EQ(runner.execute_line("observe_property 1 pause").error, "unsupported");
    // no-osd: nothing shown.
    const size_t shown = view.messages.size();
    runner.execute_line("no-osd seek 5");
    EXPECT_EQ(view.messages.size(), shown);
    runner.execute_line("show-text hello");
    EXPECT_EQ(view.messages.back(), "hello");
}

TEST(PlayerCommandsOnASession, LoopsPlayOnlyTheirRange)
{
    {
        // The A-B loop: playing on past B goes back to A.
        Player player(5420);
        player.display.wait_for(5420);
        player.session.set_ab_loop(5430, 5421);  // (either order)
        player.session.set_paused(false);
        EXPECT_EQ(player.display.wait_for_restart(3, 5425), golden_lines()[5425]);
        EXPECT_EQ(player.display.line_of(5431), "");
        EXPECT_EQ(player.display.line_of(5421), golden_lines()[5421]);
    }
    // --start-at and --end-at with --loop: that range again, not from frame 0.
    CheckedDisplay display;
    InstantTime time{[&display] { display.clock_holds(); }};
    SessionOptions options;
    options.data_files = &shipped_data;
    options.realtime = &time;
    options.start_at = 3000;
    options.end_at = 3005;
    options.loop = true;
    Session session(options);
    session.attach(display);
    std::string error;
    ASSERT_TRUE(session.start(error)) << error;
    EXPECT_EQ(display.wait_for_restart(2, 3003), golden_lines()[3003]);
    EXPECT_EQ(display.line_of(2999), "");
    EXPECT_EQ(display.line_of(3006), "");
    session.stop(0);
    EXPECT_EQ(session.wait(), 0);
}

TEST(Session, HeadlessRunFromAFrameShowsTheGoldenFramesToTheEnd)
{
    // No real time: the frames before 5420 are played unseen, the rest shown.
    CheckedDisplay display;
    SessionOptions options;
    options.data_files = &shipped_data;
    options.start_at = 5420;
    options.end_at = 5500;
    Session session(options);
    session.attach(display);
    EXPECT_EQ(session.run(), 0);
    EXPECT_EQ(display.frames(), 81u);
    EXPECT_EQ(display.wait_for(5500, false), golden_lines()[5500]);
}

TEST(Session, MemoryStaysFlatOverManySeeks)
{
    const uint64_t targets[] = {10, 4402, 5430, 100, 4500, 6000, 4401, 5426};
    Player player(0);
    player.display.wait_for(0);
    // The first pass saves the scene starts and fills the kept frames.
    for (const uint64_t target : targets) {
        player.session.seek(target);
        player.display.wait_for(target);
    }
    const size_t before = heap_in_use();
    for (int i = 0; i < 200; ++i) {
        const uint64_t target = targets[i % std::size(targets)];
        player.session.seek(target);
        player.display.wait_for(target);
    }
    const size_t after = heap_in_use();
    EXPECT_LT(after, before + (size_t{1} << 20)) << "heap grew from " << before << " to " << after;
}

// A player that plays ahead unseen before its first frame (a page waiting for
// its start click): nothing is shown until the preroll is over, and then
// every scene start is known, so a seek deep into a later scene replays only
// the frames of that scene before it, and shows the golden frame.
TEST(Session, PrerollLearnsEverySceneStartBeforeTheFirstFrame)
{
    CheckedDisplay display;
    InstantTime time{[&display] { display.clock_holds(); }};
    std::mutex mutex;
    std::condition_variable changed;
    bool prerolled = false, released = false;
    uint64_t shown_in_preroll = 1;
    SessionOptions options;
    options.data_files = &shipped_data;
    options.realtime = &time;
    options.start_at = 100;
    options.pause_at = 100;
    options.hold_at_end = true;
    options.preroll_to = TIMELINE_SCENES.back().first_frame;
    options.on_prerolled = [&] {
        std::unique_lock lock(mutex);
        shown_in_preroll = display.frames();
        prerolled = true;
        changed.notify_all();
        EXPECT_TRUE(changed.wait_for(lock, EVENT_TIMEOUT, [&] { return released; }));
    };
    Session session(options);
    session.attach(display);
    std::string error;
    ASSERT_TRUE(session.start(error)) << error;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, EVENT_TIMEOUT, [&] { return prerolled; }));
        EXPECT_EQ(shown_in_preroll, 0u);
        EXPECT_EQ(session.state().unseen_frames, 0u) << "the preroll counts as a seek's replay";
        released = true;
        changed.notify_all();
    }
    EXPECT_EQ(display.wait_for(100), golden_lines()[100]);
    EXPECT_EQ(display.line_of(99), "");
    // Into each later scene, a few frames past its start, and back.
    for (const uint64_t target : {uint64_t{5430}, uint64_t{4410}, uint64_t{6000}, uint64_t{4402}}) {
        const uint64_t before = session.state().unseen_frames;
        session.seek(target);
        EXPECT_EQ(display.wait_for(target), golden_lines()[target]) << "seek to " << target;
        const uint64_t scene_start = timeline_scene_of(target)->first_frame;
        EXPECT_LE(session.state().unseen_frames - before, target - scene_start) << "seek to " << target;
    }
    session.stop(0);
    EXPECT_EQ(session.wait(), 0);
}

// The preroll cut short or skipped: by end_preroll() before the run or while
// it plays ahead, or by a seek meanwhile. The first frame shown is still the
// one asked for, with its golden picture, and nothing before it is shown.
TEST(Session, PrerollCutShortShowsTheFrameAskedFor)
{
    const struct {
        const char* what;
        bool end_before_start, end_after_start;
        std::optional<uint64_t> seek;
        uint64_t first;
    } cases[] = {
        {"ended before the run", true, false, std::nullopt, 100},
        {"ended as it plays", false, true, std::nullopt, 100},
        {"a seek as it plays", false, false, 4410, 4410},
        {"a seek then ended", false, true, 5430, 5430},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedDisplay display;
        InstantTime time{[&display] { display.clock_holds(); }};
        SessionOptions options;
        options.data_files = &shipped_data;
        options.realtime = &time;
        options.start_at = 100;
        options.pause_at = c.first;
        options.hold_at_end = true;
        options.preroll_to = TIMELINE_SCENES.back().first_frame;
        Session session(options);
        session.attach(display);
        if (c.end_before_start)
            session.end_preroll();
        std::string error;
        ASSERT_TRUE(session.start(error)) << error;
        if (c.seek)
            session.seek(*c.seek);
        if (c.end_after_start)
            session.end_preroll();
        EXPECT_EQ(display.wait_for(c.first), golden_lines()[c.first]);
        EXPECT_EQ(display.line_of(c.first - 1), "");
        EXPECT_EQ(display.frames(), 1u);
        session.stop(0);
        EXPECT_EQ(session.wait(), 0);
    }
}

}  // namespace
