// A client of the player's JSON IPC (mpv's protocol over a Unix socket), as
// mpv's clients keep one: one connection, command lines out, replies and
// events in.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

class JsonIpcClient {
public:
    // Connects to the socket at path; it appears once the program has read
    // its command line (the wait ends at the event, within 30 s).
    explicit JsonIpcClient(const std::string& path);
    ~JsonIpcClient() { disconnect(); }
    JsonIpcClient(const JsonIpcClient&) = delete;
    JsonIpcClient& operator=(const JsonIpcClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void disconnect();
    // False when the server stopped reading.
    bool send(const std::string& text);
    // The next line, or nullopt after `seconds` without one (or at the end).
    std::optional<std::string> line(int seconds = 20);
    // The next reply (events before it are kept for event()); an empty
    // object when none came.
    nlohmann::json reply();
    // A request and its reply: ["name", arguments...], or mpv's named form.
    nlohmann::json command(const nlohmann::json::array_t& command, int64_t id = 1)
    {
        return request(nlohmann::json(command), id);
    }
    nlohmann::json request(const nlohmann::json& command, int64_t id = 1);
    // The next event (those that came before a reply first); an empty
    // object when none came.
    nlohmann::json event();

private:
    int fd_ = -1;
    std::string in_;
    std::vector<nlohmann::json> events_;
};

}  // namespace xtest
