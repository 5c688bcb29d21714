// mpv's JSON IPC as a client uses it: a real window run (SDL's offscreen
// video driver: no display needed) with --input-ipc-server, driven through
// its Unix socket. Every command and property of the table answers as mpv
// does; a bad line gets an error and the connection goes on; a client that
// disconnects or floods changes nothing for another; the socket is the
// user's alone and goes at exit.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "run/commands.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace {

using nlohmann::json;

const std::string demo = DEMO_EXECUTABLE;
const std::string data_dir = DEMO_DATA_DIR;

// One connection, as mpv's clients keep one: lines out, lines in.
class Client {
public:
    explicit Client(const std::string& path)
    {
        // The socket appears once the program has read its command line;
        // until then a connect is refused (the wait ends at the event).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                return;
            close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Client() { disconnect(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd_ >= 0; }
    void disconnect()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    void send(const std::string& text)
    {
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = ::send(fd_, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << "the server stopped reading";
            at += static_cast<size_t>(n);
        }
    }

    // The next line, or nullopt after `seconds` without one (or at the end).
    std::optional<std::string> line(int seconds = 20)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (true) {
            const size_t end = in_.find('\n');
            if (end != std::string::npos) {
                std::string out = in_.substr(0, end);
                in_.erase(0, end + 1);
                return out;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buffer[65536];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return std::nullopt;
            in_.append(buffer, static_cast<size_t>(n));
        }
    }

    // The next reply (events before it are kept for events()).
    json reply()
    {
        while (const auto text = line()) {
            json message = json::parse(*text);
            if (!message.contains("event"))
                return message;
            events_.push_back(message);
        }
        ADD_FAILURE() << "no reply";
        return json::object();
    }
    // A request and its reply: ["name", arguments...], or mpv's named form.
    json command(const json::array_t& command, int64_t id = 1) { return request(json(command), id); }
    json request(const json& command, int64_t id = 1)
    {
        send(json{{"command", command}, {"request_id", id}}.dump() + "\n");
        return reply();
    }
    // The next event (those that came before a reply first).
    json event()
    {
        if (!events_.empty()) {
            json first = events_.front();
            events_.erase(events_.begin());
            return first;
        }
        while (const auto text = line()) {
            json message = json::parse(*text);
            if (message.contains("event"))
                return message;
            ADD_FAILURE() << "a reply where an event was due: " << *text;
        }
        ADD_FAILURE() << "no event";
        return json::object();
    }

private:
    int fd_ = -1;
    std::string in_;
    std::vector<json> events_;
};

// A window run paused at frame 100 with the IPC at a socket of its own.
class JsonIpc : public ::testing::Test {
protected:
    void SetUp() override
    {
#if !defined(DEMO_HAVE_WINDOW)
        GTEST_SKIP() << "this build has no window player";
#endif
        socket_ = dir_.file("mpv.sock");
        // (In its own folder: the screenshots without a path go there.)
        run_.emplace("env -C '" + dir_.path() + "' SDL_VIDEODRIVER=offscreen '" + demo + "' --data '" + data_dir +
                         "' --no-remember --pause-at 100 --input-ipc-server='" + socket_ + "'",
                     dir_.path());
    }

    // Waits until the run holds `frame` on the screen, paused.
    void wait_held(Client& client, uint64_t frame)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const json shown = client.command({"get_property", "estimated-frame-number"});
            const json seeking = client.command({"get_property", "seeking"});
            const json paused = client.command({"get_property", "pause"});
            if (shown["data"] == frame && seeking["data"] == false && paused["data"] == true)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "frame " << frame << " never held";
    }

    TempDir dir_;
    std::string socket_;
    std::optional<xtest::Background> run_;
};

TEST_F(JsonIpc, EveryCommandAndPropertyAnswersAsMpvDoes)
{
    Client client(socket_);
    ASSERT_TRUE(client.connected()) << run_->err();
    struct stat socket_stat{};
    ASSERT_EQ(stat(socket_.c_str(), &socket_stat), 0);
    EXPECT_EQ(socket_stat.st_mode & 0777, 0600u);  // the user's alone
    wait_held(client, 100);

    // Every property reads; the writable ones take a value of their kind.
    const std::map<std::string, json> values = {
        {"pause", true},          {"speed", 1.5},         {"time-pos", 2.0},
        {"percent-pos", 10},      {"chapter", 1},         {"ab-loop-a", 63.0},
        {"ab-loop-b", "no"},      {"loop-file", "inf"},   {"fullscreen", false},
        {"osd-level", 3},         {"crt", true},          {"square-pixels", true},
        {"integer-scale", false},
    };
    for (const PropertyEntry& signature : property_specs()) {
        SCOPED_TRACE(std::string(signature.name));
        const json got = client.command({"get_property", signature.name}, 7);
        EXPECT_EQ(got["error"], "success");
        EXPECT_EQ(got["request_id"], 7);
        EXPECT_TRUE(got.contains("data"));
        const json as_text = client.command({"get_property_string", signature.name});
        EXPECT_TRUE(as_text["data"].is_string());
        const auto value = values.find(std::string(signature.name));
        if (!signature.writable) {
            EXPECT_EQ(client.command({"set_property", signature.name, 1})["error"], "unsupported");
            continue;
        }
        ASSERT_NE(value, values.end()) << "a writable property without a value here";
        EXPECT_EQ(client.command({"set_property", signature.name, value->second})["error"], "success");
    }
    EXPECT_EQ(client.command({"get_property", "chapter-list"})["data"][1]["title"], "cloud");
    EXPECT_EQ(client.command({"get_property", "volume"})["error"], "property not found");
    EXPECT_EQ(client.command({"get_property", "data-dir"})["data"], data_dir);
    // The study properties of the frame on the screen (the run plays on:
    // the pixel is read against the palette of its own moment).
    const json state = client.command({"get_property", "frame-state"})["data"];
    EXPECT_EQ(state["palette"].size(), 256u);
    const json pixel = client.command({"get_property", "pixel/10/20"})["data"];
    const json palette = client.command({"get_property", "palette"})["data"];
    EXPECT_EQ(pixel["x"], 10);
    EXPECT_EQ(pixel["y"], 20);
    EXPECT_TRUE(pixel["index"].is_number_integer());
    EXPECT_EQ(pixel["rgb"].size(), 3u);
    EXPECT_EQ(palette.size(), 256u);
    EXPECT_EQ(client.command({"get_property", "pixel/320/0"})["error"], "property unavailable");

    // Every command of the table, as a client sends it.
    const std::string shot = dir_.file("shot.png");
    const std::vector<std::pair<json::array_t, std::string>> commands = {
        {{"seek", 5, "relative+exact"}, "success"},
        {{"seek", 62.809, "absolute"}, "success"},
        {{"revert-seek"}, "success"},
        {{"frame-step"}, "success"},
        {{"frame-back-step"}, "success"},
        {{"go-to-frame", 4402}, "success"},
        {{"set", "speed", "2"}, "success"},
        {{"add", "speed", -0.5}, "success"},
        {{"multiply", "speed", 2}, "success"},
        {{"cycle", "pause"}, "success"},
        {{"cycle-values", "osd-level", 3, 1}, "success"},
        {{"ab-loop"}, "success"},
        {{"screenshot-to-file", shot, "video"}, "success"},
        {{"screenshot", "window"}, "success"},
        {{"show-progress"}, "success"},
        {{"clip-to-file", dir_.file("clip.gif")}, "success"},
        {{"study"}, "success"},
        {{"show-text", "hello"}, "success"},
        {{"statistics"}, "success"},
        {{"help"}, "success"},
        {{"keypress", "RIGHT"}, "success"},
        {{"set_property", "pause", true}, "success"},
        {{"get_property", "pause"}, "success"},
        {{"set_property_string", "pause", "yes"}, "success"},
        {{"get_property_string", "pause"}, "success"},
        {{"observe_property", 5, "speed"}, "success"},
        {{"observe_property_string", 6, "speed"}, "success"},
        {{"unobserve_property", 5}, "success"},
        {{"client_name"}, "success"},
        {{"get_version"}, "success"},
        // The page's own commands: a window has none of them.
        {{"copy-link"}, "unsupported"},
        {{"copy-embed-code"}, "unsupported"},
        {{"make-it-yours"}, "unsupported"},
        {{"leave-fullscreen-or-quit"}, "success"},  // not fullscreen: quits
        {{"quit"}, "success"},
    };
    std::set<std::string> covered;
    for (const auto& [command, error] : commands) {
        SCOPED_TRACE(json(command).dump());
        covered.insert(command.front().get<std::string>());
        const json reply = client.command(command, 42);
        EXPECT_EQ(reply["error"], error);
        EXPECT_EQ(reply["request_id"], 42);
        if (command.front() == "leave-fullscreen-or-quit")
            break;  // the run ends: quit is the same action
    }
    covered.insert("quit");
    for (const CommandSignature& signature : command_specs())
        EXPECT_TRUE(covered.contains(std::string(signature.name))) << signature.name << " is not tried";
    // The run ended by the command, the socket went with it, the video
    // screenshot is the frame as captured.
    EXPECT_EQ(run_->wait_exit(30), 0) << run_->err();
    EXPECT_FALSE(std::filesystem::exists(socket_));
    EXPECT_TRUE(std::filesystem::exists(dir_.file("clip.gif")));  // finished before the exit
    const std::string png = read_file(shot);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<unsigned char>(png[19]), 320u & 0xff);  // IHDR width 320
    EXPECT_EQ(static_cast<unsigned char>(png[23]), 200u);          // height 200
}

