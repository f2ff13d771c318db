// The kit's overlays of text fields, driven by frames, keys and pointer events on the headless
// platform: the search bar opened with Ctrl+F (counter, next and previous, replace, Escape), the
// completion and code-action menus under the caret (keys routed from the field, clicks), and the
// hover popover of a code editor. Pictures at scale 1 and 2 when QUENZA_SCREENSHOT_DIR is set.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

#include "kit/demo_language_provider.h"
#include "kit/field_overlays.h"
#include "kit/init.h"
#include "kit/search_panel.h"
#include "ui/elements/accessibility.h"
#include "ui/elements/div.h"
#include "ui/elements/element_context.h"
#include "ui/tests/test_app.h"
#include "velloc/input/actions.h"
#include "velloc/input/text_field_wrappers.h"
#include "velloc/text/text_view_state.h"

namespace kit {
namespace {

using namespace std::chrono_literals;
using velloc::InputBaseState;
namespace lsp = velloc::lsp;

// The window's only view. With 16 px of padding and a height of 240 the field ends at y = 256 of a
// window 300 high, which leaves a strip below it for presses outside the field.
struct OverlayHost {
    ui::Entity<InputBaseState> field;

    ui::AnyElement render(ui::Window&, ui::Context<OverlayHost>&) {
        return ui::into_any_element(
            ui::div()
                .size_full()
                .p(ui::px(16))
                .child(ui::component(velloc::TextArea(field).id("code").height(240))));
    }
};

// Offers the same titles for whatever range it is asked about and only records what is performed,
// without touching the text. Both answers are ready tasks, so no clock has to move before the menu
// can open.
class OverlayFakeActions : public velloc::CodeActionProvider {
public:
    explicit OverlayFakeActions(std::vector<std::string> titles) : m_titles(std::move(titles)) {}
    lsp::SharedText id() const override { return std::make_shared<const std::string>("fake"); }
    velloc::ProviderTask<std::vector<lsp::CodeAction>> code_actions(const ui::Entity<InputBaseState>&, size_t,
                                                                    size_t, ui::Window&, ui::App&) override {
        std::vector<lsp::CodeAction> actions;
        for (const auto& title : m_titles) {
            actions.push_back({ .title = title });
        }
        return velloc::ProviderTask<std::vector<lsp::CodeAction>>::ready(std::move(actions));
    }
    velloc::ProviderTask<std::monostate> perform(const ui::Entity<InputBaseState>&, lsp::CodeAction action,
                                                 bool, ui::Window&, ui::App&) override {
        performed.push_back(action.title);
        return velloc::ProviderTask<std::monostate>::ready(std::monostate {});
    }

    // Titles in the order they were performed; the tests read them through the pointer that the
    // scene shares with the field's provider list.
    std::vector<std::string> performed;

private:
    std::vector<std::string> m_titles;
};

// One headless app with one window and one field, which each test drives through keys, pointer
// events and the clock. The helpers that send input settle afterwards, whereas update does not:
// call settle after it before reading anything that depends on a new frame.
struct OverlayScene {
    ui::test::TestApp t;
    ui::WindowHandle handle;
    // Optional because the field needs a window and is therefore created only inside the window's
    // builder.
    std::optional<ui::Entity<InputBaseState>> field;
    std::shared_ptr<OverlayFakeActions> actions = std::make_shared<OverlayFakeActions>(
        std::vector<std::string> { "Rename symbol", "Extract variable" });

