// The system calls of system_os.h: POSIX threads and clocks (which
// mingw-w64's winpthreads gives Windows too), the terminal's width, Linux's
// eventfd.
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#if !defined(__EMSCRIPTEN__) && !defined(_WIN32)
#include <sys/ioctl.h>
#endif
#if defined(__linux__)
#include <poll.h>
#include <sys/eventfd.h>
#endif

#include <cstring>

#include "run/os/system_os.h"

namespace system_os {

namespace {

// The object owns both the body and the thread's handle, and the running thread reaches body_
// through a plain pointer to the object. The object must therefore stay alive and in place until
// the thread ends, which the destructor ensures by joining.
class PosixThread final : public Thread {
public:
    explicit PosixThread(std::function<void()> body) : body_(std::move(body)) {}
    ~PosixThread() override { join(); }

    bool start(size_t stack_bytes, std::string& error)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stack_bytes);
        const int started = pthread_create(
            &handle_, &attributes,
            [](void* self) -> void* {
                static_cast<PosixThread*>(self)->body_();
                return nullptr;
            },
            this);
        pthread_attr_destroy(&attributes);
        if (started != 0) {
            // pthread_create returns its error number instead of setting errno, so the text is
            // made from the result.
            error = std::strerror(started);
            return false;
        }
        // Set only once a thread exists: after a refused start the destructor's join() has no
        // handle to wait for.
        running_ = true;
        return true;
    }

    void join() override
    {
        if (running_)
            pthread_join(handle_, nullptr);
        // Makes a second join() harmless, such as the destructor's after an explicit one; joining
        // the same pthread twice is undefined.
        running_ = false;
    }

private:
    std::function<void()> body_;
    pthread_t handle_{};
    bool running_ = false;
};

#if defined(__linux__)
class EventFdWait final : public FdWait {
public:
    EventFdWait() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~EventFdWait() override
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    void wake() override
    {
        // An eventfd takes exactly eight bytes and adds them to its counter, so several wake-ups
        // before a wait() merge into one.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
    }

    bool wait(int fd, int timeout_ms) override
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {fd_, POLLIN, 0}};
        // Zero is a timeout and a negative result an error or interrupting signal; all count as
        // "not readable". A negative timeout_ms waits without limit.
        if (poll(fds, 2, timeout_ms) <= 0)
            return false;
        if (fds[1].revents != 0) {
            // Reading sets the counter back to 0. Without it the next poll would return at once
            // for a wake-up already taken.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(fd_, &count, sizeof count);
        }
        // A wake-up alone ends the wait but returns false. An error or hang-up on fd also sets
        // revents and so returns true.
        return fds[0].revents != 0;
    }

private:
    int fd_;
};
#endif

}  // namespace

std::unique_ptr<Thread> start_thread(size_t stack_bytes, std::function<void()> body, std::string& error)
{
    auto thread = std::make_unique<PosixThread>(std::move(body));
    if (!thread->start(stack_bytes, error))
        return nullptr;
    return thread;
}

bool is_terminal(std::FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

int terminal_columns(std::FILE* stream)
{
#if !defined(__EMSCRIPTEN__) && !defined(_WIN32)
    winsize size{};
    // A terminal that reports a width of 0 gets the fallback too.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#else
    (void)stream;
#endif
    return 80;
}

int64_t monotonic_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, so a 32-bit time_t cannot overflow: 2 s and 5 ns give
    // 2000000005.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double process_cpu_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::unique_ptr<FdWait> make_fd_wait()
{
#if defined(__linux__)
    auto wait = std::make_unique<EventFdWait>();
    if (wait->ok())
        return wait;
#endif
    return nullptr;
}

}  // namespace system_os
