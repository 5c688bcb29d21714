// How the window's main loop waits: for an event of the window system, a
// wake-up from the demo thread (a new frame, a mode change) or a timeout,
// whichever comes first. SDL's own wait works everywhere; on X11 under
// Linux the loop waits on the X connection and an eventfd itself (SDL's wait
// asks the server over and over, and its wake-up from another thread is a
// round trip through the server). Ports without that build only the SDL wait.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>

class X11WindowGuard;

class EventWait {
public:
    virtual ~EventWait() = default;
    // Any thread: ends the wait going on, or the next one.
    virtual void wake() = 0;
    // Main thread: waits at most timeout_ms, then hands every event queued
    // to handle.
    virtual void wait(int timeout_ms, const std::function<void(const SDL_Event&)>& handle) = 0;
};

// SDL_WaitEventTimeout, woken by a user event (SDL video up first).
std::unique_ptr<EventWait> event_wait_sdl();
#if defined(DEMO_WINDOW_X11_WAIT)
// The X connection and an eventfd under poll(), and the SDL wait while there
// is no X connection (before the window opens, on Wayland). x11 must outlive it.
std::unique_ptr<EventWait> event_wait_x11(X11WindowGuard& x11);
#endif