    // A code editor with the demo provider, or a plain text area (soft-wrapped) when asked.
    explicit OverlayScene(std::string_view text, velloc::FieldMode mode = velloc::FieldMode::Editor) {
        init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(560), ui::px(300) } };
        handle = *open_window<OverlayHost>(t.app, options, [&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [&](ui::Window& w, InputBaseState::Cx& cx) {
                // The text area gets neither the demo provider nor the fake actions, so tests of
                // completion, hover and code actions need the editor mode.
                if (mode != velloc::FieldMode::Editor) {
                    return InputBaseState::make(w, cx, velloc::TextareaMode {}).searchable_field(true);
                }
                auto state = InputBaseState::make(w, cx, velloc::EditorMode {}).searchable_field(true);
                DemoLanguageProvider::install(std::make_shared<DemoLanguageProvider>(), *state.lsp);
                state.lsp->code_action_providers.push_back(actions);
                return state;
            });
            return app.new_entity<OverlayHost>(
                [&](ui::Context<OverlayHost>&) { return OverlayHost { *field }; });
        });
        // A first frame is drawn before the text and the focus are set, and a second one after
        // them, so a test starts with a field that has been laid out with its text.
        settle();
        update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.set_value(text, w, cx);
            s.focus(w, cx);
        });
        settle();
    }

    template<typename F> void update(F f) {
        field->update(t.app, [&](InputBaseState& s, InputBaseState::Cx& cx) { f(s, window(), cx); });
    }
    ui::Window& window() { return t.window(handle); }
    const InputBaseState& state() { return field->read(t.app); }
    // The first run finishes pending work, the second draws the requested frame and finishes what
    // that started. Time does not pass here: anything behind a delay still needs advance_clock.
    void settle() {
        t.platform.run_until_parked();
        t.headless_window().request_frame();
        t.platform.run_until_parked();
    }
    // Takes several keystrokes separated by spaces and settles once after the last, so no frame is
    // requested by this helper between them.
    void keys(std::string_view keystrokes) {
        t.headless_window().simulate_keystrokes(keystrokes);
        settle();
    }
    // The button of that name where there is one: the replacement field is named "Replace" too.
    const ui::AccessibilityNode* node(std::string_view label) {
        const ui::AccessibilityNode* found = nullptr;
        // A button wins wherever it stands in the list; otherwise the first node with the label is
        // returned, or null when there is none. The pointer leads into the window's current nodes,
        // so look the node up again after each settle instead of keeping it.
        for (const auto& n : ui::element_window(window()).accessibility().nodes()) {
            if (n.info.label == label) {
                if (n.info.role == ui::Role::Button) {
                    return &n;
                }
                found = found ? found : &n;
            }
        }
        return found;
    }
    void click(std::string_view label) {
        const ui::AccessibilityNode* found = node(label);
        // A failed assertion here leaves only this helper: the test is marked as failed but
        // carries on after the call.
        ASSERT_TRUE(found) << label;
        t.headless_window().simulate_click(found->bounds.center());
        settle();
    }
    // Where a byte offset of the field's text is drawn, in window coordinates.
    ui::Point<ui::Pixels> point_of(size_t offset) {
        // The position is relative to the text's bounds, so their origin is added. The extra 3 and
        // 6 px move the point off the corner and into the character, where a pointer event hits it
        // without doubt about the side.
        const InputBaseState& s = state();
        auto at = s.line_and_position_for_offset(offset);
        EXPECT_TRUE(at && s.input_bounds);
        return { ui::px(s.input_bounds->origin.x.value + at->point.x.value + 3),
                 ui::px(s.input_bounds->origin.y.value + at->point.y.value + 6) };
    }
    // Without a panel this gives a marker text, so a comparison fails with a readable message
    // instead of reading through an empty optional.
    std::string query_text() {
        auto panel = search_panel_of(*field, t.app);
        return panel ? panel->read(t.app).query_field().read(t.app).value() : std::string("<no panel>");
    }
    void shot(const std::string& name) {
        const char* folder = std::getenv("QUENZA_SCREENSHOT_DIR");
        if (!folder) {
            return;
        }
        // Only the scale changes, not the window's size, and it goes back to 1 afterwards so that
        // the rest of the test runs as it would without pictures.
        for (float scale : { 1.0F, 2.0F }) {
            t.headless_window().simulate_resize(t.headless_window().bounds().size, scale);
            settle();
            EXPECT_TRUE(t.headless_window().save_png(fmt::format("{}/{}@{}x.png", folder, name, scale)));
        }
        t.headless_window().simulate_resize(t.headless_window().bounds().size, 1.0F);
        settle();
    }
};

