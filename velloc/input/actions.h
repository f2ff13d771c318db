#pragma once

// The "input::" actions every text field answers, and the widget layer's general selection
// actions ("ui::SelectLeft" …) that the shifted arrow keys dispatch inside a field. `Enter`
// carries whether the command modifier and shift were held; it cannot be built from JSON.
// `input::state::init` installs the default key bindings, all in the key context "Input".

#include <string_view>

#include "base/error.h"
#include "ui/action.h"

namespace ui {
class App;
}

namespace velloc::input {

#define VELLOC_ACTION(type, action_text)                                                                     \
    struct type : ui::ActionBase<type> {                                                                     \
        static constexpr std::string_view action_name = action_text;                                         \
    }

VELLOC_ACTION(Backspace, "input::Backspace");
VELLOC_ACTION(Delete, "input::Delete");
VELLOC_ACTION(DeleteToBeginningOfLine, "input::DeleteToBeginningOfLine");
VELLOC_ACTION(DeleteToEndOfLine, "input::DeleteToEndOfLine");
VELLOC_ACTION(DeleteToPreviousWordStart, "input::DeleteToPreviousWordStart");
VELLOC_ACTION(DeleteToNextWordEnd, "input::DeleteToNextWordEnd");
VELLOC_ACTION(IndentInline, "input::IndentInline");
VELLOC_ACTION(OutdentInline, "input::OutdentInline");
VELLOC_ACTION(Indent, "input::Indent");
VELLOC_ACTION(Outdent, "input::Outdent");
VELLOC_ACTION(Escape, "input::Escape");
VELLOC_ACTION(MoveLeft, "input::MoveLeft");
VELLOC_ACTION(MoveRight, "input::MoveRight");
VELLOC_ACTION(MoveUp, "input::MoveUp");
VELLOC_ACTION(MoveDown, "input::MoveDown");
VELLOC_ACTION(MovePageUp, "input::MovePageUp");
VELLOC_ACTION(MovePageDown, "input::MovePageDown");
VELLOC_ACTION(MoveHome, "input::MoveHome");
VELLOC_ACTION(MoveEnd, "input::MoveEnd");
VELLOC_ACTION(MoveToStart, "input::MoveToStart");
VELLOC_ACTION(MoveToEnd, "input::MoveToEnd");
VELLOC_ACTION(MoveToPreviousWord, "input::MoveToPreviousWord");
VELLOC_ACTION(MoveToNextWord, "input::MoveToNextWord");
VELLOC_ACTION(MoveToStartOfLine, "input::MoveToStartOfLine");
VELLOC_ACTION(MoveToEndOfLine, "input::MoveToEndOfLine");
VELLOC_ACTION(AddCursorAbove, "input::AddCursorAbove");
VELLOC_ACTION(AddCursorBelow, "input::AddCursorBelow");
VELLOC_ACTION(SelectAll, "input::SelectAll");
VELLOC_ACTION(SelectToStart, "input::SelectToStart");
VELLOC_ACTION(SelectToEnd, "input::SelectToEnd");
VELLOC_ACTION(SelectToStartOfLine, "input::SelectToStartOfLine");
VELLOC_ACTION(SelectToEndOfLine, "input::SelectToEndOfLine");
VELLOC_ACTION(SelectToPreviousWordStart, "input::SelectToPreviousWordStart");
VELLOC_ACTION(SelectToNextWordEnd, "input::SelectToNextWordEnd");
VELLOC_ACTION(Copy, "input::Copy");
VELLOC_ACTION(Cut, "input::Cut");
VELLOC_ACTION(Paste, "input::Paste");
VELLOC_ACTION(Undo, "input::Undo");
VELLOC_ACTION(Redo, "input::Redo");
VELLOC_ACTION(ShowCharacterPalette, "input::ShowCharacterPalette");
VELLOC_ACTION(Search, "input::Search");
VELLOC_ACTION(Replace, "input::Replace");
VELLOC_ACTION(ToggleCodeActions, "input::ToggleCodeActions");
VELLOC_ACTION(GoToDefinition, "input::GoToDefinition");
VELLOC_ACTION(ActivateToken, "input::ActivateToken");

struct Enter : ui::ActionBase<Enter> {
    static constexpr std::string_view action_name = "input::Enter";
    bool secondary { false };
    bool shift { false };

    Enter() = default;
    Enter(bool secondary_pressed, bool shift_pressed) : secondary(secondary_pressed), shift(shift_pressed) {}
    static base::Result<ui::BoxedAction> build(const nlohmann::json&) {
        return ui::cannot_build_from_json(action_name);
    }
    // An Enter without the command modifier, whatever shift says.
    static bool is_primary(const ui::Action& action);
    bool operator==(const Enter&) const = default;
};

namespace state {
// Installs the default bindings, in their order, in one batch.
void init(ui::App& app);
} // namespace state

} // namespace velloc::input

namespace velloc::selection {

VELLOC_ACTION(SelectLeft, "ui::SelectLeft");
VELLOC_ACTION(SelectRight, "ui::SelectRight");
VELLOC_ACTION(SelectUp, "ui::SelectUp");
VELLOC_ACTION(SelectDown, "ui::SelectDown");

} // namespace velloc::selection

#undef VELLOC_ACTION
