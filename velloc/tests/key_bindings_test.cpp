// Every default binding of the layer, pressed through the headless platform in every key
// context of the layer: it dispatches its action in its own context and nowhere else.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "velloc/actions.h"
#include "velloc/input/actions.h"
#include "velloc/tests/window_fixture.h"

namespace velloc {
namespace {

// One row pairs a key context and a keystroke with the text that record leaves in seen when the
// binding fires: the action's name, plus " secondary" for a Confirm whose flag is set. The test
// compares whole strings, so the spelling has to match exactly.
struct Expected {
    const char* context;
    const char* keystroke;
    std::string action;
};

// The layer's table, with the text field's and rich-text view's bindings it registers too.
const Expected defaults[] = {
    { "Dialog", "escape", "ui::Cancel" },
    { "Dialog", "enter", "ui::Confirm" },
    { "Popover", "escape", "ui::Cancel" },
    { "Popover", "enter", "ui::Confirm" },
    { "Popover", "space", "ui::Confirm" },
    { "Sheet", "escape", "ui::Cancel" },
    { "Combobox", "up", "ui::SelectUp" },
    { "Combobox", "down", "ui::SelectDown" },
    { "Combobox", "enter", "ui::Confirm" },
    { "Combobox", "secondary-enter", "ui::Confirm secondary" },
    { "Combobox", "escape", "ui::Cancel" },
    { "ColorPicker", "enter", "ui::Confirm" },
    { "ColorPicker", "escape", "ui::Cancel" },
    { "Select", "up", "ui::SelectUp" },
    { "Select", "down", "ui::SelectDown" },
    { "Select", "enter", "ui::Confirm" },
    { "Select", "secondary-enter", "ui::Confirm secondary" },
    { "Select", "escape", "ui::Cancel" },
    { "NumberInput", "up", "number_input::Increment" },
    { "NumberInput", "down", "number_input::Decrement" },
    { "TimeField", "up", "number_input::Increment" },
    { "TimeField", "down", "number_input::Decrement" },
    { "TimeField", "left", "ui::SelectLeft" },
    { "TimeField", "right", "ui::SelectRight" },
    { "TimeField", "tab", "ui::SelectNextColumn" },
    { "TimeField", "shift-tab", "ui::SelectPrevColumn" },
    { "TimeField", "backspace", "input::Delete" },
    { "TimeField", "delete", "input::Delete" },
    { "Tree", "up", "ui::SelectUp" },
    { "Tree", "down", "ui::SelectDown" },
    { "Tree", "left", "ui::SelectLeft" },
    { "Tree", "right", "ui::SelectRight" },
    { "TextView", "cmd-c", "input::Copy" },
    { "TextView", "cmd-a", "input::SelectAll" },
    { "Root", "tab", "root::Tab" },
    { "Root", "shift-tab", "root::TabPrev" },
    { "Root", "cmd-c", "input::Copy" },
};

// Holds each context named in defaults once, plus "Other", which has no row, so every keystroke
// pressed there must record nothing. A context added to defaults but not here would be counted in
// the size check without being pressed in its own context.
const char* contexts[] = { "Dialog",      "Popover",   "Sheet", "Combobox", "ColorPicker", "Select",
                           "NumberInput", "TimeField", "Tree",  "TextView", "Root",        "Other" };

// The layer's bindings without the text field's own batch, which the text field's tests cover.
std::vector<const ui::KeyBinding*> layer_bindings(const ui::Keymap& keymap) {
    // The stack holds one "Input" context and nothing around it, so the filter below drops exactly
    // the bindings whose predicate accepts that context alone.
    auto input = *ui::KeyContext::parse("Input");
    const ui::KeyContext* stack[] = { &input };
    std::vector<const ui::KeyBinding*> result;
    for (const ui::KeyBinding& binding : keymap.bindings()) {
        // A binding without a predicate is kept, and that test comes first because eval is called
        // through the predicate. The result keeps the keymap's order, which the order test relies
        // on, and holds pointers, so use it only while the keymap is unchanged.
        if (!binding.predicate() || !binding.predicate()->eval(stack)) {
            result.push_back(&binding);
        }
    }
    return result;
}

// Records the first action that reaches the focused element, by name (and Confirm's flag).
template<typename A> ui::Div record(ui::Div element, std::optional<std::string>* seen) {
    // The handler stores the raw seen pointer and runs later, on a key press, so the optional has
    // to outlive the drawn element.
    return std::move(element).on_action<A>([seen](const A& action, ui::Window&, ui::App&) {
        std::string name(action.name());
        // The compile-time branch keeps the read of secondary out of the instantiations for other
        // actions, which need no such member.
        if constexpr (std::is_same_v<A, Confirm>) {
            if (action.secondary) {
                name += " secondary";
            }
        }
        // A second action from the same press cannot replace the first, so the caller must empty
        // seen before each press.
        if (!*seen) {
            *seen = name;
        }
    });
}

// Presses the keystroke of each of the 37 rows in each of the 12 contexts, 444 presses, and
// compares what was recorded with the table, including the cases where nothing may arrive.
TEST(DefaultKeyBindings, EachDispatchesInItsOwnContextOnly) {
    // The render callback reads context, seen and focus by reference. They are declared before the
    // fixture so that they are destroyed after it.
    std::string context = "Other";
    std::optional<std::string> seen;
    // Empty at first because a handle can only come from the app. The set-up callback passed last
    // to the fixture fills it, which has to happen before the first render dereferences it.
    std::optional<ui::FocusHandle> focus;
    test::WindowFixture f(
        [&](ui::Window&, ui::App&) {
            ui::Div target = ui::div().key_context(context).track_focus(*focus).size_full();
            // Each record call consumes the element and returns it with one more handler, so the
            // result must be assigned back before the next call.
            target = record<Cancel>(std::move(target), &seen);
            target = record<Confirm>(std::move(target), &seen);
            target = record<SelectUp>(std::move(target), &seen);
            target = record<SelectDown>(std::move(target), &seen);
            target = record<SelectLeft>(std::move(target), &seen);
            target = record<SelectRight>(std::move(target), &seen);
            target = record<SelectPrevColumn>(std::move(target), &seen);
            target = record<SelectNextColumn>(std::move(target), &seen);
            target = record<Increment>(std::move(target), &seen);
            target = record<Decrement>(std::move(target), &seen);
            target = record<Tab>(std::move(target), &seen);
            target = record<TabPrev>(std::move(target), &seen);
            target = record<input::Copy>(std::move(target), &seen);
            target = record<input::Delete>(std::move(target), &seen);
            target = record<input::SelectAll>(std::move(target), &seen);
            // This action and the three after it appear in no row of defaults. Listening for them
            // turns a stray dispatch into a mismatch instead of an unnoticed one.
            target = record<input::MoveUp>(std::move(target), &seen);
            target = record<input::MoveDown>(std::move(target), &seen);
            target = record<input::IndentInline>(std::move(target), &seen);
            target = record<input::OutdentInline>(std::move(target), &seen);
            return ui::into_any_element(ui::div().size_full().child(std::move(target)));
        },
        false, { ui::px(200), ui::px(200) }, [&](ui::App& app) { focus = app.new_focus_handle(); });
    f.focus(*focus);

    std::map<std::pair<std::string, std::string>, std::string> table;
    for (const Expected& e : defaults) {
        // Assignment would let a later row replace an earlier one with the same context and
        // keystroke. The rows contain no such pair, so all 37 survive.
        table[{ e.context, e.keystroke }] = e.action;
    }
    // Each binding once, in its own context, in the order registered (the table's order).
    auto bindings = layer_bindings(f.app().keymap());
    // A binding registered without a row, or a row without a binding, stops the test here, before
    // the presses.
    ASSERT_EQ(bindings.size(), std::size(defaults));

    int dispatched = 0;
    for (const char* where : contexts) {
        for (const Expected& e : defaults) {
            context = where;
            // The context string is only read while rendering, so without this redraw the press
            // would still go through the previous context.
            f.redraw();
            seen.reset();
            f.press(e.keystroke);
            // The lookup uses the context being tested, not the row's own. "space" finds
            // ui::Confirm under "Popover" but no entry under "Dialog", where expected stays empty.
            auto it = table.find({ where, e.keystroke });
            std::optional<std::string> expected;
            if (it != table.end()) {
                expected = it->second;
            }
            EXPECT_EQ(seen, expected) << e.keystroke << " in " << where;
            dispatched += seen.has_value();
        }
    }
    // Keystrokes shared between contexts ("escape", "up") count once per binding pressed.
    EXPECT_GE(dispatched, int(std::size(defaults)));
}

// Compares positions in the filtered keymap with the row order of defaults, counted from zero.
TEST(DefaultKeyBindings, RegistrationOrderFollowsTheBatches) {
    test::WindowFixture f([](ui::Window&, ui::App&) { return ui::into_any_element(ui::div()); }, false);
    auto bindings = layer_bindings(f.app().keymap());
    ASSERT_EQ(bindings.size(), std::size(defaults));
    // The rich-text batch comes before "Root".
    std::vector<std::string> order;
    for (const ui::KeyBinding* binding : bindings) {
        order.emplace_back(binding->action().name());
    }
    EXPECT_EQ(order[0], "ui::Cancel");
    // The seven contexts before "TimeField" take 20 rows, so its eight rows fill 20 to 27 and
    // "Tree" starts at 28.
    EXPECT_EQ(order[27], "input::Delete");
    EXPECT_EQ(order[28], "ui::SelectUp");
    // The four "Tree" rows end at 31, the two "TextView" rows are 32 and 33, and "Root" follows at
    // 34.
    EXPECT_EQ(order[32], "input::Copy");
    EXPECT_EQ(order[34], "root::Tab");
}

TEST(LayerActions, BuildFromJsonExceptConfirm) {
    register_actions();
    auto& registry = ui::ActionRegistry::global();
    // The JSON is well formed and names the real flag, so the refusal concerns the action itself
    // and not a bad payload.
    auto confirm = registry.build_from_text("ui::Confirm", "{\"secondary\": true}");
    ASSERT_FALSE(confirm.has_value());
    EXPECT_EQ(confirm.error().message(), "ui::Confirm cannot be built from JSON");
    for (const char* name : { "ui::Cancel", "root::Tab", "root::TabPrev", "ui::SelectFirst",
                              "ui::SelectPageDown", "number_input::Increment" }) {
        // The payload does not matter to these actions: even an array or a string yields the
        // action.
        for (const char* json : { "null", "{}", "[1, 2]", "\"x\"" }) {
            auto built = registry.build_from_text(name, json);
            ASSERT_TRUE(built.has_value()) << name << " from " << json;
            EXPECT_EQ((*built)->name(), name);
        }
    }
    // Equality of two Confirm actions includes the flag, while the last check shows that actions
    // of different types are unequal.
    EXPECT_TRUE(Confirm(true).equals(Confirm(true)));
    EXPECT_FALSE(Confirm(true).equals(Confirm(false)));
    EXPECT_TRUE(Cancel().equals(Cancel()));
    EXPECT_FALSE(Cancel().equals(Tab()));
}

} // namespace
} // namespace velloc
