#pragma once

// Keyboard focus made visible: a control reached with Tab or Shift-Tab shows a ring around
// itself until the focus moves on by other means (a click, a dialog taking it), as the web's
// :focus-visible does. The root notes each focus move it makes for Tab; focusable controls ask
// whether their focus came that way. Main thread only.

#include <vector>

#include "ui/elements/style.h"
#include "ui/focus.h"

namespace ui {
class App;
class Window;
} // namespace ui

namespace velloc {

// After Tab moved the focus in `window`: the focused element was reached by the keyboard.
void note_keyboard_focus(ui::Window& window, ui::App& app);
// Whether `focus` holds the window's focus and was reached by the keyboard.
bool shows_focus_ring(const ui::FocusHandle& focus, ui::Window& window, ui::App& app);
// The ring, drawn as outer shadows in the theme's focus-ring colour.
std::vector<ui::BoxShadow> focus_ring(ui::App& app);

} // namespace velloc