// The selection from 4 to 10 is the first of three occurrences of "needle", which is why the
// counter starts at 1/3. The steps then cross both ends: forward from 3/3 to 1/3 and back from 1/3
// to 3/3.
TEST(SearchBar, OpensSeededFromTheSelectionAndStepsWithEnter) {
    OverlayScene s("let needle = 1;\nneedle + needle\nno match here\n");
    s.update([](InputBaseState& f, ui::Window&, InputBaseState::Cx& cx) { f.set_selected_range(4, 10, cx); });
    s.keys("cmd-f");
    ASSERT_TRUE(s.state().search.panel_open);
    EXPECT_EQ(s.query_text(), "needle");
    ASSERT_TRUE(s.node("Replace") == nullptr) << "Ctrl+F opens the bar without its replace row";
    // The query field has the focus: typing goes there, not into the code.
    auto panel = *search_panel_of(*s.field, s.t.app);
    EXPECT_TRUE(s.window().is_focused(panel.read(s.t.app).query_field().read(s.t.app).focus_handle));
    EXPECT_EQ(s.state().search.matcher.label(), "1/3");
    s.shot("search_bar");

    s.keys("enter");
    EXPECT_EQ(s.state().search.matcher.label(), "2/3");
    // Two steps from 2/3: the first reaches 3/3, the second wraps around to the first match.
    s.keys("enter enter");
    EXPECT_EQ(s.state().search.matcher.label(), "1/3");
    s.keys("shift-enter");
    EXPECT_EQ(s.state().search.matcher.label(), "3/3");
    s.click("\u2191");
    EXPECT_EQ(s.state().search.matcher.label(), "2/3");
    // The text never took the keys.
    EXPECT_EQ(s.state().value(), "let needle = 1;\nneedle + needle\nno match here\n");

    // Editing the query re-matches; the counter shows the new count.
    s.keys("end backspace backspace backspace backspace backspace");
    // "end" drops the selection of the seeded query first, so five backspaces leave one of its six
    // letters. With it still selected, the first backspace would have removed the whole query.
    EXPECT_EQ(s.query_text(), "n");
    // One "n" in each of the three needles and one in "no"; the current match is the first again.
    EXPECT_EQ(s.state().search.matcher.count(), 4u);
    EXPECT_EQ(s.state().search.matcher.label(), "1/4");

    // Escape is typed into the query field, so this also covers the way back: the session ends and
    // the code has the focus.
    s.keys("escape");
    EXPECT_FALSE(s.state().search.panel_open);
    EXPECT_FALSE(s.state().search.active);
    EXPECT_TRUE(s.window().is_focused(s.state().focus_handle));
}

// Each step works on the text the last one left: the button removes the first match, Enter
// replaces the second, and Replace All is left with the third alone. The single undo at the end
// therefore brings back only "NEEDLE".
TEST(SearchBar, ReplaceRowReplacesTheCurrentMatchAndAllAsOneUndoStep) {
    OverlayScene s("a needle, a Needle, a NEEDLE\n");
    s.update([](InputBaseState& f, ui::Window&, InputBaseState::Cx& cx) { f.set_selected_range(2, 8, cx); });
    s.keys("cmd-shift-f");
    ASSERT_TRUE(s.node("Replace All"));
    // Case is ignored at first: all three spellings match; the toggle makes it exact.
    EXPECT_EQ(s.state().search.matcher.count(), 3u);
    s.click("Aa");
    EXPECT_EQ(s.state().search.matcher.count(), 1u);
    s.click("Aa");
    EXPECT_EQ(s.state().search.matcher.count(), 3u);

    auto panel = *search_panel_of(*s.field, s.t.app);
    auto replacement = panel.read(s.t.app).replace_field();
    // The replacement field has the same label, but node prefers the button.
    s.t.headless_window().simulate_click(s.node("Replace")->bounds.center());
    s.settle();
    // An empty replacement removes the current match.
    EXPECT_EQ(s.state().value(), "a , a Needle, a NEEDLE\n");
    // The replacement is set on the entity itself; the focus is moved there too because Enter
    // replaces only when typed in that field.
    replacement.update(s.t.app, [&](InputBaseState& f, InputBaseState::Cx& cx) {
        f.set_value("pin", s.window(), cx);
        f.focus(s.window(), cx);
    });
    s.settle();
    s.keys("enter");
    EXPECT_EQ(s.state().value(), "a , a pin, a NEEDLE\n");
    s.shot("search_bar_replace");
    s.click("Replace All");
    EXPECT_EQ(s.state().value(), "a , a pin, a pin\n");
    // "pin" does not contain the query, so nothing is left to match.
    EXPECT_EQ(s.state().search.matcher.count(), 0u);
    s.update([](InputBaseState& f, ui::Window& w, InputBaseState::Cx& cx) { f.undo(w, cx); });
    EXPECT_EQ(s.state().value(), "a , a pin, a NEEDLE\n");
}

// A read-only field can still be searched: the bar stays open and only its replace mode ends.
TEST(SearchBar, TurningReadOnlyHidesTheReplaceRow) {
    OverlayScene s("a needle, a needle\n", velloc::FieldMode::Textarea);
    s.keys("cmd-shift-f");
    ASSERT_TRUE(s.node("Replace All"));
    s.update([](InputBaseState& f, ui::Window&, InputBaseState::Cx& cx) { f.set_readonly(true, cx); });
    s.settle();
    EXPECT_TRUE(s.state().search.panel_open);
    EXPECT_FALSE(s.state().search.replace_mode);
    EXPECT_FALSE(s.node("Replace All"));
}

// Copies the byte ranges in the order the field keeps them, so that two moments can be compared
// after the field has changed. An empty range is a plain caret.
std::vector<velloc::ByteRange> selected_ranges(const InputBaseState& state) {
    std::vector<velloc::ByteRange> out;
    for (const auto& selection : state.selections.all()) {
        out.push_back(selection.range);
    }
    return out;
}

