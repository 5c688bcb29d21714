// The window's half of the two faces' key test: the key sequences of
// tests/face_keys.json pressed on a real window (Xvfb, xdotool), the state
// read back after each through the JSON IPC and compared with the table's,
// which web/test/faces_test.mjs holds the page to with the same keys. The
// window's rows of the faces' deliberate differences are played too.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "demo/timeline.h"
#include "support/json_ipc_client.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace {

using nlohmann::json;

const std::string demo = DEMO_EXECUTABLE;

// Parses with exceptions off, so a missing or malformed file gives a discarded value instead of a
// throw; SetUp asserts on it before anything else uses the table.
json key_table()
{
    std::ifstream in(std::string(DEMO_SOURCE_DIR) + "/tests/face_keys.json");
    return json::parse(in, nullptr, false);
}

// The bindings' key names as xdotool's keysyms.
std::string keysym(const std::string& key)
{
    static const std::map<std::string, std::string> names = {
        {"PgUp", "Prior"},        {"PgDn", "Next"},       {"Enter", "Return"},   {"Backspace", "BackSpace"},
        {"Space", "space"},       {"Esc", "Escape"},      {"]", "bracketright"}, {"[", "bracketleft"},
        {"}", "braceright"},      {"{", "braceleft"},     {".", "period"},       {",", "comma"},
    };
    const size_t plus = key.rfind('+');
    // The last plus splits modifiers from key: "Ctrl+PgUp" becomes "ctrl+" and "Prior". A lone "+"
    // sits at position 0 and stays whole.
    if (plus != std::string::npos && plus > 0 && plus + 1 < key.size()) {
        std::string mods = key.substr(0, plus + 1);
        // Only the modifiers are lowered; a letter key keeps its case, since "a" and "A" are
        // different keysyms.
        for (char& c : mods)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return mods + keysym(key.substr(plus + 1));
    }
    const auto named = names.find(key);
    return named != names.end() ? named->second : key;
}

struct FaceState {
    json frame, pause, speed, a, b, loop, seeking;
    json as_json() const
    {
        return {{"frame", frame}, {"pause", pause}, {"speed", speed}, {"a", a}, {"b", b}, {"loop", loop},
                {"seeking", seeking}};
    }
};

// An A-B point in seconds as the frame it names; null when unset.
json frame_of(const json& seconds)
{
    if (!seconds.is_number())
        return nullptr;
    // Rounds to nearest because a frame's start in seconds can fall a hair short of it: 62.8082781
    // s at about 70.086 frames a second must give 4402, where truncation could give 4401.
    return static_cast<int64_t>(std::llround(seconds.get<double>() * TIMELINE_RATE_NUM / TIMELINE_RATE_DEN));
}

// Each field is its own IPC request, so while the film plays the values may come from slightly
// different moments.
FaceState read_state(xtest::JsonIpcClient& client)
{
    auto get = [&](const char* name) { return client.command({"get_property", name})["data"]; };
    return {get("estimated-frame-number"), get("pause"), get("speed"), frame_of(get("ab-loop-a")),
            frame_of(get("ab-loop-b")), json(get("loop-file") == "inf"), get("seeking")};
}

// Compares only the fields the table names; the others may hold anything. Field names other than
// "frame_in" must be keys of as_json, because reading a const json requires the key to exist.
bool matches(const FaceState& got, const json& want)
{
    const json state = got.as_json();
    for (const auto& [field, value] : want.items()) {
        // Both ends of the range count: [10, 12] takes 10, 11 and 12.
        if (field == "frame_in") {
            if (!state["frame"].is_number() || state["frame"] < value[0] || state["frame"] > value[1])
                return false;
        } else if (field == "speed") {
            // The number check comes first because get<double> throws on null; the tolerance
            // absorbs floating-point error in the speed.
            if (!state["speed"].is_number() || std::abs(state["speed"].get<double>() - value.get<double>()) > 1e-9)
                return false;
        } else if (state[field] != value) {
            return false;
        }
    }
    // An exact frame counts only once seeking is over, so the next key is not pressed in the
    // middle of a seek.
    return !want.contains("frame") || state["seeking"] == false;
}

