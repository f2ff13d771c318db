#pragma once

// SDL key codes as the binding tables name keys ("a", ",", "enter", "pageup", "f5"), and SDL's
// modifier state as logical modifiers (Ctrl is the command key, Super is control).

#include <SDL2/SDL.h>

#include <optional>
#include <string>

#include "ui/keystroke.h"

namespace ui {

// The key's name, or none for keys the framework has no name for (modifier keys, media keys).
std::optional<std::string> sdl_key_name(SDL_Keycode keycode);

// True for the keys that only change the modifier state.
bool is_sdl_modifier_key(SDL_Keycode keycode);

Modifiers sdl_modifiers(Uint16 keymod);

} // namespace ui
