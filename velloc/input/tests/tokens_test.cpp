// Inline tokens on a field: installing them with a value, keeping them through edits, undo and
// redo, and activating the exactly selected one.

#include <gtest/gtest.h>

#include "ui/elements/div.h"
#include "ui/elements/element_context.h"
#include "ui/elements/text_element.h"
#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

// The token covers "@bob", bytes 3 to 7 of the text, while its label is "Bob": what a token
// displays need not equal the text beneath it.
InputContent content_with_token() {
    InputContent content = InputContent::from("hi @bob there");
    content.tokens.push_back({ InlineToken::make("u1", "user", "Bob"), { 3, 7 } });
    return content;
}

// Tokens arrive only together with a value. A value set as a plain string removes the whole token
// store, and a masked field keeps the text but installs no store at all.
TEST(InlineTokens, SetValueInstallsTokensOnlyWhenTextAndMaskAllow) {
    FieldFixture f(TextareaMode {});
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.set_value(content_with_token(), w, cx);
    });
    ASSERT_TRUE(f.state().inline_tokens);
    EXPECT_EQ(f.state().inline_tokens->spans().front().range, (ByteRange { 3, 7 }));
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.set_value("plain", w, cx); });
    EXPECT_FALSE(f.state().inline_tokens);

    FieldFixture masked(InputMode {},
                        [](InputBaseState s) { return std::move(s).mask(MaskPattern::number()); });
    masked.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        InputContent content = InputContent::from("12");
        content.tokens.push_back({ InlineToken::make("n", "num", "12"), { 0, 2 } });
        s.set_value(std::move(content), w, cx);
    });
    EXPECT_FALSE(masked.state().inline_tokens);
}

// A token behaves as one unit for carets and deletions, and its span travels through undo together
// with the text.
TEST(InlineTokens, EditsNeverSplitATokenAndUndoRestoresIt) {
    FieldFixture f(TextareaMode {});
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.set_value(content_with_token(), w, cx);
    });
    // Two carets inside the token become one edit at its end.
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        // Offsets 4 and 5 both lie strictly inside the token at 3 to 7. Typing moves them to 7,
        // where they merge, so a single "x" is inserted and one caret remains at 8.
        s.selections.replace_all({ CursorSelection::caret(0, 4), CursorSelection::caret(1, 5) });
    });
    f.type("x");
    EXPECT_EQ(f.text(), "hi @bobx there");
    EXPECT_EQ(f.ranges(), carets({ 8 }));
    // Deleting into the token takes it whole.
    f.keys("backspace backspace");
    EXPECT_EQ(f.text(), "hi  there");
    // The store itself outlives its last token and is merely empty, unlike after a plain
    // set_value, which removes it. The dereference relies on that.
    EXPECT_TRUE(f.state().inline_tokens->is_empty());
    size_t before = f.change_events();
    // The deletion that removed a token is a step of its own.
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "hi @bob there");
    ASSERT_EQ(f.state().inline_tokens->spans().size(), 1u);
    EXPECT_EQ(f.state().inline_tokens->spans().front().range, (ByteRange { 3, 7 }));
    // With a token store an undo reports one change however many it replays.
    EXPECT_EQ(f.change_events(), before + 1);
}

// Each condition is switched in turn: no handler, a handler, a selection that misses the token,
// one that matches it, and finally a disabled field.
TEST(InlineTokens, ActivationNeedsAHandlerAndAnEnabledUnmaskedField) {
    FieldFixture f(TextareaMode {});
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.set_value(content_with_token(), w, cx);
    });
    ui::Bounds<ui::Pixels> bounds {};
    EXPECT_FALSE(f.state().token_activation(3, bounds, KeyboardActivation { bounds }));
    // The counter is shared because the handler is stored in the field and runs long after the
    // lambda that installs it has returned.
    auto clicks = std::make_shared<int>(0);
    f.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        InlineTokenPresentation presentation;
        presentation.click_handler = std::make_shared<TokenClickHandler>(
            [clicks](const InlineTokenClickEvent& event, ui::Window&, ui::App&) {
                EXPECT_EQ(event.token.id, "u1");
                ++*clicks;
            });
        s.install_token_presentation(std::move(presentation));
    });
    EXPECT_TRUE(f.state().token_activation(3, bounds, KeyboardActivation { bounds }));
    // A token is looked up by the offset where it starts, so 4 finds nothing although it lies
    // inside the token.
    EXPECT_FALSE(f.state().token_activation(4, bounds, KeyboardActivation { bounds }));

    // A caret touching the token's end does not count as selecting it, so activation does nothing
    // and the counter stays at 0.
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.selections.replace_all({ CursorSelection::caret(0, 7) });
    });
    f.update(
        [](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.activate_selected_token(w, cx); });
    EXPECT_EQ(*clicks, 0);
    // The selection has to cover the token's range exactly, 3 to 7, before the keyboard side
    // activates it.
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.selections.replace_all({ { std::nullopt, 0, { 3, 7 }, false } });
    });
    f.update(
        [](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.activate_selected_token(w, cx); });
    EXPECT_EQ(*clicks, 1);

    // Disabling blocks activation but leaves the selection from the previous step alone, which is
    // why the context below reports the token as both selected and disabled.
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_disabled(true, cx); });
    EXPECT_FALSE(f.state().token_activation(3, bounds, KeyboardActivation { bounds }));
    InlineTokenContext context = f.state().token_context(f.state().inline_tokens->spans().front(), 16, 100);
    EXPECT_TRUE(context.selected);
    EXPECT_TRUE(context.disabled);
}