// Replace All through the bar, then undo and redo with the keys: each restores the exact text
// and selections, the whole replace-all is one step, and typing after the undo edits the
// selection that came back.
TEST(SearchBar, UndoAndRedoOfReplaceAllRestoreTextAndSelections) {
    // The range has two uses: it seeds the query when the bar opens, and it is the selection that
    // undo must bring back.
    struct Case {
        const char* name;
        std::string text;
        velloc::ByteRange query; // selected to seed the bar
        std::string replacement;
        std::string expected;
    };
    const Case cases[] = {
        { "matches at the start and the end", "ab xx ab", { 0, 2 }, "ABC", "ABC xx ABC" },
        { "adjacent matches", "ababab x", { 0, 2 }, "Z", "ZZZ x" },
        { "longer replacement with the query in it",
          "a needle\nneedle.",
          { 2, 8 },
          "needles",
          "a needles\nneedles." },
        { "shorter replacement", "x needle y NEEDLE z", { 2, 8 }, "n", "x n y n z" },
        { "empty replacement", "--needle--needle", { 2, 8 }, "", "----" },
        { "multi-byte text", "\u65E5\u672C \u8A9E\u65E5\u672C", { 0, 6 }, "\u00E9", "\u00E9 \u8A9E\u00E9" },
        { "query across a multi-byte character",
          "caf\u00E9 caf\u00E9s",
          { 2, 5 },
          "\U0001F600",
          "ca\U0001F600 ca\U0001F600s" },
    };
    for (velloc::FieldMode mode : { velloc::FieldMode::Editor, velloc::FieldMode::Textarea }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (mode == velloc::FieldMode::Editor ? " (editor)" : ""));
            // A new scene for each pair of mode and case, so every pass starts with an empty
            // history and without a bar.
            OverlayScene s(c.text, mode);
            s.update([&](InputBaseState& f, ui::Window&, InputBaseState::Cx& cx) {
                f.set_selected_range(c.query.start, c.query.end, cx);
            });
            s.keys("cmd-shift-f");
            auto panel = search_panel_of(*s.field, s.t.app);
            ASSERT_TRUE(panel);
            panel->read(s.t.app).replace_field().update(s.t.app,
                                                        [&](InputBaseState& f, InputBaseState::Cx& cx) {
                                                            f.set_value(c.replacement, s.window(), cx);
                                                        });
            s.settle();
            s.click("Replace All");
            ASSERT_EQ(s.state().value(), c.expected);
            // The one step is the replace-all, however many matches it changed; it also shows that
            // setting the text in the constructor left no step behind.
            EXPECT_EQ(s.state().history.undo_stack().size(), 1u) << "one undo step";
            // The caret goes to the end of the new text.
            auto after = selected_ranges(s.state());
            // One empty range at the new length in bytes: { 10, 10 } for "ABC xx ABC".
            EXPECT_EQ(after, (std::vector<velloc::ByteRange> { { c.expected.size(), c.expected.size() } }));

            // The bar has to close first: the undo keys must reach the searched field, not the
            // query field that has the focus while the bar is open.
            s.keys("escape");
            s.keys("cmd-z");
            EXPECT_EQ(s.state().value(), c.text);
            EXPECT_EQ(selected_ranges(s.state()), std::vector<velloc::ByteRange> { c.query });
            // A second undo finds an empty stack and must not take away the text set by the
            // constructor.
            s.keys("cmd-z");
            EXPECT_EQ(s.state().value(), c.text) << "nothing older to undo";
            s.keys("cmd-shift-z");
            EXPECT_EQ(s.state().value(), c.expected);
            EXPECT_EQ(selected_ranges(s.state()), after);
            // Undone once more so that the seed range is selected again; the typed character must
            // then replace it. "ab xx ab" becomes "! xx ab".
            s.keys("cmd-z");
            s.t.headless_window().simulate_input("!");
            s.settle();
            std::string typed = c.text;
            typed.replace(c.query.start, c.query.len(), "!");
            EXPECT_EQ(s.state().value(), typed);
        }
    }
}

