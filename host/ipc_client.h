// One connection of the JSON IPC, free of any system call: the lines a
// client sends become jobs for the player (run/command_inbox.h), their
// replies and the observed properties' changes become lines back, as mpv's
// ipc.rst has them:
//   {"command": ["seek", 5, "relative"], "request_id": 7}
//   {"error": "success", "data": null, "request_id": 7}
//   {"event": "property-change", "id": 1, "name": "pause", "data": true}
// A line that does not start with { is a command line (no reply); a bad
// line gets an error reply; the connection's own commands (observe_property,
// client_name, ...) are served here.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "run/property_observers.h"

class CommandInbox;
struct ParsedCommand;

class IpcClient : public std::enable_shared_from_this<IpcClient> {
public:
    // send: appends one line to the connection's output; called from any thread.
    IpcClient(CommandInbox& inbox, std::function<void(std::string)> send, std::string name);

    // The connection's thread: one line as received (without its newline).
    void line(std::string_view text);
    // The connection's thread: queues a look at the observed properties
    // (unless one is queued already).
    void post_poll();
    // Requests posted and not yet answered (the connection reads no more
    // while many are: a flood waits on itself).
    int in_flight() const { return in_flight_.load(); }
    bool observing() const { return observing_.load(); }

    // The longest line taken; a longer one is answered with an error.
    static constexpr size_t MAX_LINE = 1 << 20;

private:
    void run(CommandRunner& runner, const ParsedCommand& command, const nlohmann::json& request_id,
             bool reply);
    void poll(CommandRunner& runner);
    void reply(const std::string& error, const nlohmann::json& data, const nlohmann::json& request_id);

    CommandInbox& inbox_;
    std::function<void(std::string)> send_;
    std::string name_;
    std::atomic<int> in_flight_{0};
    std::atomic<bool> observing_{false};
    std::atomic<bool> poll_queued_{false};
    PropertyObservers observers_;  // the player's thread only
};

// The JSON of one request as mpv's clients send it, into a command: its
// "command" array, or an object of named arguments ({"name": "seek",
// "target": 5}). False with mpv's error for anything else.
bool ipc_request_command(const nlohmann::json& request, ParsedCommand& command, std::string& error);
