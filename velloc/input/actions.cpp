/*
 * Connects keystrokes in a text field to action objects and makes the action types known by name.
 * Registration happens during static initialization, through a constant at the end of the code,
 * while the bindings are added only when init runs with an app. The two are independent: an action
 * can be registered without having a default key here, as MoveToStartOfLine and GoToDefinition
 * are.
 */
#include "velloc/input/actions.h"

#include "ui/app.h"

namespace velloc::input {

// The cast doubles as the type test: an action of another type gives a null pointer and therefore
// false. Shift-enter is built as (false, true) and still counts as primary; secondary-enter is
// built as (true, false) and does not.
bool Enter::is_primary(const ui::Action& action) {
    const auto* enter = dynamic_cast<const Enter*>(&action);
    return enter && !enter->secondary;
}

namespace state {

void init(ui::App& app) {
    using ui::KeyBinding;
    using namespace velloc::selection;
    constexpr std::string_view context = "Input";
    // Every binding goes through this helper, so none can miss the key context and fire outside a
    // text field. The boxed action is moved in, giving each binding its own action object.
    auto bind = [&](std::string_view keystroke, ui::BoxedAction action) {
        return KeyBinding(keystroke, std::move(action), context);
    };
    // Linux keys, Ctrl being the logical cmd: Ctrl moves and deletes by words as GTK and Qt fields
    // do, Home/End reach the line and Ctrl+Home/End the text. Adding cursors above and below takes
    // Ctrl+Shift+Up/Down: Ctrl+Alt and Shift+Alt with arrows switch workspaces or move windows on
    // GNOME, Xfce, Cinnamon, MATE and openbox.
    std::vector<KeyBinding> bindings;
    // Matches the 50 bindings pushed below, so the vector doesn't reallocate; a different count
    // would still work.
    bindings.reserve(50);
    bindings.push_back(bind("backspace", std::make_unique<Backspace>()));
    // Shift alone doesn't change what Backspace deletes, so typing with Shift held keeps working;
    // shift-delete below is treated the same way.
    bindings.push_back(bind("shift-backspace", std::make_unique<Backspace>()));
    // The modifiers widen the deletion in steps: a character, with cmd a word, with cmd and shift
    // the rest of the line. The Delete keys below mirror this in the forward direction.
    bindings.push_back(bind("cmd-backspace", std::make_unique<DeleteToPreviousWordStart>()));
    bindings.push_back(bind("cmd-shift-backspace", std::make_unique<DeleteToBeginningOfLine>()));
    bindings.push_back(bind("delete", std::make_unique<Delete>()));
    bindings.push_back(bind("shift-delete", std::make_unique<Delete>()));
    bindings.push_back(bind("cmd-delete", std::make_unique<DeleteToNextWordEnd>()));
    bindings.push_back(bind("cmd-shift-delete", std::make_unique<DeleteToEndOfLine>()));
    // One action type serves three keystrokes; the flags, secondary first and shift second, tell
    // the handler which one was pressed.
    bindings.push_back(bind("enter", std::make_unique<Enter>(false, false)));
    bindings.push_back(bind("shift-enter", std::make_unique<Enter>(false, true)));
    bindings.push_back(bind("secondary-enter", std::make_unique<Enter>(true, false)));
    bindings.push_back(bind("escape", std::make_unique<Escape>()));
    bindings.push_back(bind("up", std::make_unique<MoveUp>()));
    bindings.push_back(bind("down", std::make_unique<MoveDown>()));
    bindings.push_back(bind("left", std::make_unique<MoveLeft>()));
    bindings.push_back(bind("right", std::make_unique<MoveRight>()));
    bindings.push_back(bind("pageup", std::make_unique<MovePageUp>()));
    bindings.push_back(bind("pagedown", std::make_unique<MovePageDown>()));
    // Tab and shift-tab have their own inline action types, separate from the bracket shortcuts
    // below, so a handler can treat the two kinds of indenting differently.
    bindings.push_back(bind("tab", std::make_unique<IndentInline>()));
    bindings.push_back(bind("shift-tab", std::make_unique<OutdentInline>()));
    bindings.push_back(bind("cmd-]", std::make_unique<Indent>()));
    bindings.push_back(bind("cmd-[", std::make_unique<Outdent>()));
    // These four come from velloc::selection and carry ui:: names. A handler listening for input::
    // names alone would miss the shifted arrows.
    bindings.push_back(bind("shift-left", std::make_unique<SelectLeft>()));
    bindings.push_back(bind("shift-right", std::make_unique<SelectRight>()));
    bindings.push_back(bind("shift-up", std::make_unique<SelectUp>()));
    bindings.push_back(bind("shift-down", std::make_unique<SelectDown>()));
    bindings.push_back(bind("cmd-shift-up", std::make_unique<AddCursorAbove>()));
    bindings.push_back(bind("cmd-shift-down", std::make_unique<AddCursorBelow>()));
    bindings.push_back(bind("home", std::make_unique<MoveHome>()));
    bindings.push_back(bind("end", std::make_unique<MoveEnd>()));
    // Shift-home and shift-end use the line selection actions, while plain home and end use
    // MoveHome and MoveEnd, not the MoveToStartOfLine pair.
    bindings.push_back(bind("shift-home", std::make_unique<SelectToStartOfLine>()));
    bindings.push_back(bind("shift-end", std::make_unique<SelectToEndOfLine>()));
    bindings.push_back(bind("cmd-left", std::make_unique<MoveToPreviousWord>()));
    bindings.push_back(bind("cmd-right", std::make_unique<MoveToNextWord>()));
    bindings.push_back(bind("cmd-shift-left", std::make_unique<SelectToPreviousWordStart>()));
    bindings.push_back(bind("cmd-shift-right", std::make_unique<SelectToNextWordEnd>()));
    bindings.push_back(bind("cmd-home", std::make_unique<MoveToStart>()));
    bindings.push_back(bind("cmd-end", std::make_unique<MoveToEnd>()));
    bindings.push_back(bind("cmd-shift-home", std::make_unique<SelectToStart>()));
    bindings.push_back(bind("cmd-shift-end", std::make_unique<SelectToEnd>()));
    bindings.push_back(bind("ctrl-cmd-space", std::make_unique<ShowCharacterPalette>()));
    bindings.push_back(bind("cmd-a", std::make_unique<SelectAll>()));
    bindings.push_back(bind("cmd-c", std::make_unique<Copy>()));
    bindings.push_back(bind("cmd-x", std::make_unique<Cut>()));
    bindings.push_back(bind("cmd-v", std::make_unique<Paste>()));
    bindings.push_back(bind("cmd-z", std::make_unique<Undo>()));
    bindings.push_back(bind("cmd-shift-z", std::make_unique<Redo>()));
    bindings.push_back(bind("cmd-.", std::make_unique<ToggleCodeActions>()));
    bindings.push_back(bind("cmd-f", std::make_unique<Search>()));
    bindings.push_back(bind("cmd-shift-f", std::make_unique<Replace>()));
    // The whole list is handed over in one call, and the vector is given up with it.
    app.bind_keys(std::move(bindings));
}

} // namespace state

} // namespace velloc::input

