#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "displays/window/event_wait.h"
#include "displays/window/x11_window_guard.h"

namespace {

int64_t monotonic_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A file descriptor closed with its owner.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

class X11EventWait final : public EventWait {
public:
    explicit X11EventWait(X11WindowGuard& x11) : x11_(x11), sdl_(event_wait_sdl()) {}

    void wake() override
    {
        if (wake_fd_.get() >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake_fd_.get(), &one, sizeof one);
        }
        if (!waits_on_x_.load())
            sdl_->wake();
    }

    void wait(int timeout_ms, const std::function<void(const SDL_Event&)>& handle) override
    {
        const int x_fd = x11_.connection_fd();
        if (x_fd < 0 || wake_fd_.get() < 0) {
            waits_on_x_ = false;
            sdl_->wait(timeout_ms, handle);
            return;
        }
        // (Set before looking at the queues, so that a wake-up after that
        // look reaches the poll.)
        waits_on_x_ = true;
        bool x_readable = false;
        if (!x11_.events_queued() && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
            x11_.flush();
            pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};
            if (::poll(fds, 2, timeout_ms) > 0) {
                x_readable = fds[0].revents != 0;
                if (fds[1].revents != 0) {
                    uint64_t count = 0;
                    [[maybe_unused]] const ssize_t got = ::read(wake_fd_.get(), &count, sizeof count);
                }
            }
        }
        // SDL also does what it does now and then (keeping the screen saver
        // off while playing) when it pumps: at least once a second.
        const int64_t now = monotonic_ns();
        if (x_readable || x11_.events_queued() || now - last_pump_ns_ > 1000000000) {
            SDL_PumpEvents();
            last_pump_ns_ = now;
        }
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            handle(event);  // (a wake-up event of the SDL wait is a user event: ignored)
    }

private:
    X11WindowGuard& x11_;
    std::unique_ptr<EventWait> sdl_;
    UniqueFd wake_fd_{::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
    std::atomic<bool> waits_on_x_{false};
    int64_t last_pump_ns_ = 0;
};

}  // namespace

std::unique_ptr<EventWait> event_wait_x11(X11WindowGuard& x11)
{
    return std::make_unique<X11EventWait>(x11);
}
