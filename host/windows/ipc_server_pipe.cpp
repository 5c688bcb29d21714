// The JSON IPC on Windows: a named pipe, \\.\pipe\NAME (a NAME alone is
// taken as that, as mpv does), open to the user's own account only. One
// thread waits for connections; each connection has a thread of its own that
// reads its lines and writes what the player answers, with overlapped I/O so
// that a stop, a reply or a line each wake it.
#include "host/ipc_server.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <cstring>
#include <string_view>

#include "host/ipc_client.h"
#include "host/windows/error_text.h"
#include "run/os/wide_text.h"

namespace {

constexpr int MAX_IN_FLIGHT = 64;       // a connection's unanswered requests before it waits
constexpr size_t MAX_OUTPUT = 4 << 20;  // its unwritten replies before it waits
constexpr DWORD OBSERVE_INTERVAL_MS = 50;
constexpr const char* TOO_LONG = "{\"error\":\"invalid parameter\",\"request_id\":0}\n";

// A handle closed with its owner.
struct Handle {
    HANDLE value = nullptr;
    explicit Handle(HANDLE h = nullptr) : value(h) {}
    ~Handle()
    {
        if (value != nullptr && value != INVALID_HANDLE_VALUE)
            CloseHandle(value);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// What the player's thread sends a connection, and the event that wakes the
// connection's thread to write it.
struct Outbox {
    std::mutex mutex;
    std::string text;
    Handle event{CreateEventW(nullptr, FALSE, FALSE, nullptr)};

    void send(std::string line)
    {
        {
            std::lock_guard lock(mutex);
            text += line;
        }
        SetEvent(event.value);
    }
    std::string take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(text, {});
    }
};

// A security descriptor that lets the current user's account alone open
// the pipe.
class UserOnly {
public:
    bool make()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return false;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        const bool got = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        CloseHandle(token);
        if (!got)
            return false;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
            !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
            return false;
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        return true;
    }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    std::vector<unsigned char> user_, acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

class PipeIpcServer;

// An overlapped operation: its record and buffer on the heap, so that one
// the system does not finish after a cancel (wine does not always) can be
// left to it rather than freed under it.
struct PendingIo {
    OVERLAPPED overlapped{};
    Handle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    char buffer[65536];

    OVERLAPPED* fresh()
    {
        overlapped = {};
        overlapped.hEvent = event.value;
        ResetEvent(event.value);
        return &overlapped;
    }
};

// Cancels an operation that is still pending and waits a moment for it;
// false when it did not finish (the record must then stay allocated).
bool finish(HANDLE file, PendingIo& io)
{
    if (WaitForSingleObject(io.event.value, 0) == WAIT_OBJECT_0)
        return true;
    CancelIoEx(file, &io.overlapped);
    return WaitForSingleObject(io.event.value, 200) == WAIT_OBJECT_0;
}

// One client: its pipe, its thread.
struct Connection {
    Handle pipe;
    PendingIo* reads = new PendingIo;   // left to the system when abandoned
    PendingIo* writes = new PendingIo;
    bool abandoned = false;
    std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();
    std::shared_ptr<IpcClient> client;
    std::thread thread;
    std::atomic<bool> done{false};

    explicit Connection(HANDLE h) : pipe(h) {}
    ~Connection()
    {
        if (abandoned) {
            pipe.value = nullptr;  // (closing it now could let the system write into the records)
            return;
        }
        delete reads;
        delete writes;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    void serve(HANDLE stop);
};

// Writes all of text (copied into io's buffer a piece at a time); false
// when the client has gone, the server stops or (wait_ms) the client takes
// nothing for that long. abandoned: a write left to the system.
bool write_all(HANDLE pipe, std::string_view text, HANDLE stop, PendingIo& io, bool& abandoned,
               DWORD wait_ms = INFINITE)
{
    for (size_t at = 0; at < text.size();) {
        const DWORD size = static_cast<DWORD>(std::min(text.size() - at, sizeof io.buffer));
        std::memcpy(io.buffer, text.data() + at, size);
        OVERLAPPED* overlapped = io.fresh();
        DWORD written = 0;
        if (!WriteFile(pipe, io.buffer, size, nullptr, overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING)
                return false;
            const HANDLE both[2] = {io.event.value, stop};
            if (WaitForMultipleObjects(2, both, FALSE, wait_ms) != WAIT_OBJECT_0) {
                abandoned = !finish(pipe, io);
                return false;
            }
        }
        if (!GetOverlappedResult(pipe, overlapped, &written, FALSE))
            return false;
        at += written;
    }
    return true;
}

void Connection::serve(HANDLE stop)
{
    bool reading = false;
    bool discarding = false;
    std::string in;
    while (true) {
        // A connection with many requests unanswered reads no more until it
        // catches up.
        if (!reading && client->in_flight() < MAX_IN_FLIGHT) {
            if (!ReadFile(pipe.value, reads->buffer, sizeof reads->buffer, nullptr, reads->fresh()) &&
                GetLastError() != ERROR_IO_PENDING)
                break;  // the client has gone
            reading = true;
        }
        const HANDLE waits[3] = {stop, outbox->event.value, reads->event.value};
        const DWORD woke = WaitForMultipleObjects(reading ? 3 : 2, waits, FALSE, OBSERVE_INTERVAL_MS);
        if (woke == WAIT_OBJECT_0)
            break;
        if (const std::string out = outbox->take();
            !out.empty() && !write_all(pipe.value, out, stop, *writes, abandoned))
            break;
        if (reading && WaitForSingleObject(reads->event.value, 0) == WAIT_OBJECT_0) {
            reading = false;
            DWORD got = 0;
            if (!GetOverlappedResult(pipe.value, &reads->overlapped, &got, FALSE) || got == 0)
                break;
            in.append(reads->buffer, got);
            std::string replies;
            size_t start = 0;
            for (size_t end; (end = in.find('\n', start)) != std::string::npos; start = end + 1) {
                if (discarding)
                    discarding = false;
                else if (end - start > IpcClient::MAX_LINE)
                    replies += TOO_LONG;
                else
                    client->line(std::string_view(in).substr(start, end - start));
            }
            in.erase(0, start);
            if (in.size() > IpcClient::MAX_LINE) {
                if (!discarding)
                    replies += TOO_LONG;
                discarding = true;
                in.clear();
            }
            if (!replies.empty() && !write_all(pipe.value, replies, stop, *writes, abandoned))
                break;
        }
        if (client->observing())
            client->post_poll();
    }
    if (reading && !finish(pipe.value, *reads))
        abandoned = true;
    done = true;
}

class PipeIpcServer final : public IpcServer {
public:
    PipeIpcServer(std::string path, CommandInbox& inbox) : path_(std::move(path)), inbox_(inbox)
    {
        if (path_.rfind("\\\\.\\pipe\\", 0) != 0)
            path_ = "\\\\.\\pipe\\" + path_;
        name_ = widen(path_);
    }