namespace {

// Every action name resolves from program load, handled or bound or not.
template<typename... A> bool register_all() {
    // The fold names ui::action_registered once for each type in the pack, which instantiates that
    // variable for the type. The combined value is of no interest.
    return (ui::action_registered<A> && ...);
}

// Initializing this constant is what triggers the instantiation, hence the attribute against
// unused warnings. A new action type must be added to this list as well as declared and bound, or
// this code won't register its name.
[[maybe_unused]] const bool all_registered = register_all<
    velloc::input::Backspace, velloc::input::Delete, velloc::input::DeleteToBeginningOfLine,
    velloc::input::DeleteToEndOfLine, velloc::input::DeleteToPreviousWordStart,
    velloc::input::DeleteToNextWordEnd, velloc::input::Enter, velloc::input::IndentInline,
    velloc::input::OutdentInline, velloc::input::Indent, velloc::input::Outdent, velloc::input::Escape,
    velloc::input::MoveLeft, velloc::input::MoveRight, velloc::input::MoveUp, velloc::input::MoveDown,
    velloc::input::MovePageUp, velloc::input::MovePageDown, velloc::input::MoveHome, velloc::input::MoveEnd,
    velloc::input::MoveToStart, velloc::input::MoveToEnd, velloc::input::MoveToPreviousWord,
    velloc::input::MoveToNextWord, velloc::input::MoveToStartOfLine, velloc::input::MoveToEndOfLine,
    velloc::input::AddCursorAbove, velloc::input::AddCursorBelow, velloc::input::SelectAll,
    velloc::input::SelectToStart, velloc::input::SelectToEnd, velloc::input::SelectToStartOfLine,
    velloc::input::SelectToEndOfLine, velloc::input::SelectToPreviousWordStart,
    velloc::input::SelectToNextWordEnd, velloc::input::Copy, velloc::input::Cut, velloc::input::Paste,
    velloc::input::Undo, velloc::input::Redo, velloc::input::ShowCharacterPalette, velloc::input::Search,
    velloc::input::Replace, velloc::input::ToggleCodeActions, velloc::input::GoToDefinition,
    velloc::input::ActivateToken, velloc::selection::SelectLeft, velloc::selection::SelectRight,
    velloc::selection::SelectUp, velloc::selection::SelectDown>();

} // namespace
