// The default bindings: every "input::" keystroke dispatches its action inside a field's "Input"
// key context and nothing outside it; the physical Ctrl key is the logical cmd on Linux.

#include <gtest/gtest.h>

#include "ui/app.h"
#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

struct BindingCase {
    const char* keystroke;
    const char* action;
};

const std::vector<BindingCase>& default_bindings() {
    static const std::vector<BindingCase> table = {
        { "backspace", "input::Backspace" },
        { "shift-backspace", "input::Backspace" },
        { "ctrl-backspace", "input::Backspace" },
        { "delete", "input::Delete" },
        { "shift-delete", "input::Delete" },
        { "cmd-backspace", "input::DeleteToBeginningOfLine" },
        { "cmd-delete", "input::DeleteToEndOfLine" },
        { "alt-backspace", "input::DeleteToPreviousWordStart" },
        { "alt-delete", "input::DeleteToNextWordEnd" },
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
        { "cmd-alt-up", "input::AddCursorAbove" },
        { "cmd-alt-down", "input::AddCursorBelow" },
        { "home", "input::MoveHome" },
        { "end", "input::MoveEnd" },
        { "shift-home", "input::SelectToStartOfLine" },
        { "shift-end", "input::SelectToEndOfLine" },
        { "ctrl-shift-a", "input::SelectToStartOfLine" },
        { "ctrl-shift-e", "input::SelectToEndOfLine" },
        { "shift-cmd-left", "input::SelectToStartOfLine" },
        { "shift-cmd-right", "input::SelectToEndOfLine" },
        { "alt-shift-left", "input::SelectToPreviousWordStart" },
        { "alt-shift-right", "input::SelectToNextWordEnd" },
        { "ctrl-cmd-space", "input::ShowCharacterPalette" },
        { "cmd-a", "input::SelectAll" },
        { "cmd-c", "input::Copy" },
        { "cmd-x", "input::Cut" },
        { "cmd-v", "input::Paste" },
        { "ctrl-a", "input::MoveHome" },
        { "cmd-left", "input::MoveHome" },
        { "ctrl-e", "input::MoveEnd" },
        { "cmd-right", "input::MoveEnd" },
        { "cmd-z", "input::Undo" },
        { "cmd-shift-z", "input::Redo" },
        { "cmd-up", "input::MoveToStart" },
        { "cmd-down", "input::MoveToEnd" },
        { "alt-left", "input::MoveToPreviousWord" },
        { "alt-right", "input::MoveToNextWord" },
        { "cmd-shift-up", "input::SelectToStart" },
        { "cmd-shift-down", "input::SelectToEnd" },
        { "cmd-home", "input::MoveToStart" },
        { "cmd-end", "input::MoveToEnd" },
        { "cmd-shift-home", "input::SelectToStart" },
        { "cmd-shift-end", "input::SelectToEnd" },
        { "cmd-.", "input::ToggleCodeActions" },
        { "cmd-f", "input::Search" },
        { "cmd-shift-f", "input::Replace" },
    };
    return table;
}

TEST(InputBindings, EveryBindingActsInAnInputContextOnly) {
    ui::test::TestApp t;
    input::state::init(t.app);
    ASSERT_EQ(t.app.keymap().bindings().size(), 63u);
    ASSERT_EQ(default_bindings().size(), 63u);
    auto input = *ui::KeyContext::parse("Input");
    auto other = *ui::KeyContext::parse("TaskList");
    std::vector<const ui::KeyContext*> inside { &other, &input };
    std::vector<const ui::KeyContext*> outside { &other };
    for (size_t i = 0; i < default_bindings().size(); ++i) {
        const auto& c = default_bindings()[i];
        SCOPED_TRACE(c.keystroke);
        const ui::KeyBinding& binding = t.app.keymap().bindings()[i];
        EXPECT_EQ(binding.action().name(), c.action);
        auto keystroke = *ui::Keystroke::parse(c.keystroke);
        auto found = t.app.keymap().bindings_for_input(keystroke, inside);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front()->action().name(), c.action);
        EXPECT_TRUE(t.app.keymap().bindings_for_input(keystroke, outside).empty());
    }
}

TEST(InputBindings, PhysicalCtrlIsTheCommandModifier) {
    ui::Keystroke ctrl_z { ui::Modifiers::from_linux_keys(true, false, false, false), "z", std::nullopt };
    EXPECT_EQ(ctrl_z, *ui::Keystroke::parse("cmd-z"));
    ui::Keystroke ctrl_enter { ui::Modifiers::from_linux_keys(true, false, false, false), "enter",
                               std::nullopt };
    EXPECT_EQ(ctrl_enter, *ui::Keystroke::parse("secondary-enter"));
}

TEST(InputActions, EnterCarriesItsFlagsAndRefusesJson) {
    EXPECT_TRUE(input::Enter::is_primary(input::Enter(false, false)));
    EXPECT_TRUE(input::Enter::is_primary(input::Enter(false, true)));
    EXPECT_FALSE(input::Enter::is_primary(input::Enter(true, false)));
    EXPECT_FALSE(input::Enter::is_primary(input::Escape()));
    EXPECT_FALSE(input::Enter(true, false).equals(input::Enter(false, false)));
    EXPECT_TRUE(input::Backspace().equals(input::Backspace()));
    auto& registry = ui::ActionRegistry::global();
    auto built = registry.build_from_text("input::Enter", "{}");
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message(), "input::Enter cannot be built from JSON");
    for (const char* json : { "null", "{}", "3" }) {
        EXPECT_TRUE(registry.build_from_text("input::Backspace", json)) << json;
    }
    for (const char* name : { "input::MoveToStartOfLine", "input::MoveToEndOfLine", "input::GoToDefinition",
                              "input::ActivateToken", "ui::SelectLeft" }) {
        EXPECT_NE(registry.find(name), nullptr) << name;
    }
}

