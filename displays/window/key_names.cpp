/*
 * Turns key and wheel events into text, trying for a key the named ones first, then the keypad
 * digits, then printable ASCII. Prefixes come in the order Ctrl+, Alt+, Shift+; a key that matches
 * nothing gives an empty string, whatever its modifiers.
 */
#include "displays/window/key_names.h"

#include <cstring>

namespace {

// A US keyboard's shifted punctuation and digits.
char shifted(char c)
{
    static constexpr const char* plain = "`1234567890-=[]\\;',./";
    static constexpr const char* shift = "~!@#$%^&*()_+{}|:\"<>?";
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    // The strings pair by position: '[' at index 13 gives '{'. strchr also finds the terminating
    // zero, hence the check on c.
    if (const char* at = std::strchr(plain, c); at != nullptr && c != '\0')
        return shift[at - plain];
    return c;
}

const char* named(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_SPACE: return "Space";
    case SDLK_LEFT: return "Left";
    case SDLK_RIGHT: return "Right";
    case SDLK_UP: return "Up";
    case SDLK_DOWN: return "Down";
    case SDLK_PAGEUP: return "PgUp";
    case SDLK_PAGEDOWN: return "PgDn";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "Enter";
    case SDLK_ESCAPE: return "Esc";
    case SDLK_TAB: return "Tab";
    case SDLK_F1: return "F1";
    case SDLK_F11: return "F11";
    case SDLK_F12: return "F12";
    default: return nullptr;
    }
}

}  // namespace

std::string window_key_name(const SDL_Keysym& key)
{
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool alt = (key.mod & KMOD_ALT) != 0;
    std::string prefix = std::string(ctrl ? "Ctrl+" : "") + (alt ? "Alt+" : "");
    if (const char* name = named(key.sym))
        return prefix + (shift ? "Shift+" : "") + name;
    // SDL orders the keypad digits 1 to 9, then 0, so 0 ends the range and needs its own case.
    if (key.sym >= SDLK_KP_1 && key.sym <= SDLK_KP_0)
        return prefix + (key.sym == SDLK_KP_0 ? '0' : static_cast<char>('1' + key.sym - SDLK_KP_1));
    if (key.sym > ' ' && key.sym < 127) {
        const char c = static_cast<char>(key.sym);
        // Shift changes the character instead of adding a prefix: Ctrl, Shift and s give "Ctrl+S".
        return prefix + (shift ? shifted(c) : c);
    }
    return {};
}

std::string window_wheel_name(const SDL_MouseWheelEvent& wheel)
{
    const int y = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    return y > 0 ? "wheel up" : y < 0 ? "wheel down" : "";
}
