/*
 * Sends JSON commands as lines over a Unix stream socket and sorts what comes back into replies
 * and events. Received bytes gather in in_, from which line() cuts one line at a time for both
 * reply() and event(). Events met while waiting for a reply are queued in events_, which event()
 * empties before it reads on.
 */
#include "support/json_ipc_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace xtest {

using nlohmann::json;

JsonIpcClient::JsonIpcClient(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt takes a new socket; fd_ returns to -1 after a failure, so connected() is
        // false if the time runs out.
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

void JsonIpcClient::disconnect()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool JsonIpcClient::send(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        // The socket may take only part of the text, hence the loop; MSG_NOSIGNAL makes a closed
        // peer an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> JsonIpcClient::line(int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (true) {
        // One recv can bring several lines or part of one: from "a\nb" this returns "a" and keeps
        // "b" for the next call.
        const size_t end = in_.find('\n');
        if (end != std::string::npos) {
            std::string out = in_.substr(0, end);
            in_.erase(0, end + 1);
            return out;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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

json JsonIpcClient::reply()
{
    while (const auto text = line()) {
        json message = json::parse(*text, nullptr, false);
        if (message.is_discarded())
            return json::object();
        // The request_id is not compared: the first message without "event" counts as the reply.
        if (!message.contains("event"))
            return message;
        events_.push_back(message);
    }
    return json::object();
}

json JsonIpcClient::request(const json& command, int64_t id)
{
    if (!send(json{{"command", command}, {"request_id", id}}.dump() + "\n"))
        return json::object();
    return reply();
}

json JsonIpcClient::event()
{
    if (!events_.empty()) {
        json first = events_.front();
        events_.erase(events_.begin());
        return first;
    }
    while (const auto text = line()) {
        json message = json::parse(*text, nullptr, false);
        // A reply read here is dropped, so fetch replies before waiting for events.
        if (!message.is_discarded() && message.contains("event"))
            return message;
    }
    return json::object();
}

}  // namespace xtest
