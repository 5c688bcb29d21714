// An unseen run on POSIX systems: fork, and a socket pair as the pipe from
// the copy to the player (a socket, so that hang_up() can shut it down under
// a read waiting on it).
#include "run/unseen_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>

bool UnseenPipe::write(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd_, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

std::unique_ptr<UnseenRun> UnseenRun::start(const std::function<int(UnseenPipe&)>& body,
                                            std::string& error)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        error = std::string("cannot make a pipe for an unseen run: ") + std::strerror(errno);
        return nullptr;
    }
    // The player's end is not inherited by later copies or programs.
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot start an unseen run: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // A group of its own: the terminal's Ctrl-C is the player's to
        // answer (a clip being written then finishes or is cancelled by it).
        ::setpgid(0, 0);
#if defined(__linux__)
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);  // the player ended before the line above
#else
        (void)parent;
#endif
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            ::signal(sig, sig == SIGPIPE ? SIG_IGN : SIG_DFL);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        UnseenPipe out(fds[1]);
        const int status = body(out);
        ::_exit(status);
    }
    ::close(fds[1]);
    return std::unique_ptr<UnseenRun>(new UnseenRun(pid, fds[0]));
}

UnseenRun::~UnseenRun()
{
    cancel();
    wait();
    if (fd_ >= 0)
        ::close(fd_);
}

bool UnseenRun::read(void* data, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd_, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

void UnseenRun::cancel()
{
    if (!reaped_)
        ::kill(pid_, SIGKILL);
}

void UnseenRun::hang_up()
{
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

int UnseenRun::wait()
{
    if (reaped_)
        return status_;
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(pid_, &status, 0);
    while (got < 0 && errno == EINTR);
    reaped_ = true;
    if (got < 0)
        status_ = 1;
    else if (WIFSIGNALED(status))
        status_ = 128 + WTERMSIG(status);
    else
        status_ = WEXITSTATUS(status);
    return status_;
}

int UnseenRun::wait_or_end(int milliseconds)
{
    for (int waited = 0; !reaped_ && waited < milliseconds; waited += 10) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            reaped_ = true;
            status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
            return status_;
        }
        if (got < 0 && errno != EINTR)
            break;
        ::usleep(10000);
    }
    cancel();
    return wait();
}

