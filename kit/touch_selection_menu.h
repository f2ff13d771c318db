#pragma once

// The edit menu of a touch selection in a window: Copy and Select All above the selected text
// while the window selection shows its touch handles. The kit's window layers draw it as their
// topmost overlay; a press on it leaves the selection alone. Main thread only.

#include <string>

#include "ui/elements/element.h"
#include "ui/window.h"
#include "velloc/button.h"

namespace kit {

// What a touch edit menu shows and does: a text field's menu and the window selection's alike.
struct TouchEditMenu {
    std::string id;
    std::string copy_id;
    std::string select_all_id;
    velloc::ClickHandler copy;
    velloc::ClickHandler select_all;
    // A field keeps the focus: its menu's presses focus nothing.
    bool keep_focus { false };
};

// The menu's card above `around` (below it when there is no room above), kept inside the
// window; a press on it leaves the window's text alone.
ui::AnyElement touch_edit_menu(TouchEditMenu menu, ui::Bounds<ui::Pixels> around, ui::App& app);

// The menu for `window`, or an empty element when no touch selection is shown.
ui::AnyElement touch_selection_menu(ui::Window& window, ui::App& app);

} // namespace kit
