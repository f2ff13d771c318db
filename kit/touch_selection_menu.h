#pragma once

// The edit menu of a touch selection in a window: Copy and Select All above the selected text
// while the window selection shows its touch handles. The kit's window layers draw it as their
// topmost overlay; a press on it leaves the selection alone. Main thread only.

#include "ui/elements/element.h"
#include "ui/window.h"

namespace kit {

// The menu for `window`, or an empty element when no touch selection is shown.
ui::AnyElement touch_selection_menu(ui::Window& window, ui::App& app);

} // namespace kit
