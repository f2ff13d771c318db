#pragma once

// The application's default key bindings and its four menus ("The Quenza", "File", "Edit",
// "Task"). "cmd" in the tables is the Ctrl key on Linux (see the keymap); the text-field actions
// the tables name ("input::Undo", ...) are looked up by name, so the text-field layer must have
// registered them first.

#include <vector>

#include "ui/keymap.h"
#include "ui/menu.h"

namespace quenza::app {

// The 37 default bindings, in registration order.
std::vector<ui::KeyBinding> default_bindings();
// The four menus; `started` checks Task > "Started".
std::vector<ui::Menu> menus(bool started);

} // namespace quenza::app