// A field showing chips 120 px wide that counts their activations.
struct ChipField {
    FieldFixture f;
    // Events are kept whole rather than counted, so that tests can look at the bounds and the
    // source of each activation.
    std::shared_ptr<std::vector<InlineTokenClickEvent>> clicks =
        std::make_shared<std::vector<InlineTokenClickEvent>>();

    // Resizes the window to the test's size first, then installs the renderer and the click
    // handler and sets the content in one update. The chip's width is fixed at 120 px so that
    // tests can reason about layout without knowing how wide its label is.
    template<typename Mode> ChipField(Mode mode, InputContent content, ui::Size<ui::Pixels> size) : f(mode) {
        f.platform_window().simulate_resize(size);
        f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            InlineTokenPresentation presentation;
            presentation.renderer =
                std::make_shared<TokenRenderer>([](const InlineTokenContext& context, ui::Window&, ui::App&) {
                    return ui::into_any_element(
                        ui::div().w(ui::px(120)).h(ui::px(14)).child(ui::text(context.token.label.str())));
                });
            presentation.click_handler = std::make_shared<TokenClickHandler>(
                [clicks = clicks](const InlineTokenClickEvent& event, ui::Window&, ui::App&) {
                    clicks->push_back(event);
                });
            s.install_token_presentation(std::move(presentation));
            s.set_value(std::move(content), w, cx);
        });
    }
    // Finds a chip the way an assistive tool would, by label and Button role, and returns null
    // when there is none. Tests look the chip up again after an update instead of keeping the
    // pointer, since it refers to a node of the accessibility tree at the time of the call.
    const ui::AccessibilityNode* chip(std::string_view label) {
        for (const auto& n : ui::element_window(f.window()).accessibility().nodes()) {
            if (n.info.label == label && n.info.role == ui::Role::Button) {
                return &n;
            }
        }
        return nullptr;
    }
    // Pending work runs between the two events, so the field has fully handled the press before
    // the release arrives, as with a real click.
    void press_and_release(ui::Point<ui::Pixels> at) {
        f.platform_window().simulate_event(ui::MouseDownEvent { ui::MouseButton::Left, at, {}, 1 });
        f.t.platform.run_until_parked();
        f.platform_window().simulate_event(ui::MouseUpEvent { ui::MouseButton::Left, at, {}, 1 });
        f.t.platform.run_until_parked();
    }
};

// The horizontal scroll must be worked out from the width of the drawn chip, not from that of the
// text it stands for, or the caret would end up outside the field.
TEST(InlineTokenChips, ASingleLineFieldWithATokenScrollsToItsEnd) {
    std::string text = "ask @bob about the long list of things that do not fit in the field";
    InputContent content = InputContent::from(text);
    content.tokens.push_back({ InlineToken::make("u1", "user", "Bob"), { 4, 8 } });
    ChipField c(InputMode {}, std::move(content), { ui::px(200), ui::px(40) });
    // Starting from offset 0 leaves it to the End key to scroll the field.
    c.f.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) { s.set_cursor_to(0); });
    c.f.keys("end");
    const InputBaseState& s = c.f.state();
    // All three are dereferenced below, so a missing one has to stop the test here.
    ASSERT_TRUE(s.text_layout.token_cache && s.input_bounds && s.last_layout->cursor_bounds);
    // The widest line holds the chip's 120 px and the shaped text around it.
    EXPECT_GT(s.text_layout.token_cache->widest_line, 120 + 200);
    // Scrolling to the right makes the offset negative. Below -120 the field has moved by more
    // than the width of the chip.
    EXPECT_LT(s.scroll_handle.offset().x.value, -120);
    // The caret's position is taken relative to the field's left edge; between 0 and the field's
    // width it is visible.
    float caret_x = s.last_layout->cursor_bounds->origin.x.value - s.input_bounds->origin.x.value;
    EXPECT_GE(caret_x, 0);
    EXPECT_LE(caret_x, s.input_bounds->size.width.value);
}

