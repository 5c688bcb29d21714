// What the run layer and the displays ask of the operating system besides
// AtomicFile's files (atomic_file_os.h): a thread with a large stack for the
// demo, the terminal's width, the clocks a player reads, and a wake-up
// descriptor to poll beside another. In system_os.cpp, so that nothing else
// below host/ calls the system's own API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace system_os {

// A thread running body on a stack of stack_bytes, joined by join() or at
// its destruction.
class Thread {
public:
    virtual ~Thread() = default;
    virtual void join() = 0;
};
// Null with a one-line error when the system refuses the thread.
std::unique_ptr<Thread> start_thread(size_t stack_bytes, std::function<void()> body, std::string& error);

// Whether a stream goes to a terminal, and its width in columns (80 when
// the system cannot tell).
bool is_terminal(std::FILE* stream);
int terminal_columns(std::FILE* stream);

// The monotonic clock in nanoseconds, and the process's processor time in
// seconds.
int64_t monotonic_ns();
double process_cpu_seconds();

// A descriptor that another thread makes readable (wake()), to poll beside
// one of the window system's: wait() returns true when `fd` became readable
// within timeout_ms, and takes the wake-ups. Null where the system has no
// such descriptors (then a face waits the toolkit's way).
class FdWait {
public:
    virtual ~FdWait() = default;
    virtual void wake() = 0;
    virtual bool wait(int fd, int timeout_ms) = 0;
};
std::unique_ptr<FdWait> make_fd_wait();

}  // namespace system_os
