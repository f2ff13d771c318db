#pragma once

// The kit's hover popover of a code-editor field: while the field holds a hover (or the pointer
// rests on a diagnostic) a bubble opens above the text it describes, with the diagnostic's
// message and the hover's contents; fenced code in the contents is set in the monospace font.
// A press anywhere outside the bubble clears the field's hover state. Main thread only.

#include <optional>

#include "ui/elements/element.h"
#include "ui/entity.h"
#include "velloc/input/input_state.h"

namespace kit {

std::optional<ui::AnyElement> render_hover_popover(const velloc::InputBaseState& field,
                                                   const ui::Entity<velloc::InputBaseState>& handle,
                                                   ui::Window& window, ui::App& app);

} // namespace kit
