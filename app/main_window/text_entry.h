#pragma once

// The main window's text fields on the view's field state: the single-line field of the
// new-task row and the project name, and the multi-line notes area. They take typed keys
// directly until the text-field layer's element replaces them.

#include "app/main_window/main_window.h"

namespace quenza {

ui::AnyElement text_field(FrameContext& f, const ui::Entity<TextField>& field, ui::ElementId id,
                          bool multiline);
// The new-task row: an empty check box beside the title field, notes below.
ui::AnyElement new_task_row(FrameContext& f);
ui::AnyElement notes_area(FrameContext& f, const ui::Entity<TextField>& field, ui::ElementId id,
                          std::string placeholder);

} // namespace quenza
