#pragma once

// The main window's text fields, drawn through the kit's wrappers: task titles in the
// single-line field, notes in the text area. They are bare (no background or border of their
// own, the card is their frame), in 14 px text, and a right click shows the editor menu (Cut,
// Copy, Paste, Select All) in place of the kit's own field menu.

#include "app/main_window/main_window.h"
#include "velloc/input/text_field_wrappers.h"

namespace quenza {

// A card's title field: it takes the free width of its line, 24 px high.
ui::AnyElement text_input(FrameContext& f, const ui::Entity<TextField>& field, const char* id,
                          const char* placeholder);
// A card's notes field: full width, 21 px lines in the palette's text colour.
ui::AnyElement notes_textarea(FrameContext& f, const ui::Entity<TextField>& field, const char* id,
                              const char* placeholder);
// The notes of the Inbox or of a project in the notes panel.
ui::AnyElement list_notes_textarea(FrameContext& f, const ui::Entity<TextField>& field);

// The wrappers' context-menu hook: schedules the editor menu for `field` and hands the kit's
// menu back unchanged (empty), so the kit shows none of its own.
velloc::ContextMenuHook editor_menu_hook(ui::Entity<TextField> field);

} // namespace quenza