TEST_F(JsonIpc, BadLinesGetAnErrorAndTheConnectionGoesOn)
{
    Client client(socket_);
    ASSERT_TRUE(client.connected()) << run_->err();
    wait_held(client, 100);  // paused there: the seeks below stay where they go
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"{not json", "invalid parameter"},
        {"{\"request_id\": 3}", "invalid parameter"},                       // no command
        {"{\"command\": \"seek 5\", \"request_id\": 3}", "invalid parameter"}, // not an array
        {"{\"command\": [], \"request_id\": 3}", "invalid parameter"},
        {"{\"command\": [5], \"request_id\": 3}", "invalid parameter"},
        {"{\"command\": [\"sideways\"], \"request_id\": 3}", "invalid parameter"},
        {"{\"command\": [\"seek\", \"far\"], \"request_id\": 3}", "invalid parameter"},
        {"{\"command\": [\"seek\", null], \"request_id\": 3}", "invalid parameter"},
        {"{\"command\": [\"set_property\", \"speed\", \"fast\"], \"request_id\": 3}", "invalid parameter"},
        {"{\"command\": [\"observe_property\", 1, \"volume\"], \"request_id\": 3}", "property not found"},
        {"{\"command\": [\"unobserve_property\", 99], \"request_id\": 3}", "invalid parameter"},
        {"{\"command\": {\"name\": \"seek\", \"sideways\": 1}, \"request_id\": 3}", "invalid parameter"},
        {"{\"command\": [\"seek\", 5], \"request_id\": 3} trailing", "invalid parameter"},
        {"\xff\xfe{", ""},  // not a {: a command line, which does not parse (no reply)
        {std::string((1 << 20) + 16, 'x'), "invalid parameter"},  // longer than a line may be
    };
    for (const auto& [line, error] : lines) {
        SCOPED_TRACE(line.substr(0, 80));
        client.send(line + "\n");
        if (error.empty())
            continue;
        const json reply = client.reply();
        EXPECT_EQ(reply["error"], error);
        EXPECT_FALSE(reply.contains("data"));
    }
    // Blank lines and mpv's text commands get no reply; the connection
    // still answers, and the text command has run.
    client.send("\n   \nno-osd seek 10 absolute\n");
    wait_held(client, 700);
    const json named = client.request(json{{"name", "seek"}, {"target", 1}, {"flags", "relative"}}, 9);
    EXPECT_EQ(named["error"], "success");
    EXPECT_EQ(named["request_id"], 9);
    EXPECT_EQ(client.command({"get_property", "estimated-frame-number"})["data"], 770);
}

