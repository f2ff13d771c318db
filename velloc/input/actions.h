#pragma once

// The text field's actions that the rest of the widget layer binds or handles: copying,
// deleting, selecting all, undo and redo, and the four the task editors capture. The text
// field registers its full default key map with `init_key_bindings`.

#include <string_view>

#include "ui/action.h"

namespace velloc::input {

#define VELLOC_INPUT_ACTION(Type, Name)                                                                      \
    struct Type : ui::ActionBase<Type> {                                                                     \
        static constexpr std::string_view action_name = Name;                                                \
    };

VELLOC_INPUT_ACTION(Copy, "input::Copy")
VELLOC_INPUT_ACTION(Cut, "input::Cut")
VELLOC_INPUT_ACTION(Paste, "input::Paste")
VELLOC_INPUT_ACTION(Delete, "input::Delete")
VELLOC_INPUT_ACTION(SelectAll, "input::SelectAll")
VELLOC_INPUT_ACTION(Undo, "input::Undo")
VELLOC_INPUT_ACTION(Redo, "input::Redo")
VELLOC_INPUT_ACTION(MoveUp, "input::MoveUp")
VELLOC_INPUT_ACTION(MoveDown, "input::MoveDown")
VELLOC_INPUT_ACTION(IndentInline, "input::IndentInline")
VELLOC_INPUT_ACTION(OutdentInline, "input::OutdentInline")

#undef VELLOC_INPUT_ACTION

} // namespace velloc::input
