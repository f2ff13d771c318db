#pragma once

// A text field's right-click menu as a kit popup menu: the menu its owner filled (from the
// field's hand-off) opens at the press position, and the chosen item's action is dispatched to
// the focused element, the field itself. Pass it to a text-field wrapper's `show_menu_with`.

#include "ui/geometry/geometry.h"
#include "velloc/input/text_field_wrappers.h"

namespace kit {

void show_text_field_menu(velloc::TextFieldMenu menu, ui::Point<ui::Pixels> position, ui::Window& window,
                          ui::App& app);

} // namespace kit
