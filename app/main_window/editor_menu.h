#pragma once

// The text fields' editor menu (Cut, Copy, Paste, Select All) in the kit popup menu: the main
// window's title and notes fields show it on a right click in place of the kit's own field menu.
// Items are enabled by the field's flags and selection; the chosen item's text-field action is
// dispatched from the field, so the field that asked answers it.

#include <string>
#include <vector>

#include "app/main_view/quenza.h"
#include "ui/action.h"

namespace quenza {

struct EditorMenuFlags {
    bool disabled { false };
    bool read_only { false };
    bool masked { false };
    bool has_selection { false };
};

EditorMenuFlags editor_menu_flags(const TextField& field);
// The menu as the popup menu's JSON; the items' actions are appended to `actions`, an item's tag
// being its index there.
std::string editor_menu(EditorMenuFlags flags, std::vector<ui::BoxedAction>& actions);
// Takes the pointer's position now and shows the menu there after the current event, from the
// field's state at that time; nothing when the window has gone.
void show_editor_menu(ui::Entity<TextField> field, ui::Window& window, ui::App& app);

} // namespace quenza
