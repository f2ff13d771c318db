/*
 * Turns SDL's key codes and modifier bits into the framework's terms, with no state kept between
 * calls. A key's name comes from a fixed table first, then from the code itself when that is a
 * printable character. Modifier and lock keys get no name and are recognised by a separate test.
 */
#include "ui/platform/sdl/sdl_keys.h"

#include <array>
#include <utility>

#include "base/utf8.h"

namespace ui {

namespace {

// The size must equal the number of entries: a spare slot would hold code 0 with a null name, and
// SDLK_UNKNOWN, which is 0, would match it.
constexpr std::array<std::pair<SDL_Keycode, const char*>, 44> named_keys { {
    { SDLK_RETURN, "enter" },
    { SDLK_KP_ENTER, "enter" },
    { SDLK_RETURN2, "enter" },
    { SDLK_ESCAPE, "escape" },
    { SDLK_SPACE, "space" },
    { SDLK_TAB, "tab" },
    { SDLK_BACKSPACE, "backspace" },
    { SDLK_DELETE, "delete" },
    { SDLK_UP, "up" },
    { SDLK_DOWN, "down" },
    { SDLK_LEFT, "left" },
    { SDLK_RIGHT, "right" },
    { SDLK_HOME, "home" },
    { SDLK_END, "end" },
    { SDLK_PAGEUP, "pageup" },
    { SDLK_PAGEDOWN, "pagedown" },
    { SDLK_INSERT, "insert" },
    { SDLK_APPLICATION, "menu" },
    { SDLK_MENU, "menu" },
    { SDLK_F1, "f1" },
    { SDLK_F2, "f2" },
    { SDLK_F3, "f3" },
    { SDLK_F4, "f4" },
    { SDLK_F5, "f5" },
    { SDLK_F6, "f6" },
    { SDLK_F7, "f7" },
    { SDLK_F8, "f8" },
    { SDLK_F9, "f9" },
    { SDLK_F10, "f10" },
    { SDLK_F11, "f11" },
    { SDLK_F12, "f12" },
    { SDLK_KP_0, "0" },
    { SDLK_KP_1, "1" },
    { SDLK_KP_2, "2" },
    { SDLK_KP_3, "3" },
    { SDLK_KP_4, "4" },
    { SDLK_KP_5, "5" },
    { SDLK_KP_6, "6" },
    { SDLK_KP_7, "7" },
    { SDLK_KP_8, "8" },
    { SDLK_KP_9, "9" },
    { SDLK_KP_PLUS, "+" },
    { SDLK_KP_MINUS, "-" },
    { SDLK_KP_PERIOD, "." },
} };

} // namespace

// The table goes first because Space, Delete and the keypad keys fall outside the character ranges
// below.
std::optional<std::string> sdl_key_name(SDL_Keycode keycode) {
    for (const auto& [code, name] : named_keys) {
        if (code == keycode) {
            return std::string(name);
        }
    }
    // Other keys whose code is a character carry the layout's unshifted character; the
    // scancode-only keys (SDLK_SCANCODE_MASK) have no character.
    if (keycode > 0x20 && keycode < 0x7F) {
        char c = static_cast<char>(keycode);
        // Letters are named in lower case, so 'A' (0x41) becomes "a"; Shift is told by the
        // modifiers.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        return std::string(1, c);
    }
    // Leaves out the control codes 0x7F to 0x9F and the surrogates, which UTF-8 cannot encode;
    // 0xE9 gives "é".
    if (keycode >= 0xA0 && keycode < 0x110000 && (keycode & SDLK_SCANCODE_MASK) == 0 &&
        !(keycode >= 0xD800 && keycode < 0xE000)) {
        std::string name;
        base::utf8::append(name, static_cast<char32_t>(keycode));
        return name;
    }
    return std::nullopt;
}

bool is_sdl_modifier_key(SDL_Keycode keycode) {
    switch (keycode) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
        return true;
    default:
        return false;
    }
}

Modifiers sdl_modifiers(Uint16 keymod) {
    // Each mask covers the left and right key, so either one counts. The four arguments are all
    // bools: a swapped pair would still compile.
    return Modifiers::from_linux_keys((keymod & KMOD_CTRL) != 0, (keymod & KMOD_GUI) != 0,
                                      (keymod & KMOD_ALT) != 0, (keymod & KMOD_SHIFT) != 0);
}

} // namespace ui