// After Replace All the field paints exactly what a field given the new text paints: rows,
// wrapping and line numbers all follow the bulk edit. The code editor here does not wrap (its
// rows come from the text alone); the text area wraps at its width.
TEST(SearchBar, FieldAfterReplaceAllPaintsLikeAFieldWithTheNewText) {
    std::string text;
    // Fourteen lines are just "needle" and twenty-six are long, each with one match. The first
    // line starts with the word, so the range 0 to 6 can seed the query.
    for (int i = 0; i < 40; ++i) {
        text += i % 3 == 0 ? "needle\n"
                           : "words and a needle in a line long enough to wrap in the text area once\n";
    }
    for (velloc::FieldMode mode : { velloc::FieldMode::Editor, velloc::FieldMode::Textarea }) {
        SCOPED_TRACE(mode == velloc::FieldMode::Editor ? "editor" : "text area");
        // Applied to both scenes, since a different wrap setting alone would make the pictures
        // differ. The settle lays the old text out before the replacement, so that the edit has
        // existing rows to update.
        auto prepare = [&](OverlayScene& s) {
            s.update([&](InputBaseState& f, ui::Window&, InputBaseState::Cx&) {
                f.soft_wrap = mode != velloc::FieldMode::Editor;
            });
            s.settle();
        };
        OverlayScene replaced(text, mode);
        prepare(replaced);
        replaced.update(
            [](InputBaseState& f, ui::Window&, InputBaseState::Cx& cx) { f.set_selected_range(0, 6, cx); });
        replaced.keys("cmd-shift-f");
        auto panel = search_panel_of(*replaced.field, replaced.t.app);
        ASSERT_TRUE(panel);
        panel->read(replaced.t.app)
            .replace_field()
            .update(replaced.t.app, [&](InputBaseState& f, InputBaseState::Cx& cx) {
                f.set_value("a much longer replacement", replaced.window(), cx);
            });
        replaced.settle();
        replaced.click("Replace All");
        replaced.keys("escape");
        // The expected text comes from the field itself because only the painting is compared
        // here; the assertion below makes sure that something was replaced at all.
        std::string expected = replaced.state().value();
        ASSERT_NE(expected, text);

        OverlayScene fresh(expected, mode);
        prepare(fresh);
        // The caret is part of the picture: it goes to the same place in both fields, and its
        // blinking is paused so that the two frames do not catch it in different phases.
        for (OverlayScene* s : { &replaced, &fresh }) {
            s->update([](InputBaseState& f, ui::Window&, InputBaseState::Cx& cx) {
                f.set_selected_range(0, 0, cx);
                f.pause_blink_cursor(cx);
            });
            s->settle();
        }
        // The row counts are compared first, as a difference there says more than unequal pixels.
        EXPECT_EQ(replaced.state().display_map.wrap_row_count(), fresh.state().display_map.wrap_row_count());
        const ui::PixelBuffer& a = replaced.t.headless_window().last_frame();
        const ui::PixelBuffer& b = fresh.t.headless_window().last_frame();
        // Equal height and stride must hold before the memory is compared, or the comparison could
        // run past the end of the smaller buffer.
        ASSERT_EQ(a.height(), b.height());
        ASSERT_EQ(a.stride(), b.stride());
        EXPECT_EQ(std::memcmp(a.data(), b.data(),
                              static_cast<size_t>(a.stride()) * static_cast<size_t>(a.height())),
                  0)
            << "the painted field differs from a fresh one";
    }
}

// Builds its own window because OverlayScene makes its fields searchable in both modes.
TEST(SearchBar, FieldThatIsNotSearchableLetsCtrlFGoOn) {
    ui::test::TestApp t;
    init(t.app);
    std::optional<ui::Entity<InputBaseState>> field;
    ui::WindowOptions options;
    options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(400), ui::px(200) } };
    auto handle = *open_window<OverlayHost>(t.app, options, [&](ui::Window& w, ui::App& app) {
        field = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
            return InputBaseState::make(w, cx, velloc::TextareaMode {});
        });
        return app.new_entity<OverlayHost>([&](ui::Context<OverlayHost>&) { return OverlayHost { *field }; });
    });
    t.platform.run_until_parked();
    field->update(t.app, [&](InputBaseState& s, InputBaseState::Cx& cx) {
        s.set_value("notes with words", t.window(handle), cx);
        s.focus(t.window(handle), cx);
    });
    t.platform.run_until_parked();
    // False means that nothing handled the keystroke, so it stays available to whatever else may
    // want it.
    EXPECT_FALSE(t.headless_window().simulate_keystrokes("cmd-f"));
    t.platform.run_until_parked();
    EXPECT_FALSE(field->read(t.app).search.panel_open);
    EXPECT_FALSE(search_panel_of(*field, t.app));
}

