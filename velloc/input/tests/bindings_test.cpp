// The default bindings: every "input::" keystroke dispatches its action inside a field's "Input"
// key context and nothing outside it; the physical Ctrl key is the logical cmd on Linux.

#include <gtest/gtest.h>

#include "ui/app.h"
#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

// One row of the expected keymap: the keystroke as the parser reads it and the full name of the
// action it must dispatch.
struct BindingCase {
    const char* keystroke;
    const char* action;
};

// The order of the rows is part of the expectation, because the first test compares row i with
// binding i of the keymap. A binding added to, removed from or moved in the defaults needs the
// same change here. The table is built on the first call and shared afterwards.
const std::vector<BindingCase>& default_bindings() {
    static const std::vector<BindingCase> table = {
        { "backspace", "input::Backspace" },
        { "shift-backspace", "input::Backspace" },
        { "cmd-backspace", "input::DeleteToPreviousWordStart" },
        { "cmd-shift-backspace", "input::DeleteToBeginningOfLine" },
        { "delete", "input::Delete" },
        { "shift-delete", "input::Delete" },
        { "cmd-delete", "input::DeleteToNextWordEnd" },
        { "cmd-shift-delete", "input::DeleteToEndOfLine" },
        { "enter", "input::Enter" },
        { "shift-enter", "input::Enter" },
        { "secondary-enter", "input::Enter" },
        { "escape", "input::Escape" },
        { "up", "input::MoveUp" },
        { "down", "input::MoveDown" },
        { "left", "input::MoveLeft" },
        { "right", "input::MoveRight" },
        { "pageup", "input::MovePageUp" },
        { "pagedown", "input::MovePageDown" },
        { "tab", "input::IndentInline" },
        { "shift-tab", "input::OutdentInline" },
        { "cmd-]", "input::Indent" },
        { "cmd-[", "input::Outdent" },
        { "shift-left", "ui::SelectLeft" },
        { "shift-right", "ui::SelectRight" },
        { "shift-up", "ui::SelectUp" },
        { "shift-down", "ui::SelectDown" },
        { "cmd-shift-up", "input::AddCursorAbove" },
        { "cmd-shift-down", "input::AddCursorBelow" },
        { "home", "input::MoveHome" },
        { "end", "input::MoveEnd" },
        { "shift-home", "input::SelectToStartOfLine" },
        { "shift-end", "input::SelectToEndOfLine" },
        { "cmd-left", "input::MoveToPreviousWord" },
        { "cmd-right", "input::MoveToNextWord" },
        { "cmd-shift-left", "input::SelectToPreviousWordStart" },
        { "cmd-shift-right", "input::SelectToNextWordEnd" },
        { "cmd-home", "input::MoveToStart" },
        { "cmd-end", "input::MoveToEnd" },
        { "cmd-shift-home", "input::SelectToStart" },
        { "cmd-shift-end", "input::SelectToEnd" },
        { "ctrl-cmd-space", "input::ShowCharacterPalette" },
        { "cmd-a", "input::SelectAll" },
        { "cmd-c", "input::Copy" },
        { "cmd-x", "input::Cut" },
        { "cmd-v", "input::Paste" },
        { "cmd-z", "input::Undo" },
        { "cmd-shift-z", "input::Redo" },
        { "cmd-.", "input::ToggleCodeActions" },
        { "cmd-f", "input::Search" },
        { "cmd-shift-f", "input::Replace" },
    };
    return table;
}