// The token sits on the last line of a field far too short for its text, so any bounds computed
// without the scroll offset would be visibly wrong.
TEST(InlineTokenChips, ClickBoundsFollowTheScrolledTextAndChipsAreButtons) {
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    // The loop produces ten lines of 7 bytes and twenty of 8, so the last line starts at 230 and
    // the token covers 234 to 238.
    size_t at = text.size();
    text += "see @bob";
    InputContent content = InputContent::from(text);
    content.tokens.push_back({ InlineToken::make("u1", "user", "Bob"), { at + 4, at + 8 } });
    ChipField c(TextareaMode {}, std::move(content), { ui::px(300), ui::px(160) });
    c.f.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) { s.set_cursor_to(at); });
    // Moving the caret by key, from 230 to 231, brings the last line into view; the assertion
    // below makes sure that the field really scrolled.
    c.f.keys("right");
    // With more than 300 px scrolled away, a rectangle that ignored the offset would lie over 300
    // px below the click and could not contain it.
    ASSERT_LT(c.f.state().scroll_handle.offset().y.value, -300);
    const ui::AccessibilityNode* chip = c.chip("Bob");
    ASSERT_TRUE(chip);
    ui::Point<ui::Pixels> click = chip->bounds.center();
    c.press_and_release(click);
    ASSERT_EQ(c.clicks->size(), 1U);
    // The reported rectangle is where the chip is drawn, not where it would be unscrolled.
    EXPECT_TRUE(c.clicks->back().bounds.contains(click)) << c.clicks->back().bounds.origin.y.value;
    EXPECT_TRUE(std::holds_alternative<PointerActivation>(c.clicks->back().source));
    // A click on a chip selects exactly the token's range, the same selection that keyboard
    // activation asks for.
    EXPECT_EQ(c.f.state().selections.active().range, (ByteRange { at + 4, at + 8 }));

    // An assistive tool's default action activates it from the keyboard side, selection untouched.
    c.f.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) { s.set_cursor_to(at); });
    // The chip is looked up afresh because the click and the cursor move have updated the field
    // since the last lookup.
    chip = c.chip("Bob");
    ASSERT_TRUE(chip);
    EXPECT_TRUE(ui::element_window(c.f.window())
                    .accessibility()
                    .perform(*chip, ui::AccessibilityAction::Default, c.f.window(), c.f.t.app));
    ASSERT_EQ(c.clicks->size(), 2U);
    EXPECT_TRUE(std::holds_alternative<KeyboardActivation>(c.clicks->back().source));
    // The keyboard side reports the chip's drawn rectangle too, so it still contains the point
    // clicked before.
    EXPECT_TRUE(c.clicks->back().bounds.contains(click));
}

// A press on a chip of a disabled field must do nothing at all: no caret move, no press left
// pending and no activation.
TEST(InlineTokenChips, ADisabledFieldSwallowsPressesOnItsChips) {
    InputContent content = InputContent::from("hi @bob there");
    content.tokens.push_back({ InlineToken::make("u1", "user", "Bob"), { 3, 7 } });
    ChipField c(TextareaMode {}, std::move(content), { ui::px(300), ui::px(120) });
    const ui::AccessibilityNode* chip = c.chip("Bob");
    ASSERT_TRUE(chip);
    // The position is taken while the field is still enabled, because once it is disabled the chip
    // can no longer be found as a button.
    ui::Point<ui::Pixels> click = chip->bounds.center();
    c.f.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
        // The caret is parked at 0, away from the chip, so that a press which still moved it would
        // show in the range checked below.
        s.set_cursor_to(0);
        s.set_disabled(true, cx);
    });
    c.f.t.platform.run_until_parked();
    EXPECT_FALSE(c.chip("Bob"));
    c.press_and_release(click);
    EXPECT_EQ(c.f.state().selections.active().range, (ByteRange { 0, 0 }));
    EXPECT_FALSE(c.f.state().pending_token_press);
    EXPECT_TRUE(c.clicks->empty());
}

// Replacing the whole text from code works on a read-only field and leaves it read-only, yet
// counts as one ordinary undo step with one change event.
TEST(WholeTextReplacement, ReplaceTextIsOneStepAndCleanEmptiesTheField) {
    FieldFixture f(TextareaMode {});
    f.set("old", carets({ 3 }));
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_readonly(true, cx); });
    f.update(
        [](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.replace_text("new text", w, cx); });
    EXPECT_EQ(f.text(), "new text");
    EXPECT_TRUE(f.state().read_only);
    EXPECT_EQ(f.change_events(), 1u);
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_readonly(false, cx); });
    // The typed "x" must not merge with the replacement before it: the first undo removes just the
    // "x", the second restores "old".
    f.type("x");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "new text");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "old");

    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.clean(w, cx); });
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.ranges(), carets({ 0 }));
    size_t events = f.change_events();
    // Cleaning a field that is already empty still reports a change, so listeners cannot take the
    // event as proof that the text differs.
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.clean(w, cx); });
    EXPECT_EQ(f.change_events(), events + 1);
}