// A finger on a text area: a long press selects the word under it, lifting shows handles and
// the edit menu, dragging the end handle moves the end, and the menu's Select All takes the text.
TEST(FieldTouchSelection, LongPressHandleDragAndSelectAllThroughFrames) {
    OverlayScene s("alpha beta gamma delta", velloc::FieldMode::Textarea);
    s.update([](InputBaseState& f, ui::Window&, InputBaseState::Cx&) { f.set_cursor_to(0); });
    s.settle();
    // The events are marked as touch, which sets them apart from a mouse press, and each is
    // followed by a frame because the handles and the menu are looked up in what was drawn.
    auto touch_down = [&](ui::Point<ui::Pixels> at) {
        s.t.headless_window().simulate_event(
            ui::MouseDownEvent { .button = ui::MouseButton::Left, .position = at, .from_touch = true });
        s.settle();
    };
    auto touch_move = [&](ui::Point<ui::Pixels> at) {
        s.t.headless_window().simulate_event(ui::MouseMoveEvent {
            .position = at, .pressed_button = ui::MouseButton::Left, .from_touch = true });
        s.settle();
    };
    auto touch_up = [&](ui::Point<ui::Pixels> at) {
        s.t.headless_window().simulate_event(
            ui::MouseUpEvent { .button = ui::MouseButton::Left, .position = at, .from_touch = true });
        s.settle();
    };
    ui::Point<ui::Pixels> on_beta = s.point_of(8);
    touch_down(on_beta);
    // The finger is still down: the press becomes a long one by time alone, without a move or a
    // release.
    s.t.platform.advance_clock(ui::long_press_delay);
    s.settle();
    // Offset 8 is in "beta", which covers 6 to 10.
    EXPECT_EQ(s.state().selections.active().range, (velloc::ByteRange { 6, 10 }));
    ASSERT_EQ(s.state().touch_selection_range, (velloc::ByteRange { 6, 10 }));
    EXPECT_FALSE(s.node("Select All")) << "the menu waits for the finger to lift";
    touch_up(on_beta);
    ASSERT_TRUE(s.node("Select All"));
    s.shot("field_touch_selection");

    // The end handle hangs below the end caret; dragging it to the end of "gamma" moves the end.
    auto snapshot = s.state().touch_selection();
    ASSERT_TRUE(snapshot);
    // Five pixels below the caret's lower end, on the handle and off the line of text.
    ui::Point<ui::Pixels> knob { snapshot->end_caret.left(), snapshot->end_caret.bottom() + ui::px(5) };
    touch_down(knob);
    EXPECT_TRUE(s.state().edge_drag);
    EXPECT_FALSE(s.node("Select All")) << "the menu hides while a handle moves";
    // Offset 16 is the end of "gamma". The 3 px that point_of adds are taken off again, so the
    // target is the boundary itself and not the space after it.
    ui::Point<ui::Pixels> past_gamma = s.point_of(16) - ui::Point<ui::Pixels> { ui::px(3), ui::px(0) };
    // The height stays that of the handle, as a finger would drag it, so the row is found although
    // the pointer is below the caret.
    touch_move({ past_gamma.x, knob.y });
    touch_up({ past_gamma.x, knob.y });
    // Only the end moved; the start is still that of "beta".
    EXPECT_EQ(s.state().selections.active().range, (velloc::ByteRange { 6, 16 }));
    EXPECT_FALSE(s.state().edge_drag);
    ASSERT_TRUE(s.node("Select All"));

    s.click("Select All");
    EXPECT_EQ(s.state().selections.active().range, (velloc::ByteRange { 0, 22 }));
    EXPECT_EQ(s.state().touch_selection_range, (velloc::ByteRange { 0, 22 }));
    EXPECT_TRUE(s.node("Copy"));
    s.click("Copy");
    EXPECT_EQ(s.t.app.read_from_clipboard()->text(), std::optional<std::string>("alpha beta gamma delta"));
    // Copying also dismisses the menu.
    EXPECT_FALSE(s.node("Select All"));

    // Typing hides the handles: the touch range no longer is the selection.
    s.keys("x");
    EXPECT_FALSE(s.state().touch_selection());
}

