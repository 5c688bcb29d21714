// The window's wait on X11: the X connection beside a wake-up descriptor
// (run/os/system_os.h), and SDL's wait while there is no X connection.
#include <atomic>

#include "displays/window/event_wait.h"
#include "displays/window/x11_window_guard.h"
#include "run/os/system_os.h"

namespace {

class X11EventWait final : public EventWait {
public:
    explicit X11EventWait(X11WindowGuard& x11) : x11_(x11), sdl_(event_wait_sdl()) {}

    void wake() override
    {
        if (fd_wait_)
            fd_wait_->wake();
        if (!waits_on_x_.load())
            sdl_->wake();
    }

    void wait(int timeout_ms, const std::function<void(const SDL_Event&)>& handle) override
    {
        const int x_fd = x11_.connection_fd();
        if (x_fd < 0 || !fd_wait_) {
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
            x_readable = fd_wait_->wait(x_fd, timeout_ms);
        }
        // SDL also does what it does now and then (keeping the screen saver
        // off while playing) when it pumps: at least once a second.
        const int64_t now = system_os::monotonic_ns();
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
    const std::unique_ptr<system_os::FdWait> fd_wait_ = system_os::make_fd_wait();
    std::atomic<bool> waits_on_x_{false};
    int64_t last_pump_ns_ = 0;
};

}  // namespace

std::unique_ptr<EventWait> event_wait_x11(X11WindowGuard& x11)
{
    return std::make_unique<X11EventWait>(x11);
}