// What each binding does to a text area with "ab cd\nef" and a caret after "b".
TEST(InputBindings, KeysDoWhatTheirActionsSayInATextArea) {
    struct Case {
        const char* keys;
        std::string text;
        std::vector<ByteRange> selections;
    };
    std::vector<Case> cases = {
        { "backspace", "a cd\nef", carets({ 1 }) },
        { "delete", "abcd\nef", carets({ 2 }) },
        { "cmd-backspace", " cd\nef", carets({ 0 }) },
        { "cmd-delete", "ab\nef", carets({ 2 }) },
        { "alt-backspace", " cd\nef", carets({ 0 }) },
        { "alt-delete", "ab\nef", carets({ 2 }) },
        { "enter", "ab\n cd\nef", carets({ 3 }) },
        { "tab", "ab   cd\nef", carets({ 4 }) },
        { "cmd-]", "  ab cd\nef", carets({ 4 }) },
        { "left", "ab cd\nef", carets({ 1 }) },
        { "right", "ab cd\nef", carets({ 3 }) },
        { "down", "ab cd\nef", carets({ 8 }) },
        { "up", "ab cd\nef", carets({ 2 }) },
        { "home", "ab cd\nef", carets({ 0 }) },
        { "end", "ab cd\nef", carets({ 5 }) },
        { "ctrl-a", "ab cd\nef", carets({ 0 }) },
        { "cmd-right", "ab cd\nef", carets({ 5 }) },
        { "cmd-down", "ab cd\nef", carets({ 8 }) },
        { "alt-right", "ab cd\nef", carets({ 5 }) },
        { "alt-left", "ab cd\nef", carets({ 0 }) },
        { "shift-left", "ab cd\nef", { { 1, 2 } } },
        { "shift-end", "ab cd\nef", { { 2, 5 } } },
        { "cmd-shift-up", "ab cd\nef", { { 0, 2 } } },
        { "cmd-home", "ab cd\nef", carets({ 0 }) },
        { "cmd-end", "ab cd\nef", carets({ 8 }) },
        { "cmd-shift-home", "ab cd\nef", { { 0, 2 } } },
        { "cmd-shift-end", "ab cd\nef", { { 2, 8 } } },
        { "cmd-a", "ab cd\nef", { { 0, 8 } } },
        { "cmd-alt-down", "ab cd\nef", carets({ 2, 8 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        FieldFixture f(TextareaMode {});
        f.set("ab cd\nef", carets({ 2 }));
        EXPECT_TRUE(f.keys(c.keys));
        EXPECT_EQ(f.text(), c.text);
        EXPECT_EQ(f.ranges(), c.selections);
    }
}

TEST(InputBindings, DisabledAndSingleLineFieldsLetUnansweredKeysThrough) {
    FieldFixture single(InputMode {});
    single.set("abc", carets({ 1 }));
    for (const char* keys : { "up", "tab", "cmd-]", "enter" }) {
        EXPECT_FALSE(single.keys(keys)) << keys;
    }
    EXPECT_EQ(single.text(), "abc");

    FieldFixture f(TextareaMode {});
    f.set("abc", carets({ 1 }));
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_disabled(true, cx); });
    for (const char* keys : { "backspace", "enter", "escape", "cmd-v", "cmd-x", "cmd-z", "tab" }) {
        EXPECT_FALSE(f.keys(keys)) << keys;
    }
    for (const char* keys : { "left", "shift-right", "cmd-a", "cmd-c" }) {
        EXPECT_TRUE(f.keys(keys)) << keys;
    }
    EXPECT_EQ(f.text(), "abc");
}

// Pressing Alt with the pointer resting over a text area shows the crosshair at once; a
// single-line field and a disabled text area keep their cursor.
TEST(InputElement, AltOverATextAreaShowsTheCrosshairWithoutMovingThePointer) {
    struct Case {
        FieldMode mode;
        bool disabled;
        ui::CursorStyle with_alt;
    };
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
        ASSERT_TRUE(s.input_bounds);
        ui::Point<ui::Pixels> over { s.input_bounds->origin.x + ui::px(10),
                                     s.input_bounds->origin.y + ui::px(8) };
        f.platform_window().simulate_event(ui::MouseMoveEvent { over, std::nullopt, {} });
        f.t.platform.run_until_parked();
        EXPECT_EQ(f.platform_window().cursor_style(),
                  c.disabled ? ui::CursorStyle::Arrow : ui::CursorStyle::IBeam);
        f.platform_window().simulate_event(ui::ModifiersChangedEvent { ui::Modifiers { .alt = true } });
        f.t.platform.run_until_parked();
        EXPECT_EQ(f.platform_window().cursor_style(), c.with_alt);
        f.platform_window().simulate_event(ui::ModifiersChangedEvent { ui::Modifiers {} });
        f.t.platform.run_until_parked();
        EXPECT_EQ(f.platform_window().cursor_style(),
                  c.disabled ? ui::CursorStyle::Arrow : ui::CursorStyle::IBeam);
    }
}

} // namespace
} // namespace velloc::test