TEST_F(JsonIpc, TwoClientsAtOnceAndOneThatLeavesOrFloods)
{
    Client a(socket_);
    Client b(socket_);
    ASSERT_TRUE(a.connected() && b.connected()) << run_->err();
    wait_held(a, 100);
    EXPECT_NE(a.command({"client_name"})["data"], b.command({"client_name"})["data"]);

    // A observes; what B changes reaches A as mpv's property-change events.
    EXPECT_EQ(a.command({"observe_property", 1, "pause"})["error"], "success");
    EXPECT_EQ(a.event(), (json{{"event", "property-change"}, {"id", 1}, {"name", "pause"}, {"data", true}}));
    EXPECT_EQ(a.command({"observe_property", 2, "estimated-frame-number"})["error"], "success");
    EXPECT_EQ(a.event()["data"], 100);
    EXPECT_EQ(b.command({"seek", 4400, "absolute-percent"})["error"], "success");  // clamped: the last frame
    EXPECT_EQ(a.event(), (json{{"event", "property-change"}, {"id", 2}, {"name", "estimated-frame-number"},
                               {"data", 7105}}));
    EXPECT_EQ(a.command({"unobserve_property", 2})["error"], "success");

    // A client that sends and leaves without reading its replies.
    {
        Client gone(socket_);
        ASSERT_TRUE(gone.connected());
        for (int i = 0; i < 50; ++i)
            gone.send(json{{"command", json::array({"get_property", "chapter-list"})}, {"request_id", i}}.dump() + "\n");
    }
    // A client that floods: 20000 requests, none of its replies read while
    // it sends. The others are answered meanwhile, and so is it, in order.
    Client flood(socket_);
    ASSERT_TRUE(flood.connected());
    std::string burst;
    for (int i = 0; i < 20000; ++i)
        burst += json{{"command", json::array({"get_property", "pause"})}, {"request_id", i}}.dump() + "\n";
    std::thread sender([&] { flood.send(burst); });
    EXPECT_EQ(b.command({"seek", 0, "absolute"}, 77)["request_id"], 77);
    sender.join();
    for (int i = 0; i < 20000; ++i) {
        const json reply = flood.reply();
        ASSERT_EQ(reply["request_id"], i);
        ASSERT_EQ(reply["error"], "success");
    }
    EXPECT_EQ(b.command({"get_property", "estimated-frame-number"})["data"], 0);
    EXPECT_EQ(a.command({"quit"})["error"], "success");
    EXPECT_EQ(a.event(), (json{{"event", "shutdown"}}));
    EXPECT_EQ(run_->wait_exit(30), 0) << run_->err();
    EXPECT_FALSE(std::filesystem::exists(socket_));
}

TEST(JsonIpcSocket, WhatIsAtThePathIsNotDestroyed)
{
    TempDir dir;
    const std::string path = dir.file("taken");
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("the user's", file);
        std::fclose(file);
    }
    const ProcessResult run = run_process("env SDL_VIDEODRIVER=offscreen '" + demo + "' --data '" + data_dir +
                                          "' --no-remember --input-ipc-server '" + path + "'");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "vgademo: cannot listen at " + path + ": a file that is not a socket is there\n");
    EXPECT_EQ(read_file(path), "the user's");
    const ProcessResult headless =
        run_process("'" + demo + "' --headless --input-ipc-server=" + dir.file("s"));
    EXPECT_EQ(headless.exit_status, 2);
    EXPECT_NE(headless.err.find("--input-ipc-server is for the window player"), std::string::npos) << headless.err;
}

}  // namespace