// The first line is 23 bytes long, so "al" is typed on an empty second line. The items are in
// alphabetical order with "algebra" highlighted first, which is why one step down reaches "alpha".
TEST(CompletionMenu, OpensUnderTheCaretAndTakesArrowsEnterAndEscape) {
    OverlayScene s("alpha alphabet algebra\n");
    s.update([](InputBaseState& f, ui::Window&, InputBaseState::Cx&) { f.set_cursor_to(23); });
    s.t.headless_window().simulate_input("al");
    s.settle();
    ASSERT_TRUE(s.state().completion_menu_open);
    ASSERT_TRUE(s.node("alphabet"));
    // Below the caret's line.
    EXPECT_GT(s.node("alpha")->bounds.origin.y.value, s.point_of(25).y.value);
    s.shot("completion_menu");

    // Down moves the menu's highlight, not the caret.
    size_t caret = s.state().cursor_offset();
    s.keys("down");
    EXPECT_EQ(s.state().cursor_offset(), caret);
    EXPECT_TRUE(s.node("alpha")->info.selected.value_or(false));
    EXPECT_FALSE(s.node("algebra")->info.selected.value_or(false));
    // The chosen word replaces the typed "al" instead of following it.
    s.keys("enter");
    EXPECT_FALSE(s.state().completion_menu_open);
    EXPECT_EQ(s.state().value(), "alpha alphabet algebra\nalpha");

    // Escape closes an open menu and leaves the text alone.
    s.t.headless_window().simulate_input(" al");
    s.settle();
    ASSERT_TRUE(s.state().completion_menu_open);
    s.keys("escape");
    EXPECT_FALSE(s.state().completion_menu_open);
    EXPECT_EQ(s.state().value(), "alpha alphabet algebra\nalpha al");
    // With no menu open, up moves the caret again.
    s.keys("up");
    EXPECT_LT(s.state().cursor_offset(), 23u);
}

// Two hundred items: the menu shows eight rows and builds only those in view; the highlight,
// the wheel and the scrollbar move through the rest.
TEST(CompletionMenu, ALongMenuScrollsWithTheHighlightAndTheWheel) {
    std::string text;
    // Twenty lines of ten words, item000 to item199; the zeros keep alphabetical and numeric order
    // the same.
    for (int i = 0; i < 200; ++i) {
        text += fmt::format("item{:03}{}", i, i % 10 == 9 ? "\n" : " ");
    }
    OverlayScene s(text);
    s.update([&](InputBaseState& f, ui::Window&, InputBaseState::Cx&) { f.set_cursor_to(text.size()); });
    s.t.headless_window().simulate_input("it");
    s.settle();
    ASSERT_TRUE(s.state().completion_menu_open);
    ASSERT_EQ(s.state().completion_items.size(), 200u);
    ASSERT_TRUE(s.node("item000"));
    ASSERT_TRUE(s.node("item007"));
    EXPECT_FALSE(s.node("item030")) << "rows far below the menu are not built";
    // The distance between two neighbouring rows, so the height of one row and not of the menu.
    float menu_height = s.node("item001")->bounds.origin.y.value - s.node("item000")->bounds.origin.y.value;
    EXPECT_FLOAT_EQ(menu_height, 24);

    // The highlight brings its row into view.
    for (int i = 0; i < 12; ++i) {
        // Twelve steps from item000 lead to item012. Eight rows fit, so the menu has to scroll to
        // show it.
        s.keys("down");
    }
    ASSERT_TRUE(s.node("item012"));
    EXPECT_TRUE(s.node("item012")->info.selected.value_or(false));
    EXPECT_FALSE(s.node("item000")) << "the first rows scrolled out";

    // The wheel over the menu scrolls it, not the code.
    float field_scroll = s.state().scroll_handle.offset().y.value;
    // 2400 px at 24 px a row are a hundred rows. With item012 at the bottom the view began at
    // item005, so it now begins at item105 and includes both names checked below.
    s.t.headless_window().simulate_scroll_wheel(s.node("item012")->bounds.center(),
                                                { ui::ScrollUnit::Pixels, 0, -24 * 100 });
    s.settle();
    EXPECT_TRUE(s.node("item110") || s.node("item111")) << "a hundred rows further down";
    EXPECT_FLOAT_EQ(s.state().scroll_handle.offset().y.value, field_scroll);
    s.shot("completion_menu_200");
    s.keys("escape");
}

// Both words begin with "cou", and the click picks the second without any arrow key. The three
// typed letters at 16 to 19 are replaced, and the field must keep the focus so that typing can go
// on.
TEST(CompletionMenu, ClickOnAnItemInsertsItOverTheTypedWord) {
    OverlayScene s("counter country\n");
    s.update([](InputBaseState& f, ui::Window&, InputBaseState::Cx&) { f.set_cursor_to(16); });
    s.t.headless_window().simulate_input("cou");
    s.settle();
    ASSERT_TRUE(s.node("country"));
    s.click("country");
    EXPECT_EQ(s.state().value(), "counter country\ncountry");
    EXPECT_FALSE(s.state().completion_menu_open);
    EXPECT_TRUE(s.window().is_focused(s.state().focus_handle));
}

