#include "displays/window/x11_window_guard.h"

#if defined(DEMO_WINDOW_X11)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>

namespace {

// The window being watched and whether the server destroyed it; read by
// the error handler, which Xlib calls on the main thread.
std::atomic<unsigned long> watched_window{0};
std::atomic<bool> watched_window_gone{false};
XErrorHandler previous_handler = nullptr;

// Errors about the watched window after another client destroyed it are
// expected (SDL still draws to it and finally destroys it): they only mark
// it gone. Any other error goes to the handler that was there before.
int on_x_error(Display* display, XErrorEvent* error)
{
    const unsigned long window = watched_window.load();
    if (window != 0 && (error->resourceid == window || watched_window_gone.load()) &&
        (error->error_code == BadWindow || error->error_code == BadDrawable ||
         error->error_code == BadMatch)) {
        watched_window_gone = true;
        return 0;
    }
    return previous_handler != nullptr ? previous_handler(display, error) : 0;
}

}  // namespace

void X11WindowGuard::watch(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    active_ = true;
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
    watched_window_gone = false;
    watched_window = window_;
    XErrorHandler mine = on_x_error;
    XErrorHandler before = XSetErrorHandler(mine);
    if (before != mine)
        previous_handler = before;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    snapshot_held_keys();
}

void X11WindowGuard::forget()
{
    // Errors about a window that another client destroyed arrive late (at
    // SDL's last requests): take them here, while this handler is the one.
    if (active_ && watched_window_gone.load())
        XSync(static_cast<Display*>(display_), False);
    active_ = false;
    // The handler stays: SDL's last requests about a destroyed window may
    // still come back as errors.
}

bool X11WindowGuard::window_gone() const
{
    return active_ && watched_window_gone.load();
}

int X11WindowGuard::connection_fd() const
{
    return active_ && !watched_window_gone.load() ? ConnectionNumber(static_cast<Display*>(display_)) : -1;
}

bool X11WindowGuard::events_queued() const
{
    return active_ && XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0;
}

void X11WindowGuard::flush() const
{
    if (active_)
        XFlush(static_cast<Display*>(display_));
}

bool X11WindowGuard::set_title(const std::string& utf8, const std::string& ascii)
{
    if (!active_ || watched_window_gone.load())
        return false;
    // SDL converts the title through the C library's locale, which turns a
    // non-ASCII title into mojibake in the "C" locale.
    auto* display = static_cast<Display*>(display_);
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window_, net_wm_name, utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XChangeProperty(display, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(ascii.data()), static_cast<int>(ascii.size()));
    XFlush(display);
    return true;
}

void X11WindowGuard::place_without_window_manager(bool fullscreen, const SDL_Rect& screen,
                                                  const SDL_Rect& windowed)
{
    if (!active_ || watched_window_gone.load())
        return;
    auto* display = static_cast<Display*>(display_);
    // A window manager announces itself on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                           XA_WINDOW, &type, &format, &items, &after, &data);
        if (data != nullptr)
            XFree(data);
        if (got == Success && items > 0)
            return;
    }
    const SDL_Rect& r = fullscreen ? screen : windowed;
    XMoveResizeWindow(display, window_, r.x, r.y, static_cast<unsigned>(r.w),
                      static_cast<unsigned>(r.h));
    if (fullscreen)
        XRaiseWindow(display, window_);
    XFlush(display);
}

bool X11WindowGuard::destroyed_elsewhere() const
{
    return watched_window_gone.load();
}

void X11WindowGuard::snapshot_held_keys()
{
    char keys[32];
    XQueryKeymap(static_cast<Display*>(display_), keys);
    held_.reset();
    for (int code = 0; code < 256; ++code)
        if ((keys[code / 8] >> (code % 8)) & 1)
            held_.set(static_cast<size_t>(code));
}

bool X11WindowGuard::filter(const SDL_Event& event)
{
    if (!active_)
        return false;
    // SDL hands on the X event just before the key event made from it.
    const bool ignore = ignore_next_key_;
    ignore_next_key_ = false;
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT)
        return ignore;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        snapshot_held_keys();
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    switch (x.type) {
    case FocusIn:
        snapshot_held_keys();
        break;
    case KeyPress:
        ignore_next_key_ = x.xkey.keycode < 256 && held_.test(x.xkey.keycode);
        break;
    case KeyRelease:
        if (x.xkey.keycode < 256 && held_.test(x.xkey.keycode)) {
            held_.reset(x.xkey.keycode);
            ignore_next_key_ = true;
        }
        break;
    case DestroyNotify:
        if (x.xdestroywindow.window == window_)
            watched_window_gone = true;
        break;
    default:
        break;
    }
    return false;
}

#else

void X11WindowGuard::watch(SDL_Window*) {}
void X11WindowGuard::forget() {}
bool X11WindowGuard::filter(const SDL_Event&) { return false; }
bool X11WindowGuard::window_gone() const { return false; }
int X11WindowGuard::connection_fd() const { return -1; }
bool X11WindowGuard::events_queued() const { return false; }
void X11WindowGuard::flush() const {}
bool X11WindowGuard::destroyed_elsewhere() const { return false; }
void X11WindowGuard::snapshot_held_keys() {}
bool X11WindowGuard::set_title(const std::string&, const std::string&) { return false; }
void X11WindowGuard::place_without_window_manager(bool, const SDL_Rect&, const SDL_Rect&) {}

#endif