TEST(InputBindings, EveryBindingActsInAnInputContextOnly) {
    ui::test::TestApp t;
    input::state::init(t.app);
    // Equal sizes are asserted first because the loop indexes both lists with one counter. This
    // also catches a default binding that has no row in the table.
    ASSERT_EQ(t.app.keymap().bindings().size(), default_bindings().size());
    auto input = *ui::KeyContext::parse("Input");
    auto other = *ui::KeyContext::parse("TaskList");
    // The context stack inside a field holds an outer context as well as the field's own, so the
    // bindings must match with other contexts around them. The outside stack is the same one
    // without the field.
    std::vector<const ui::KeyContext*> inside { &other, &input };
    std::vector<const ui::KeyContext*> outside { &other };
    for (size_t i = 0; i < default_bindings().size(); ++i) {
        const auto& c = default_bindings()[i];
        SCOPED_TRACE(c.keystroke);
        const ui::KeyBinding& binding = t.app.keymap().bindings()[i];
        EXPECT_EQ(binding.action().name(), c.action);
        auto keystroke = *ui::Keystroke::parse(c.keystroke);
        auto found = t.app.keymap().bindings_for_input(keystroke, inside);
        // Exactly one match means that no two default bindings compete for a keystroke. It is
        // asserted rather than expected because the next line reads the front element.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front()->action().name(), c.action);
        EXPECT_TRUE(t.app.keymap().bindings_for_input(keystroke, outside).empty());
    }
}

TEST(InputBindings, PhysicalCtrlIsTheCommandModifier) {
    // The first argument is the Ctrl key, and the keystroke built from it must equal the parsed
    // cmd form. This is why the tables in these tests write cmd where a Linux user presses Ctrl.
    ui::Keystroke ctrl_z { ui::Modifiers::from_linux_keys(true, false, false, false), "z", std::nullopt };
    EXPECT_EQ(ctrl_z, *ui::Keystroke::parse("cmd-z"));
    ui::Keystroke ctrl_enter { ui::Modifiers::from_linux_keys(true, false, false, false), "enter",
                               std::nullopt };
    // The secondary modifier resolves to the same key, so Ctrl+Enter reaches the secondary-enter
    // binding.
    EXPECT_EQ(ctrl_enter, *ui::Keystroke::parse("secondary-enter"));
}

TEST(InputActions, EnterCarriesItsFlagsAndRefusesJson) {
    // Only the first flag decides whether Enter is primary; the second may be set without changing
    // the answer. The check takes any action, and one of another type is simply not primary.
    EXPECT_TRUE(input::Enter::is_primary(input::Enter(false, false)));
    EXPECT_TRUE(input::Enter::is_primary(input::Enter(false, true)));
    EXPECT_FALSE(input::Enter::is_primary(input::Enter(true, false)));
    EXPECT_FALSE(input::Enter::is_primary(input::Escape()));
    // Equality of two actions of the same type takes their flags into account, while actions
    // without fields are equal whenever their types are.
    EXPECT_FALSE(input::Enter(true, false).equals(input::Enter(false, false)));
    EXPECT_TRUE(input::Backspace().equals(input::Backspace()));
    auto& registry = ui::ActionRegistry::global();
    auto built = registry.build_from_text("input::Enter", "{}");
    // Asserted before the error is read, since a successful result would have none. Even an empty
    // object is refused, so Enter cannot be built through the registry with default flags.
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message(), "input::Enter cannot be built from JSON");
    // An action without fields accepts whatever JSON value comes with it, even a number.
    for (const char* json : { "null", "{}", "3" }) {
        EXPECT_TRUE(registry.build_from_text("input::Backspace", json)) << json;
    }
    // The first four names have no default keystroke in the table above, so being registered is
    // what makes them reachable by name.
    for (const char* name : { "input::MoveToStartOfLine", "input::MoveToEndOfLine", "input::GoToDefinition",
                              "input::ActivateToken", "ui::SelectLeft" }) {
        EXPECT_NE(registry.find(name), nullptr) << name;
    }
}

