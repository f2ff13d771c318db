#pragma once

// The gallery's code editor: a field in the code-editor mode for the kit's demo language, placed
// through the kit's text-area wrapper so that its search bar, completion and code-action menus
// and hover popover come with it. Its sample shows each feature: words to complete, colour
// literals, folds, a "TODO" warning and calls that the semantic tokens colour. Main thread only.

#include <string>

#include "ui/elements/element.h"
#include "ui/entity.h"
#include "ui/subscription.h"
#include "velloc/input/input_state.h"

namespace quenza::gallery {

std::string code_sample();

// A code editor holding `code_sample()`, with the demo provider and its highlighter installed
// and the demo's warnings in place.
ui::Entity<velloc::InputBaseState> make_code_editor(ui::Window& window, ui::App& app);

// Brings the demo's warnings up to date with the field's text.
void publish_demo_diagnostics(const ui::Entity<velloc::InputBaseState>& field, ui::App& app);
// Every edit clears a code editor's diagnostics: while this lives, the demo's come back with
// each new text.
ui::Subscription keep_demo_diagnostics(const ui::Entity<velloc::InputBaseState>& field, ui::App& app);

ui::AnyElement code_editor_element(const ui::Entity<velloc::InputBaseState>& field, float height_px);

} // namespace quenza::gallery
