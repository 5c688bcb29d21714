#include "displays/window/key_names.h"

#include <cstring>

namespace {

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

// A key that types a character: the layout's own keys (SDL names them by
// the character they type unshifted; non-ASCII ones by its code point) and
// the keypad's digits and signs.
bool printable(SDL_Keycode sym)
{
    if (named(sym) != nullptr)
        return false;
    if ((sym > ' ' && sym < 127) || (sym >= 0xA0 && (sym & SDLK_SCANCODE_MASK) == 0))
        return true;
    return (sym >= SDLK_KP_DIVIDE && sym <= SDLK_KP_PERIOD && sym != SDLK_KP_ENTER) || sym == SDLK_KP_EQUALS;
}

}  // namespace

bool window_key_types_text(const SDL_Keysym& key)
{
    // Ctrl and the left Alt make a shortcut of the key; the right Alt is
    // AltGr on most layouts, which types the key's third character.
    return printable(key.sym) && (key.mod & (KMOD_CTRL | KMOD_LALT | KMOD_GUI)) == 0;
}

std::string window_key_name(const SDL_Keysym& key)
{
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool alt = (key.mod & KMOD_ALT) != 0;
    const std::string prefix = std::string(ctrl ? "Ctrl+" : "") + (alt ? "Alt+" : "");
    if (const char* name = named(key.sym))
        return prefix + (shift ? "Shift+" : "") + name;
    // A shortcut: the key's own character (Ctrl+s, Ctrl+S with Shift).
    if (key.sym > ' ' && key.sym < 127 && (ctrl || alt)) {
        char c = static_cast<char>(key.sym);
        if (shift && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        return prefix + c;
    }
    return {};
}

std::string window_text_name(const char* utf8)
{
    if (utf8 == nullptr || static_cast<unsigned char>(utf8[0]) <= ' ' || utf8[0] == 127)
        return {};
    return utf8;
}

std::string window_wheel_name(const SDL_MouseWheelEvent& wheel)
{
    const int y = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    return y > 0 ? "wheel up" : y < 0 ? "wheel down" : "";
}