// Each test gets its own display, demo process and IPC client. Keys go in through the window and
// states come back through the client, so the two paths stay separate.
class WindowFaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string tool = xtest::missing_tool(); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        table_ = key_table();
        ASSERT_FALSE(table_.is_discarded()) << "tests/face_keys.json is not JSON";
        x_.emplace("1920x1080");
        ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
        const std::string socket = dir_.file("mpv.sock");
        // The caller's Wayland and SDL driver settings are removed so that the window opens on the
        // virtual display, where xdotool looks for it. The start frame is pasted in as text, so
        // the table must give it as a plain number.
        run_.emplace("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XAUTHORITY DISPLAY=" + x_->display() + " '" +
                         demo + "' --data '" + DEMO_DATA_DIR + "' --no-remember --pause-at " +
                         table_["start"]["frame"].dump() + " --input-ipc-server='" + socket + "'",
                     dir_.path());
        window_.emplace(x_->display());
        client_.emplace(socket);
        ASSERT_TRUE(client_->connected()) << "no IPC socket: " << run_->err();
        ASSERT_TRUE(window_->wait_for_title("paused", 60)) << run_->err();
    }

    // Waits until the window shows what a step wants; the last state seen.
    FaceState settle(const json& want)
    {
        // Reads at least once and returns at the first match. On a timeout it returns the last
        // mismatch without failing, so callers must run matches again on the result.
        FaceState got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            got = read_state(*client_);
            if (matches(got, want))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < deadline);
        return got;
    }

    // Brings the running window back to the table's start state without a restart. A fatal
    // assertion here leaves only this method, not the calling test.
    void reset()
    {
        for (const json& command : table_["reset"])
            ASSERT_EQ(client_->request(command)["error"], "success") << command.dump();
        const FaceState got = settle(table_["start"]);
        ASSERT_TRUE(matches(got, table_["start"])) << "the reset shows " << got.as_json().dump();
    }

    // Only sends the key; its effect arrives later, which is why a settle follows each press.
    void press(const std::string& key)
    {
        ASSERT_EQ(window_->xdotool("key --window %w " + keysym(key)).exit_status, 0) << key;
    }

    // Members are destroyed in reverse order: the client and window go before the process, the
    // process before its display, and the temporary directory with the socket after them.
    json table_;
    TempDir dir_;
    std::optional<xtest::VirtualX> x_;
    std::optional<xtest::Background> run_;
    std::optional<xtest::DemoWindow> window_;
    std::optional<xtest::JsonIpcClient> client_;
};

TEST_F(WindowFaces, EveryKeySequenceShowsTheTablesStateAfterEachKey)
{
    for (const json& sequence : table_["sequences"]) {
        SCOPED_TRACE(sequence["name"].get<std::string>());
        reset();
        int step = 0;
        for (const json& entry : sequence["steps"]) {
            const std::string key = entry[0];
            SCOPED_TRACE("step " + std::to_string(++step) + " (" + key + ")");
            press(key);
            const FaceState got = settle(entry[1]);
            // Steps build on each other without a reset between them, so the first mismatch ends
            // the test.
            ASSERT_TRUE(matches(got, entry[1]))
                << "the window shows " << got.as_json().dump() << ", the table wants " << entry[1].dump();
        }
    }
}

TEST_F(WindowFaces, TheWindowsRowsOfTheDifferencesLeaveThePlayAsItWas)
{
    for (const json& difference : table_["differences"]) {
        bool played = false;
        for (const json& face : difference["faces"])
            played = played || face == "window";
        if (!played)
            continue;
        const std::string key = difference["key"];
        SCOPED_TRACE(key + ": " + difference["window"].get<std::string>());
        // Every row starts from a fresh reset, so a mismatch is only an EXPECT and the remaining
        // rows still play.
        reset();
        press(key);
        const FaceState got = settle(difference["expect"]);
        EXPECT_TRUE(matches(got, difference["expect"])) << "the window shows " << got.as_json().dump();
    }
    // A wait of zero only polls: -1 stands for a demo that is still running after all the keys.
    EXPECT_EQ(run_->wait_exit(0), -1) << "the run ended: " << run_->err();
}

}  // namespace
