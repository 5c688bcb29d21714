/*
 * Starts other programs with posix_spawn, in two ways. host_run_program() lets the child share our
 * standard streams and blocks until it ends. RunningProgram::start() instead connects the child's
 * standard input and output to a PosixProgram, through which the caller writes, reads, ends it and
 * collects its status. That object remembers the status once the process is reaped, so waiting
 * again gives the same answer. host_own_program() supplies a path by which the running program can
 * be started again.
 */
#include "host/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

extern char** environ;

namespace {

// The pointers lead into the strings of `words`, which must therefore stay alive and unchanged
// until the spawn is done. The closing null marks the end of the list.
std::vector<char*> argv_of(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Folds both kinds of ending into one number, as shells do: exit code 3 gives 3, death by SIGKILL
// (9) gives 137.
int status_of(int status)
{
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A descriptor above the standard three (a caller that had closed its own
// standard input would otherwise get 0 back, which the child's dup2 onto 0
// would leave marked close-on-exec), close-on-exec.
int above_standard(int fd)
{
    // A failed descriptor (-1) and those from 3 up pass unchanged; 0, 1 and 2 are replaced by a
    // copy numbered 3 or higher.
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

class PosixProgram final : public RunningProgram {
public:
    PosixProgram(pid_t pid, int in, int out) : pid_(pid), in_(in), out_(out) {}
    // Killing comes first, so that wait() cannot block on a program that would go on running. For
    // one already reaped, both calls do nothing more.
    ~PosixProgram() override
    {
        end();
        wait();
        close_input();
        ::close(out_);
    }

    // Blocks until the whole block is sent, since one send() may take just a part. False when the
    // program has gone or the input was closed before the call.
    bool write(const void* data, size_t size) override
    {
        const int fd = in_.load();
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0 && fd >= 0) {
            // (A socket: a program that has gone is EPIPE here, not SIGPIPE.)
            const ssize_t put = ::send(fd, bytes, size, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            bytes += put;
            size -= static_cast<size_t>(put);
        }
        return size == 0;
    }

    void close_input() override
    {
        // The exchange hands the descriptor to a single caller, so calling this again, as the
        // destructor does, cannot close a number that has since been reused.
        if (const int fd = in_.exchange(-1); fd >= 0)
            ::close(fd);
    }

    // Fills the whole block or returns false; at the end of the output, part of the block may
    // already have been overwritten.
    bool read(void* data, size_t size) override
    {
        auto* bytes = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t got = ::read(out_, bytes, size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            bytes += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }

    // The process is reaped only under the lock, so that until then its
    // pid cannot be another's when end() signals it.
    void end() override
    {
        std::lock_guard lock(mutex_);
        if (!reaped_)
            ::kill(pid_, SIGKILL);
    }

    int wait() override
    {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (reaped_)
                    return status_;
            }
            siginfo_t info{};
            // WNOWAIT leaves the ended process unreaped, so this long wait can go on without the
            // lock and end() can still get in to kill the process. reap() then collects it under
            // the lock.
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR)
                continue;
            return reap();
        }
    }

    // Looks every 10 ms and kills the program when the time is up: 25 gives three looks, at 0, 10
    // and 20, and a limit of 0 kills without looking.
    int wait_or_end(int milliseconds) override
    {
        for (int waited = 0; waited < milliseconds; waited += 10) {
            {
                std::lock_guard lock(mutex_);
                if (reaped_)
                    return status_;
            }
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG) < 0 &&
                errno != EINTR)
                return reap();
            // With WNOHANG a program still running leaves the zeroed si_pid at 0, so a match means
            // it has ended.
            if (info.si_pid == pid_)
                return reap();
            ::usleep(10000);
        }
        end();
        return wait();
    }

private:
    int reap()
    {
        std::lock_guard lock(mutex_);
        // Another thread may have reaped the process between this caller's waitid() and the lock;
        // a second waitpid() would then find no such child.
        if (reaped_)
            return status_;
        int status = 0;
        pid_t got;
        do
            got = ::waitpid(pid_, &status, 0);
        while (got < 0 && errno == EINTR);
        reaped_ = true;
        // If waitpid() fails, the status is lost and 1 stands in for it.
        status_ = got == pid_ ? status_of(status) : 1;
        return status_;
    }

    const pid_t pid_;
    std::atomic<int> in_;
    const int out_;
    // Guards reaped_ and status_, and keeps the kill in end() apart from the reaping.
    std::mutex mutex_;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace

// Returns the child's exit code, or -1 with `error` set if it could not be started or waited for,
// or if a signal ended it.
int host_run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     std::string& error)
{
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = argv_of(words);
    pid_t pid = 0;
    // posix_spawn() returns its error number instead of setting errno, hence strerror(e).
    if (const int e = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); e != 0) {
        error = "cannot start '" + program.string() + "': " + std::strerror(e);
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            error = "cannot wait for '" + program.string() + "': " + std::strerror(errno);
            return -1;
        }
    if (!WIFEXITED(status)) {
        error = "'" + program.string() + "' ended by signal " + std::to_string(WTERMSIG(status));
        return -1;
    }
    return WEXITSTATUS(status);
}

// Our copies of the child's ends are closed after the spawn; while we held the writing end of the
// pipe, read() would never see the end of the output.
std::unique_ptr<RunningProgram> RunningProgram::start(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args, std::string& error)
{
    const std::string where = "cannot start '" + program.string() + "': ";
    // Its standard input a socket (our writes to a program that has gone
    // fail instead of raising SIGPIPE), its output a pipe; our ends and its
    // ends all close-on-exec, so that no other program started meanwhile
    // holds one (its own are made by the dup2 below).
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        // The message is made before the closes, which could change errno. The -1 start values
        // show which descriptors were never opened.
        error = where + std::strerror(errno);
        for (const int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0)
                ::close(fd);
        return nullptr;
    }
    for (int* fd : {&in[0], &in[1], &out[0], &out[1]})
        *fd = above_standard(*fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A process group of its own, every signal unblocked and the ones we
    // catch or ignore back to their defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group numbered by the child's own pid, so a Ctrl-C at the terminal, sent
    // to our group, does not reach it.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    // A signal that we ignore would otherwise stay ignored in the child, since exec resets just
    // the caught ones.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = argv_of(words);
    pid_t pid = 0;
    const int e = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[1]);
    ::close(out[1]);
    if (e != 0) {
        error = where + std::strerror(e);
        ::close(in[0]);
        ::close(out[0]);
        return nullptr;
    }
    return std::make_unique<PosixProgram>(pid, in[0], out[0]);
}

std::filesystem::path host_own_program(const std::string& argv0)
{
    // Worked out on the first call and kept, so later calls ignore their argv0. A relative argv0
    // is resolved against the current folder, so the first call has to come before that folder
    // changes.
    static const std::filesystem::path at_start = [&] {
        std::error_code ec;
#if defined(__linux__)
        if (::access("/proc/self/exe", X_OK) == 0)
            return std::filesystem::path("/proc/self/exe");
#endif
        std::filesystem::path absolute = std::filesystem::absolute(argv0, ec);
        return ec ? std::filesystem::path(argv0) : absolute;
    }();
    return at_start;
}

std::string host_program_file_name(const std::string& name)
{
    return name;
}
