#pragma once

// The smoke test's walk through the gallery's code editor on a real X server: real pointer and
// key events sent with xdotool reach the demo language's features (completion, Enter's indent,
// ghost text, the hover, colours, semantic tokens, warnings, a fold), then the find bars of the
// code editor and of the searchable text area are used with clicks on their buttons; each step
// is checked in the fields' state. Main thread only.

#include <functional>

#include "ui/entity.h"
#include "ui/window.h"
#include "velloc/input/input_state.h"

namespace quenza::gallery {

// Runs the steps one after another with pauses for the frames between them, then `done`.
// `notes` is the searchable text area.
void tour_code_editor(ui::App& app, ui::WindowHandle window, ui::Entity<velloc::InputBaseState> field,
                      ui::Entity<velloc::InputBaseState> notes, std::function<void()> done);

} // namespace quenza::gallery
