#pragma once

// The kit's hover popover of a code-editor field: while the field holds a hover (or the pointer
// rests on a diagnostic) a bubble opens above the text it describes, where that text is drawn
// now, with the diagnostic's message and the hover's contents rendered as Markdown by a
// rich-text view (plain-text contents shown as written). Nothing shows while that text is
// scrolled out of view or a completion or code-action menu is open. A press anywhere outside the
// bubble clears the field's hover state. Main thread only.

#include <optional>
#include <string>

#include "ui/elements/element.h"
#include "ui/entity.h"
#include "velloc/input/input_state.h"
#include "velloc/text/text_view_state.h"

namespace kit {

// The contents of a hover as one Markdown text.
std::string hover_markdown(const velloc::lsp::Hover& hover);

// `view` is the rich-text view's state the kit keeps for this field's hovers.
std::optional<ui::AnyElement> render_hover_popover(const velloc::InputBaseState& field,
                                                   const ui::Entity<velloc::InputBaseState>& handle,
                                                   const ui::Entity<velloc::TextViewState>& view,
                                                   ui::Window& window, ui::App& app);

} // namespace kit