// What the Linux keys do to a text area with "ab cd ef gh\nij" and a caret after "cd": Ctrl goes by
// words, Ctrl+Shift+Backspace/Delete and Home/End by lines, Ctrl+Home/End to the text's ends.
TEST(InputBindings, KeysDoWhatLinuxFieldsDoInATextArea) {
    // The keys are pressed in order, separated by spaces, and the text and selections are compared
    // after the last one.
    struct Case {
        const char* keys;
        std::string text;
        std::vector<ByteRange> selections;
    };
    const std::string start = "ab cd ef gh\nij";
    // The caret starts at 5, the first line ends at 11 before its line feed, and the text ends at
    // 14. So End gives 11, while Down clips column 5 to the two-character second line and gives
    // 14. Ctrl+Delete removes the space together with the next word, bytes 5 to 8. The indent puts
    // two spaces at the line's start, which shifts the caret to 7. In the last case the caret
    // added above lands at column 5, not 2, so the goal column outlives the short line.
    std::vector<Case> cases = {
        { "backspace", "ab c ef gh\nij", carets({ 4 }) },
        { "delete", "ab cdef gh\nij", carets({ 5 }) },
        { "cmd-backspace", "ab  ef gh\nij", carets({ 3 }) },
        { "cmd-delete", "ab cd gh\nij", carets({ 5 }) },
        { "cmd-shift-backspace", " ef gh\nij", carets({ 0 }) },
        { "cmd-shift-delete", "ab cd\nij", carets({ 5 }) },
        { "enter", "ab cd\n ef gh\nij", carets({ 6 }) },
        { "cmd-]", "  ab cd ef gh\nij", carets({ 7 }) },
        { "left", start, carets({ 4 }) },
        { "right", start, carets({ 6 }) },
        { "down", start, carets({ 14 }) },
        { "cmd-left", start, carets({ 3 }) },
        { "cmd-right", start, carets({ 8 }) },
        { "cmd-left cmd-left", start, carets({ 0 }) },
        { "home", start, carets({ 0 }) },
        { "end", start, carets({ 11 }) },
        { "cmd-home", start, carets({ 0 }) },
        { "cmd-end", start, carets({ 14 }) },
        { "shift-left", start, { { 4, 5 } } },
        { "cmd-shift-left", start, { { 3, 5 } } },
        { "cmd-shift-right", start, { { 5, 8 } } },
        { "shift-home", start, { { 0, 5 } } },
        { "shift-end", start, { { 5, 11 } } },
        { "cmd-shift-home", start, { { 0, 5 } } },
        { "cmd-shift-end", start, { { 5, 14 } } },
        { "cmd-a", start, { { 0, 14 } } },
        { "cmd-shift-down", start, carets({ 5, 14 }) },
        { "down cmd-shift-up", start, carets({ 5, 14 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // A new field for each case keeps text, undo history and goal columns of one case out of
        // the next.
        FieldFixture f(TextareaMode {});
        f.set(start, carets({ 5 }));
        // The result tells whether the field handled the keys, so a keystroke that changes nothing
        // visible would still have to be answered.
        EXPECT_TRUE(f.keys(c.keys));
        EXPECT_EQ(f.text(), c.text);
        EXPECT_EQ(f.ranges(), c.selections);
    }
}

// The Mac keys, and the ones Linux desktops keep for themselves, do nothing in a field.
TEST(InputBindings, MacAndDesktopKeysAreLeftUnbound) {
    // The names are in parsed form, so cmd-up stands for Ctrl+Up and ctrl-a is not the physical
    // Ctrl+A, which selects everything.
    for (const char* keys :
         { "alt-left", "alt-right", "alt-shift-left", "alt-shift-right", "alt-backspace", "alt-delete",
           "cmd-alt-up", "cmd-alt-down", "ctrl-a", "ctrl-e", "cmd-up", "cmd-down" }) {
        SCOPED_TRACE(keys);
        FieldFixture f(TextareaMode {});
        // The caret sits inside a word on the first of two lines, so a word move, a line move or a
        // deletion would show in the text or the ranges.
        f.set("ab cd ef\ngh", carets({ 4 }));
        // The keys must also be reported as unhandled, which leaves them free for whatever
        // surrounds the field.
        EXPECT_FALSE(f.keys(keys));
        EXPECT_EQ(f.text(), "ab cd ef\ngh");
        EXPECT_EQ(f.ranges(), carets({ 4 }));
    }
}

TEST(InputBindings, DisabledAndSingleLineFieldsLetUnansweredKeysThrough) {
    FieldFixture single(InputMode {});
    single.set("abc", carets({ 1 }));
    // These keys have bindings, yet a single-line field has no row to move to, no indentation and
    // no line to break, so it must pass them on. One field serves the whole loop, and the text
    // check after it covers all four.
    for (const char* keys : { "up", "tab", "cmd-]", "enter" }) {
        EXPECT_FALSE(single.keys(keys)) << keys;
    }
    EXPECT_EQ(single.text(), "abc");

    FieldFixture f(TextareaMode {});
    f.set("abc", carets({ 1 }));
    // Disabled only after the text is set, so the keys below meet a field with content and a
    // caret.
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_disabled(true, cx); });
    // Editing keys, Undo and Escape go unanswered in a disabled field. Cut is among them although
    // Copy is not, because it would change the text.
    for (const char* keys : { "backspace", "enter", "escape", "cmd-v", "cmd-x", "cmd-z", "tab" }) {
        EXPECT_FALSE(f.keys(keys)) << keys;
    }
    // Moving, selecting and copying leave the text alone and still work while the field is
    // disabled.
    for (const char* keys : { "left", "shift-right", "cmd-a", "cmd-c" }) {
        EXPECT_TRUE(f.keys(keys)) << keys;
    }
    EXPECT_EQ(f.text(), "abc");
}

// Pressing Ctrl+Alt with the pointer resting over a text area shows the crosshair at once; Alt
// alone, a single-line field and a disabled text area keep their cursor.
TEST(InputElement, CtrlAltOverATextAreaShowsTheCrosshairWithoutMovingThePointer) {
    // The last member is the cursor expected while both keys are held; the one expected otherwise
    // follows from the disabled flag.
    struct Case {
        FieldMode mode;
        bool disabled;
        ui::CursorStyle with_chord;
    };
    // The two multi-line modes change to the crosshair. The single-line field and the disabled
    // text area expect the same cursor with the chord as without it.
    for (Case c : std::vector<Case> { { FieldMode::Textarea, false, ui::CursorStyle::Crosshair },
                                      { FieldMode::Editor, false, ui::CursorStyle::Crosshair },
                                      { FieldMode::Input, false, ui::CursorStyle::IBeam },
                                      { FieldMode::Textarea, true, ui::CursorStyle::Arrow } }) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        FieldFixture f(c.mode);
        f.set("alpha beta", carets({ 0 }));
        f.update(
            [&](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_disabled(c.disabled, cx); });
        const InputBaseState& s = f.state();
        // The bounds exist only once the field has been laid out, and the pointer position below
        // is derived from them.
        ASSERT_TRUE(s.input_bounds);
        ui::Point<ui::Pixels> over { s.input_bounds->origin.x + ui::px(10),
                                     s.input_bounds->origin.y + ui::px(8) };
        // This is the only pointer event of the test. Every later cursor change must therefore
        // come from a modifier event alone, using the remembered pointer position.
        f.platform_window().simulate_event(ui::MouseMoveEvent { over, std::nullopt, {} });
        // Pending work has to run before the cursor style is read, so each simulated event is
        // followed by this call.
        f.t.platform.run_until_parked();
        ui::CursorStyle plain = c.disabled ? ui::CursorStyle::Arrow : ui::CursorStyle::IBeam;
        EXPECT_EQ(f.platform_window().cursor_style(), plain);
        // Alt alone comes first to show that half of the chord changes nothing.
        f.platform_window().simulate_event(ui::ModifiersChangedEvent { ui::Modifiers { .alt = true } });
        f.t.platform.run_until_parked();
        EXPECT_EQ(f.platform_window().cursor_style(), plain);
        f.platform_window().simulate_event(
            ui::ModifiersChangedEvent { ui::Modifiers { .alt = true, .platform = true } });
        f.t.platform.run_until_parked();
        EXPECT_EQ(f.platform_window().cursor_style(), c.with_chord);
        // Releasing both keys must bring the plain cursor back, again without a pointer event.
        f.platform_window().simulate_event(ui::ModifiersChangedEvent { ui::Modifiers {} });
        f.t.platform.run_until_parked();
        EXPECT_EQ(f.platform_window().cursor_style(), plain);
    }
}

} // namespace
} // namespace velloc::test
