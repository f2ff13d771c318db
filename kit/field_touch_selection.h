#pragma once

// A text field's touch selection as the kit draws it over the field: a handle at each end of a
// selection made by touch, which a finger (or the pointer) drags to move that end, and once the
// finger lifts the edit menu with Copy and Select All above the selection. The field's state
// decides what is shown (`InputBaseState::touch_selection`); this only draws it and routes the
// handle drags and menu presses back. Main thread only.

#include <optional>

#include "ui/elements/element.h"
#include "ui/entity.h"

namespace velloc {
class InputBaseState;
}

namespace kit {

// The handles and menu of `field`, or none while it shows no touch selection.
std::optional<ui::AnyElement> field_touch_selection(const ui::Entity<velloc::InputBaseState>& field,
                                                    ui::Window& window, ui::App& app);

} // namespace kit
