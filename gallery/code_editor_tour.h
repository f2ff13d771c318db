#pragma once

// The smoke test's walk through the gallery's code editor on a real X server: real pointer and
// key events sent with xdotool reach the demo language's features (completion, Enter's indent,
// ghost text, the hover, colours, semantic tokens, warnings, a fold, Ctrl+F), each checked in the
// field's state. Main thread only.

#include <functional>

#include "ui/entity.h"
#include "ui/window.h"
#include "velloc/input/input_state.h"

namespace quenza::gallery {

// Runs the steps one after another with pauses for the frames between them, then `done`.
void tour_code_editor(ui::App& app, ui::WindowHandle window, ui::Entity<velloc::InputBaseState> field,
                      std::function<void()> done);

} // namespace quenza::gallery
