#pragma once

// The minimise, maximise (or restore) and close buttons of a title bar that the app draws in
// its own content, for windows whose frame the window manager left to the app. Put the row at
// the end of the title bar where the desktop wants it (ui::Window::window_button_layout):
//     kit::window_buttons(layout.right, window, app)
// A press on a button never reaches the title bar under it, so it never moves the window.

#include <span>

#include "ui/elements/element.h"
#include "ui/platform/platform.h"

namespace ui {
class App;
class Window;
} // namespace ui

namespace kit {

// Each button is a square of this side; the row leaves `window_button_gap_px` between them.
inline constexpr float window_button_size_px = 24;
inline constexpr float window_button_gap_px = 8;

// The accessible name of a button: "Minimize", "Maximize" or "Restore" (the window is
// maximised), "Close".
const char* window_button_label(ui::WindowButton button, bool maximized);

// The buttons in the given order; an empty list draws nothing.
ui::AnyElement window_buttons(std::span<const ui::WindowButton> buttons, ui::Window& window, ui::App& app);

} // namespace kit
