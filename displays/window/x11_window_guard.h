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

private:
    void snapshot_held_keys();

    bool active_ = false;
    void* display_ = nullptr;
    unsigned long window_ = 0;
    std::bitset<256> held_;        // X key codes down when the keyboard came
    bool ignore_next_key_ = false;  // the next SDL key event comes from a held key
};