// Without a range the text goes in at every caret: "x" at 0, 1 and 2 of "abc" gives "xaxbxc". The
// three insertions share one step of the typing kind.
TEST(WholeTextReplacement, SilentReplacementAtThreeCaretsIsOneTypingStep) {
    FieldFixture f(TextareaMode {});
    f.set("abc", carets({ 0, 1, 2 }));
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.replace_text_in_range_silent(std::nullopt, "x", w, cx);
    });
    EXPECT_EQ(f.text(), "xaxbxc");
    ASSERT_EQ(f.state().history.undo_stack().size(), 1u);
    EXPECT_EQ(f.state().history.undo_stack().back().kind, edit_kind_typing);
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        // An explicit range replaces the set of carets, so only one selection is left afterwards.
        s.replace_text_in_range_silent(ui::Utf16Range { 0, 1 }, "y", w, cx);
    });
    EXPECT_EQ(f.state().selections.size(), 1u);
}

// Validator and pattern must both accept a text, except that an empty one passes without the
// validator being called, even though this pattern needs a digit.
TEST(SingleLineValidation, ValidatorComesFirstAndEmptyTextIsAlwaysValid) {
    auto calls = std::make_shared<int>(0);
    FieldFixture f(InputMode {}, [calls](InputBaseState s) {
        return std::move(s)
            .validate([calls](std::string_view text, ui::App&) {
                ++*calls;
                return text.find('x') == std::string_view::npos;
            })
            .pattern("[0-9]");
    });
    const InputBaseState& s = f.state();
    EXPECT_TRUE(s.is_valid_input("", f.t.app));
    EXPECT_EQ(*calls, 0);
    // "x1" contains a digit and would satisfy the pattern, so the validator alone rejects it. The
    // pattern is not anchored: "a1b" passes because a digit occurs somewhere, while "ab" has none.
    EXPECT_FALSE(s.is_valid_input("x1", f.t.app));
    EXPECT_TRUE(s.is_valid_input("a1b", f.t.app));
    EXPECT_FALSE(s.is_valid_input("ab", f.t.app));

    FieldFixture number(InputMode {},
                        [](InputBaseState s) { return std::move(s).mask(MaskPattern::number()); });
    number.set("", carets({ 0 }));
    // The input is the full-width forms of 1 and 2, three bytes each, which the number mask stores
    // as plain ASCII digits.
    number.platform_window().simulate_text_input("\xEF\xBC\x91\xEF\xBC\x92");
    EXPECT_EQ(number.text(), "12");
}

// Tab over a selection indents each touched line by two spaces, and shift-tab takes them away
// again.
TEST(Indentation, BlockIndentAndOutdentKeepTheSelectionOverTheSameText) {
    FieldFixture f(TextareaMode {});
    f.set("a\nb\nc", { { 0, 5 } });
    f.keys("tab");
    EXPECT_EQ(f.text(), "  a\n  b\n  c");
    // Three indents make the text 5 + 6 = 11 bytes long. The start moves from 0 to 2, past the new
    // indent, so the selection still begins at "a".
    EXPECT_EQ(f.ranges(), (std::vector<ByteRange> { { 2, 11 } }));
    f.keys("shift-tab");
    EXPECT_EQ(f.text(), "a\nb\nc");
    EXPECT_EQ(f.ranges(), (std::vector<ByteRange> { { 0, 5 } }));
    // One space is less than a full indent of two, so outdenting leaves the line unchanged.
    f.set(" a", carets({ 2 }));
    f.keys("shift-tab");
    EXPECT_EQ(f.text(), " a");

    FieldFixture grow(TextareaMode {}, [](InputBaseState s) { return std::move(s).auto_grow(1, 5); });
    grow.set("a", carets({ 1 }));
    // An auto-growing area does not take Tab: keys returns false and no indent is inserted.
    EXPECT_FALSE(grow.keys("tab"));
    EXPECT_EQ(grow.text(), "a");
    // Seven newlines make eight lines, but the height stops at the maximum of 5 rows.
    grow.type("\n\n\n\n\n\n\n");
    EXPECT_EQ(grow.state().layout_mode.rows(), 5u);
}

} // namespace
} // namespace velloc::test
