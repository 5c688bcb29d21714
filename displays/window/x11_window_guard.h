// What the window needs from X11 that SDL does not give: knowing that
// another client destroyed the window (xdotool windowclose, a desktop's
// "force close") without Xlib's default error handler ending the program
// over the requests that still name it, and ignoring keys that were already
// held down when the window got the keyboard (an Escape held from another
// program would otherwise quit at once). Without X11 (Wayland, or a build
// without Xlib) it does nothing.
#pragma once

#include <SDL.h>

#include <bitset>
#include <string>

class X11WindowGuard {
public:
    // Watches this window from now on (the main thread's, once it is open).
    void watch(SDL_Window* window);
    void forget();

    // Looks at each event first. True when the event is a key press to
    // ignore: its key went down before the window had the keyboard.
    bool filter(const SDL_Event& event);
    // True once the X server has destroyed the window.
    bool window_gone() const;
    // True when a watched window was destroyed by another client, even
    // after forget(): then SDL must not close its X connections, whose
    // last replies would be errors about that window, reported by Xlib's
    // default handler (which exits) once SDL has put it back.
    bool destroyed_elsewhere() const;
    // Sets the title as UTF-8 (_NET_WM_NAME) and, for clients that only read
    // the old property, as plain ASCII (WM_NAME); false without X11.
    bool set_title(const std::string& utf8, const std::string& ascii);
    // Without a window manager nobody acts on SDL's request for fullscreen
    // and the X window keeps its size: then the window itself covers the
    // screen (or goes back to the windowed rectangle).
    void place_without_window_manager(bool fullscreen, const SDL_Rect& screen,
                                      const SDL_Rect& windowed);

    // For a main loop that waits on the X connection itself: its file
    // descriptor (-1 without X11), whether Xlib already holds events that
    // SDL has not taken, and a flush of the requests still buffered.
    int connection_fd() const;
    bool events_queued() const;
    void flush() const;

private:
    void snapshot_held_keys();

    bool active_ = false;
    void* display_ = nullptr;
    unsigned long window_ = 0;
    std::bitset<256> held_;        // X key codes down when the keyboard came
    bool ignore_next_key_ = false;  // the next SDL key event comes from a held key
};