    bool open(std::string& error)
    {
        const std::string where = "cannot listen at " + path_;
        if (!security_.make()) {
            error = where + ": " + error_text(GetLastError());
            return false;
        }
        // The first instance is ours alone: another program's pipe of that
        // name is refused.
        HANDLE first = make_instance(true);
        if (first == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            error = where + ": " +
                    (code == ERROR_ACCESS_DENIED ? std::string("another program listens there") : error_text(code));
            return false;
        }
        thread_ = std::thread([this, first] { accept_loop(first); });
        return true;
    }

    ~PipeIpcServer() override
    {
        SetEvent(stop_.value);
        if (thread_.joinable())
            thread_.join();
        for (Connection& connection : connections_) {
            if (connection.thread.joinable())
                connection.thread.join();
            // What the player answered last, and mpv's goodbye, to a
            // client still there, as far as it takes them within 100 ms.
            DWORD available = 0;
            if (connection.abandoned ||
                !PeekNamedPipe(connection.pipe.value, nullptr, 0, nullptr, &available, nullptr))
                continue;
            const std::string out = connection.outbox->take() + "{\"event\":\"shutdown\"}\n";
            const Handle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            write_all(connection.pipe.value, out, never.value, *connection.writes, connection.abandoned, 100);
        }
    }

private:
    HANDLE make_instance(bool first)
    {
        return CreateNamedPipeW(name_.c_str(),
                                PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED |
                                    (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, security_.attributes());
    }

    void accept_loop(HANDLE next)
    {
        auto* io = new PendingIo;  // left to the system if a connect never ends
        while (next != INVALID_HANDLE_VALUE) {
            OVERLAPPED* overlapped = io->fresh();
            bool connected = ConnectNamedPipe(next, overlapped) != 0;
            if (!connected) {
                const DWORD code = GetLastError();
                if (code == ERROR_PIPE_CONNECTED) {
                    connected = true;
                } else if (code == ERROR_IO_PENDING) {
                    const HANDLE waits[2] = {stop_.value, io->event.value};
                    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
                        // The pending connect is completed by connecting to
                        // it (a cancel is not honoured everywhere: wine).
                        HANDLE self = CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                  OPEN_EXISTING, 0, nullptr);
                        if (self == INVALID_HANDLE_VALUE)
                            CancelIoEx(next, overlapped);
                        const bool done = WaitForSingleObject(io->event.value, 1000) == WAIT_OBJECT_0;
                        if (self != INVALID_HANDLE_VALUE)
                            CloseHandle(self);
                        if (done) {
                            CloseHandle(next);
                            delete io;
                        }
                        return;
                    }
                    DWORD ignored = 0;
                    connected = GetOverlappedResult(next, overlapped, &ignored, FALSE) != 0;
                }
            }
            if (connected)
                start_connection(next);
            else
                CloseHandle(next);
            forget_finished();
            next = make_instance(false);
        }
        delete io;
    }

    void start_connection(HANDLE pipe)
    {
        Connection& connection = connections_.emplace_back(pipe);
        std::weak_ptr<Outbox> outbox = connection.outbox;
        connection.client = std::make_shared<IpcClient>(
            inbox_,
            [outbox](std::string line) {
                if (const auto box = outbox.lock())
                    box->send(std::move(line));
            },
            "ipc-" + std::to_string(++clients_));
        connection.thread = std::thread([&connection, stop = stop_.value] { connection.serve(stop); });
    }

    void forget_finished()
    {
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (it->done.load()) {
                it->thread.join();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::string path_;
    std::wstring name_;
    CommandInbox& inbox_;
    UserOnly security_;
    Handle stop_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::list<Connection> connections_;  // the accepting thread's, then the destructor's
    uint64_t clients_ = 0;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<IpcServer> ipc_server_open(const std::string& path, CommandInbox& inbox, std::string& error)
{
    auto server = std::make_unique<PipeIpcServer>(path, inbox);
    if (!server->open(error))
        return nullptr;
    return server;
}
