// The JSON IPC on a Unix socket: one thread polls the listening socket, the
// connections and a wake-up pipe; the player's replies reach it through
// each connection's outbox.
#include "host/ipc_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "host/ipc_client.h"

namespace {

// At this many connections serve() stops polling the listening socket for input and accept_all()
// stops accepting, so further clients wait in the kernel's backlog until a place is free.
constexpr size_t MAX_CONNECTIONS = 64;
constexpr int MAX_IN_FLIGHT = 64;            // a connection's unanswered requests before it waits
// 4 << 20 is 4 MiB. Passing it stops the reading of new requests; replies to requests already
// taken are still appended, so `out` can grow beyond it.
constexpr size_t MAX_OUTPUT = 4 << 20;       // its unread replies before it waits
constexpr int OBSERVE_INTERVAL_MS = 50;      // how often observed properties are looked at
// The answer to a line longer than IpcClient::MAX_LINE (read no further).
constexpr const char* TOO_LONG = "{\"error\":\"invalid parameter\",\"request_id\":0}\n";

// What the player's thread sends a connection, and the pipe that wakes the
// server to pass it on. Shared by the connection and its client's jobs.
struct Outbox {
    std::mutex mutex;
    std::string text;
    int wake_fd = -1;

    // The line goes in before the byte is written, so once the byte has woken serve(),
    // take_outbox() finds the line there. The write happens outside the lock, which is held just
    // for the append.
    void send(std::string line)
    {
        {
            std::lock_guard lock(mutex);
            text += line;
        }
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(wake_fd, &byte, 1);  // (a full pipe is awake already)
    }
};

// One client. The server's thread works on fd, in and out without a lock, and the destructor does
// so once that thread is joined; replies from other threads go through the outbox.
struct Connection {
    int fd = -1;
    // `in` holds received bytes that do not yet make a whole line; `out` holds bytes the socket
    // has not yet taken.
    std::string in, out;
    bool discarding = false;  // the rest of a line too long to take
    std::shared_ptr<Outbox> outbox;
    std::shared_ptr<IpcClient> client;
};

// Reads errno, so it has to be called before another system call can change it.
std::string system_error(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// open() sets up the socket and the pipe and then starts the thread, which runs serve() until
// stop_ is set. From then on connections_ belongs to that thread, until the destructor has joined
// it.
class UnixIpcServer final : public IpcServer {
public:
    UnixIpcServer(std::string path, CommandInbox& inbox) : path_(std::move(path)), inbox_(inbox) {}

    // On failure the descriptors made so far stay in the members, and the destructor closes them.
    // The thread starts last, when the descriptors it polls are in place.
    bool open(std::string& error)
    {
        const std::string where = "cannot listen at " + path_;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path needs room for its terminating zero: where sun_path has 108 bytes, a path of
        // 107 passes and one of 108 is refused.
        if (path_.empty() || path_.size() >= sizeof address.sun_path) {
            error = where + ": a socket's path has 1 to " + std::to_string(sizeof address.sun_path - 1) +
                    " bytes";
            return false;
        }
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        // A socket left by an earlier run is taken over; anything else there
        // is the user's and stays.
        struct stat there{};
        if (lstat(path_.c_str(), &there) == 0) {
            if (!S_ISSOCK(there.st_mode)) {
                error = where + ": a file that is not a socket is there";
                return false;
            }
            // A leftover socket file refuses the connection because nobody listens on it; a
            // connection that succeeds means a running server, whose socket must not be unlinked.
            const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool live =
                probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            if (probe >= 0)
                close(probe);
            if (live) {
                error = where + ": another program listens there";
                return false;
            }
            unlink(path_.c_str());
        }
        listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listen_fd_ < 0) {
            error = system_error(where);
            return false;
        }
        // Created with the user's permissions only (the threads that share
        // the process's umask start later).
        const mode_t old_mask = umask(0077);
        const int bound = bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        umask(old_mask);
        if (bound != 0 || listen(listen_fd_, 16) != 0) {
            error = system_error(where);
            return false;
        }
        // From here on the destructor may remove the socket file. Its device and inode are kept so
        // that a different file at the same path can be told apart later.
        created_ = true;
        if (lstat(path_.c_str(), &there) == 0) {
            socket_dev_ = there.st_dev;
            socket_ino_ = there.st_ino;
        }
        chmod(path_.c_str(), 0600);
        int pipe_fds[2];
        if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = system_error(where);
            return false;
        }
        wake_read_ = pipe_fds[0];
        wake_write_ = pipe_fds[1];
        thread_ = std::thread([this] { serve(); });
        return true;
    }