// "Rename symbol" is highlighted when the menu opens, so one step down and Enter perform "Extract
// variable". The record then grows by one with the click, which shows that each way performs its
// action once.
TEST(CodeActionMenu, CtrlDotListsEveryActionAndEnterPerformsTheHighlightedOne) {
    OverlayScene s("value = compute()\n");
    s.keys("cmd-.");
    ASSERT_TRUE(s.state().code_action_menu_open);
    ASSERT_TRUE(s.node("Rename symbol"));
    ASSERT_TRUE(s.node("Extract variable"));
    s.shot("code_action_menu");
    s.keys("down enter");
    EXPECT_FALSE(s.state().code_action_menu_open);
    EXPECT_EQ(s.actions->performed, (std::vector<std::string> { "Extract variable" }));
    // A click performs too.
    s.keys("cmd-.");
    s.click("Rename symbol");
    EXPECT_EQ(s.actions->performed, (std::vector<std::string> { "Extract variable", "Rename symbol" }));
    EXPECT_FALSE(s.state().code_action_menu_open);
}

// Offset 5 is in "total", which covers 4 to 9, the range the hover must report. The pointer rests
// only by the test clock, so nothing shows until it is advanced.
TEST(HoverPopover, RestingPointerShowsTheHoverAndAPressOutsideClearsIt) {
    OverlayScene s("let total = price * count\n");
    s.t.headless_window().simulate_mouse_move(s.point_of(5));
    s.settle();
    EXPECT_FALSE(s.state().hover) << "nothing before the pointer rests";
    s.t.platform.advance_clock(160ms);
    s.settle();
    ASSERT_TRUE(s.state().hover);
    EXPECT_EQ(s.state().hover_range, (velloc::ByteRange { 4, 9 }));
    // The contents are Markdown, shown by a rich-text view: no markup is left in its text.
    auto view = hover_view_of(*s.field, s.t.app);
    ASSERT_TRUE(view);
    // Reads the view's parsed document, not the provider's source, in which "word" and "document"
    // still have their asterisks.
    std::string shown = view->read(s.t.app).content().document.text();
    EXPECT_NE(shown.find("A word of this document"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("**"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("###"), std::string::npos) << shown;
    s.shot("hover_popover");

    // The popover sits above the word's line.
    s.t.headless_window().simulate_click({ ui::px(500), ui::px(280) });
    s.settle();
    EXPECT_FALSE(s.state().hover);
}

TEST(HoverPopover, ShowsTheDiagnosticUnderThePointer) {
    OverlayScene s("let total = price * count\n");
    // The entry is put straight into the field, with no provider involved; 12 to 17 is the word
    // "price".
    s.update([](InputBaseState& f, ui::Window&, InputBaseState::Cx&) {
        f.diagnostics.set_entries({ { { 12, 17 },
                                      lsp::Diagnostic { .severity = lsp::DiagnosticSeverity::Error,
                                                        .message = "price is not defined" } } });
    });
    s.settle();
    s.t.headless_window().simulate_mouse_move(s.point_of(14));
    s.settle();
    // Known as soon as the pointer moves over the word, before any delay; the clock is advanced
    // only afterwards, for the picture.
    ASSERT_TRUE(s.state().hovered_diagnostic);
    EXPECT_EQ(s.state().hovered_diagnostic->diagnostic.message, "price is not defined");
    s.t.platform.advance_clock(160ms);
    s.settle();
    s.shot("diagnostic_hover");
    // Offset 2 is in "let", which is still text but outside the diagnostic's range.
    s.t.headless_window().simulate_mouse_move(s.point_of(2));
    s.settle();
    EXPECT_FALSE(s.state().hovered_diagnostic);

    // Moving out of the text into the field's padding keeps it; the wheel hides it, even when
    // nothing scrolls.
    s.update([](InputBaseState& f, ui::Window&, InputBaseState::Cx& cx) {
        f.set_editor_paddings({ 12, 12, 12, 12 });
        cx.notify();
    });
    s.settle();
    s.t.headless_window().simulate_mouse_move(s.point_of(14));
    s.settle();
    ASSERT_TRUE(s.state().hovered_diagnostic);
    // Six pixels left of the text, the middle of the 12 px padding, at the height of the same
    // line.
    ui::Point<ui::Pixels> gutter { ui::px(s.state().last_bounds->origin.x.value - 6), s.point_of(14).y };
    s.t.headless_window().simulate_mouse_move(gutter);
    s.settle();
    EXPECT_TRUE(s.state().hovered_diagnostic) << "leaving the text keeps the diagnostic's popover";
    // The text is far shorter than the field, so the wheel has nothing to scroll: the event itself
    // must hide the popover, not a change of offset.
    s.t.headless_window().simulate_scroll_wheel(gutter, { ui::ScrollUnit::Lines, 0, 1 });
    s.settle();
    EXPECT_FALSE(s.state().hovered_diagnostic) << "the wheel hides it";
}

} // namespace
} // namespace kit
