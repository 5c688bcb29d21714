// A client of the player's JSON IPC on Windows (mpv's protocol over a named
// pipe), run by scripts/checks/25-windows.sh under wine against
// `vgademo.exe --pause-at 100 --input-ipc-server=\\.\pipe\NAME`, as mpv's
// clients use it: a property read with its request_id echoed, pause set and
// read back, a malformed line answered with an error while the connection
// goes on, an observed property's change event; then a second client,
// connected after the first has gone, is answered and quits the player.
// Prints what failed and exits 1, or exits 0.
// Usage: ipc_pipe_client \\.\pipe\NAME
#include <windows.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

int failures = 0;

void check(bool ok, const std::string& what, const json& got = json())
{
    if (ok)
        return;
    ++failures;
    std::fprintf(stderr, "ipc_pipe_client: %s%s%s\n", what.c_str(), got.is_null() ? "" : ": got ",
                 got.is_null() ? "" : got.dump().c_str());
}

class PipeClient {
public:
    // Connects within 60 s (the pipe appears once the player has read its
    // command line; while all its instances are busy, WaitNamedPipe waits).
    explicit PipeClient(const std::wstring& name)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            pipe_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (pipe_ != INVALID_HANDLE_VALUE)
                return;
            if (GetLastError() == ERROR_PIPE_BUSY)
                WaitNamedPipeW(name.c_str(), 1000);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~PipeClient() { disconnect(); }
    PipeClient(const PipeClient&) = delete;
    PipeClient& operator=(const PipeClient&) = delete;

    bool connected() const { return pipe_ != INVALID_HANDLE_VALUE; }
    void disconnect()
    {
        if (connected())
            CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }

    bool send(const std::string& text)
    {
        DWORD put = 0;
        return WriteFile(pipe_, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size();
    }

    // The next line; empty at the pipe's end (the reads block: the player
    // answers every request, and the check's own time limit ends a hang).
    std::string line()
    {
        for (;;) {
            if (const size_t end = in_.find('\n'); end != std::string::npos) {
                std::string out = in_.substr(0, end);
                in_.erase(0, end + 1);
                return out;
            }
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) || got == 0)
                return {};
            in_.append(buffer, got);
        }
    }

    // The next reply (events before it are kept), else (events: true) the
    // next event: as mpv's clients read, an event may come before the
    // reply it follows from.
    json next(bool events)
    {
        if (events && !events_.empty()) {
            json first = events_.front();
            events_.erase(events_.begin());
            return first;
        }
        for (std::string text; !(text = line()).empty();) {
            json message = json::parse(text, nullptr, false);
            if (message.is_discarded()) {
                check(false, "a line that is not JSON: " + text);
                continue;
            }
            if (message.contains("event") == events)
                return message;
            if (!events)
                events_.push_back(message);
            else
                check(false, "a reply where an event was due", message);
        }
        check(false, events ? "no event came" : "no reply came");
        return json::object();
    }

    json command(const json& command, int64_t id = 1)
    {
        send(json{{"command", command}, {"request_id", id}}.dump() + "\n");
        return next(false);
    }

private:
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    std::string in_;
    std::vector<json> events_;
};

// Waits until the player holds frame 100, paused (it was started so).
bool wait_paused_at_100(PipeClient& client)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (client.command({"get_property", "pause"})["data"] == true &&
            client.command({"get_property", "estimated-frame-number"})["data"] == 100)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ipc_pipe_client \\\\.\\pipe\\NAME\n");
        return 2;
    }
    const std::string narrow = argv[1];
    const std::wstring name(narrow.begin(), narrow.end());  // (an ASCII name)
    {
        PipeClient first(name);
        if (!first.connected()) {
            std::fprintf(stderr, "ipc_pipe_client: cannot connect to %s (Windows error %lu)\n", argv[1],
                         GetLastError());
            return 1;
        }
        check(wait_paused_at_100(first), "the player never held frame 100, paused");

        const json frame = first.command({"get_property", "estimated-frame-number"}, 42);
        check(frame == json{{"data", 100}, {"error", "success"}, {"request_id", 42}},
              "get_property estimated-frame-number", frame);
        const json unknown = first.command({"get_property", "volume"}, 43);
        check(unknown["error"] == "property not found" && unknown["request_id"] == 43,
              "get_property of an unknown property", unknown);

        // A malformed line: an error reply, and the connection goes on.
        first.send("{not json\n");
        const json malformed = first.next(false);
        check(malformed["error"] == "invalid parameter" && !malformed.contains("data"),
              "a malformed line", malformed);
        first.send("{\"command\": [\"sideways\"], \"request_id\": 5}\n");
        const json sideways = first.next(false);
        check(sideways["error"] == "invalid parameter" && sideways["request_id"] == 5, "an unknown command",
              sideways);

        // Observed: the current value at once, then each change.
        check(first.command({"observe_property", 1, "pause"})["error"] == "success", "observe_property pause");
        const json initial = first.next(true);
        check(initial == json{{"event", "property-change"}, {"id", 1}, {"name", "pause"}, {"data", true}},
              "the observed property's first event", initial);
        check(first.command({"set_property", "pause", false}, 6)["error"] == "success", "set_property pause no");
        const json change = first.next(true);
        check(change == json{{"event", "property-change"}, {"id", 1}, {"name", "pause"}, {"data", false}},
              "the observed property's change", change);
        check(first.command({"set_property", "pause", true})["error"] == "success", "set_property pause yes");
        check(first.command({"get_property", "pause"})["data"] == true, "get_property pause after setting it");
        // 10 s: frame floor(10 x 125875 / 1796) = 700, held (paused).
        check(first.command({"seek", 10, "absolute", "exact"})["error"] == "success", "seek 10 absolute exact");
    }  // gone: a second client after it

    PipeClient second(name);
    if (!second.connected()) {
        std::fprintf(stderr, "ipc_pipe_client: a second client cannot connect (Windows error %lu)\n", GetLastError());
        return 1;
    }
    // It sees where the first one's seek went.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    json frame;
    while ((frame = second.command({"get_property", "estimated-frame-number"}, 8))["data"] != 700 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    check(frame == json{{"data", 700}, {"error", "success"}, {"request_id", 8}},
          "the second client's get_property after the first one's seek", frame);
    const json quit = second.command({"quit"}, 9);
    check(quit["error"] == "success" && quit["request_id"] == 9, "quit", quit);
    const json goodbye = second.next(true);
    check(goodbye == json{{"event", "shutdown"}}, "mpv's shutdown event", goodbye);
    if (failures == 0)
        std::printf("ipc_pipe_client: 14 exchanges as mpv's clients expect them, over two connections\n");
    return failures == 0 ? 0 : 1;
}