    ~UnixIpcServer() override
    {
        if (thread_.joinable()) {
            // The flag is set before the byte is written, so the woken thread sees it. Without the
            // byte, poll() could sleep on for up to a second.
            stop_ = true;
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = write(wake_write_, &byte, 1);
            thread_.join();
        }
        // With the thread joined, the connections can be used here. Replies still in an outbox go
        // out ahead of the shutdown event, and the sockets do not block, so a client that reads
        // nothing cannot hold up the exit.
        for (Connection& connection : connections_) {
            take_outbox(connection);
            connection.out += "{\"event\":\"shutdown\"}\n";
            write_out(connection);  // as much as the socket takes now
            close(connection.fd);
        }
        if (listen_fd_ >= 0)
            close(listen_fd_);
        // The socket goes, unless another program has put its own there.
        struct stat there{};
        if (created_ && lstat(path_.c_str(), &there) == 0 && there.st_dev == socket_dev_ &&
            there.st_ino == socket_ino_)
            unlink(path_.c_str());
        for (const int fd : {wake_read_, wake_write_})
            if (fd >= 0)
                close(fd);
    }

private:
    // Each pass rebuilds the poll list, drains the pipe, then for each connection moves its
    // replies over, reads, writes, and drops it if the client has gone. New clients are accepted
    // last, so the list and the connections stay in step during the pass.
    void serve()
    {
        std::vector<pollfd> fds;
        while (!stop_) {
            fds.clear();
            fds.push_back({wake_read_, POLLIN, 0});
            // With no events asked for, a client waiting in the backlog does not wake poll() over
            // and over while the server is full.
            fds.push_back({listen_fd_, static_cast<short>(connections_.size() < MAX_CONNECTIONS ? POLLIN : 0), 0});
            bool observing = false;
            for (Connection& connection : connections_) {
                // A connection with many requests unanswered, or replies
                // unread, is not read from until it catches up.
                const bool take = connection.client->in_flight() < MAX_IN_FLIGHT && connection.out.size() < MAX_OUTPUT;
                fds.push_back({connection.fd,
                               static_cast<short>((take ? POLLIN : 0) | (connection.out.empty() ? 0 : POLLOUT)), 0});
                observing = observing || connection.client->observing();
            }
            // Observed properties need a look every 50 ms; otherwise the pipe and the sockets do
            // the waking, and one second is just the longest sleep.
            const int ready = poll(fds.data(), fds.size(), observing ? OBSERVE_INTERVAL_MS : 1000);
            if (ready < 0 && errno != EINTR)
                return;
            if (fds[0].revents != 0) {
                char drain[256];
                // Drained before the outboxes are taken: a line added after its outbox was taken
                // leaves a new byte in the pipe, so the next poll() returns at once.
                while (read(wake_read_, drain, sizeof drain) > 0) {
                }
            }
            // Entries 0 and 1 are the pipe and the listening socket, so the first connection is at
            // 2. `at` also advances when a connection is erased, because its entry stays in fds.
            size_t at = 2;
            for (auto it = connections_.begin(); it != connections_.end(); ++at) {
                const short events = fds.size() > at ? fds[at].revents : 0;
                take_outbox(*it);
                bool open = true;
                if (events & (POLLIN | POLLHUP | POLLERR))
                    open = read_in(*it);
                if (open && !it->out.empty())
                    open = write_out(*it);
                if (!open) {
                    close(it->fd);
                    it = connections_.erase(it);
                    continue;
                }
                if (it->client->observing())
                    it->client->post_poll();
                ++it;
            }
            if (fds[1].revents & POLLIN)
                accept_all();
        }
    }

    void accept_all()
    {
        // The listening socket does not block, so the loop takes each waiting client and ends when
        // accept4() has no more to give.
        while (connections_.size() < MAX_CONNECTIONS) {
            const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            Connection connection;
            connection.fd = fd;
            connection.outbox = std::make_shared<Outbox>();
            connection.outbox->wake_fd = wake_write_;
            // The callback holds the outbox weakly: once the connection is erased, lock() gives
            // null and a late reply is dropped.
            std::weak_ptr<Outbox> outbox = connection.outbox;
            connection.client = std::make_shared<IpcClient>(
                inbox_,
                [outbox](std::string line) {
                    if (const auto box = outbox.lock())
                        box->send(std::move(line));
                },
                "ipc-" + std::to_string(++clients_));
            connections_.push_back(std::move(connection));
        }
    }

    static void take_outbox(Connection& connection)
    {
        std::lock_guard lock(connection.outbox->mutex);
        connection.out += connection.outbox->text;
        connection.outbox->text.clear();
    }

    // False when the client has gone.
    static bool read_in(Connection& connection)
    {
        // One recv() for each pass, at most 64 KiB, so that a busy client leaves the others their
        // turn.
        char buffer[65536];
        const ssize_t n = recv(connection.fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        connection.in.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        // Takes the complete lines and keeps the rest: "abc\nde" hands over "abc", then erases 4
        // bytes and leaves "de" for the next read.
        for (size_t end; (end = connection.in.find('\n', start)) != std::string::npos; start = end + 1) {
            if (connection.discarding)
                connection.discarding = false;  // the end of a line too long
            else if (end - start > IpcClient::MAX_LINE)
                connection.out += TOO_LONG;
            else
                connection.client->line(std::string_view(connection.in).substr(start, end - start));
        }
        connection.in.erase(0, start);
        // An unfinished line is already too long. It is answered once and its bytes are dropped as
        // they come, until the loop above meets its newline and clears the flag.
        if (connection.in.size() > IpcClient::MAX_LINE) {
            if (!connection.discarding)
                connection.out += TOO_LONG;
            connection.discarding = true;
            connection.in.clear();
        }
        return true;
    }

    static bool write_out(Connection& connection)
    {
        while (!connection.out.empty()) {
            const ssize_t n = send(connection.fd, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
            // A full socket is no failure: the unsent rest stays in `out`, and serve() then asks
            // for POLLOUT.
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            connection.out.erase(0, static_cast<size_t>(n));
        }
        return true;
    }

    const std::string path_;
    // Held by reference, so the inbox must outlive the server.
    CommandInbox& inbox_;
    int listen_fd_ = -1, wake_read_ = -1, wake_write_ = -1;
    bool created_ = false;
    dev_t socket_dev_ = 0;
    ino_t socket_ino_ = 0;
    std::list<Connection> connections_;
    // Counts up and is not lowered when a client leaves, so the names "ipc-1", "ipc-2" are not
    // given out again.
    uint64_t clients_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

// When open() fails, dropping the server runs its destructor, which closes what had been opened.
std::unique_ptr<IpcServer> ipc_server_open(const std::string& path, CommandInbox& inbox, std::string& error)
{
    auto server = std::make_unique<UnixIpcServer>(path, inbox);
    if (!server->open(error))
        return nullptr;
    return server;
}
