#pragma once

// The application menus ("The Quenza", "File", "Edit", "Task") shown from the menu button in the
// window's title bar, as the kit's popup menu: one submenu per menu, each item with the
// shortcut that its key binding gives from the focused element. A chosen item's action is
// dispatched in the window, from its focused element.

#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/window.h"

namespace quenza {

// The popup JSON of the app's menus and the actions by tag.
std::string app_menu_json(ui::Window& window, ui::App& app, std::vector<ui::BoxedAction>& actions);
void show_app_menus(ui::Window& window, ui::App& app, ui::Point<ui::Pixels> position);

} // namespace quenza
