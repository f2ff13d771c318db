// Inline tokens on a field: installing them with a value, keeping them through edits, undo and
// redo, and activating the exactly selected one.

#include <gtest/gtest.h>

#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

InputContent content_with_token() {
    InputContent content = InputContent::from("hi @bob there");
    content.tokens.push_back({ InlineToken::make("u1", "user", "Bob"), { 3, 7 } });
    return content;
}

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

TEST(InlineTokens, EditsNeverSplitATokenAndUndoRestoresIt) {
    FieldFixture f(TextareaMode {});
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.set_value(content_with_token(), w, cx);
    });
    // Two carets inside the token become one edit at its end.
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.selections.replace_all({ CursorSelection::caret(0, 4), CursorSelection::caret(1, 5) });
    });
    f.type("x");
    EXPECT_EQ(f.text(), "hi @bobx there");
    EXPECT_EQ(f.ranges(), carets({ 8 }));
    // Deleting into the token takes it whole.
    f.keys("backspace backspace");
    EXPECT_EQ(f.text(), "hi  there");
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

TEST(InlineTokens, ActivationNeedsAHandlerAndAnEnabledUnmaskedField) {
    FieldFixture f(TextareaMode {});
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.set_value(content_with_token(), w, cx);
    });
    ui::Bounds<ui::Pixels> bounds {};
    EXPECT_FALSE(f.state().token_activation(3, bounds, KeyboardActivation { bounds }));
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
    EXPECT_FALSE(f.state().token_activation(4, bounds, KeyboardActivation { bounds }));

    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.selections.replace_all({ CursorSelection::caret(0, 7) });
    });
    f.update(
        [](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.activate_selected_token(w, cx); });
    EXPECT_EQ(*clicks, 0);
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.selections.replace_all({ { std::nullopt, 0, { 3, 7 }, false } });
    });
    f.update(
        [](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.activate_selected_token(w, cx); });
    EXPECT_EQ(*clicks, 1);

    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_disabled(true, cx); });
    EXPECT_FALSE(f.state().token_activation(3, bounds, KeyboardActivation { bounds }));
    InlineTokenContext context = f.state().token_context(f.state().inline_tokens->spans().front(), 16, 100);
    EXPECT_TRUE(context.selected);
    EXPECT_TRUE(context.disabled);
}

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
    f.type("x");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "new text");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "old");

    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.clean(w, cx); });
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.ranges(), carets({ 0 }));
    size_t events = f.change_events();
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.clean(w, cx); });
    EXPECT_EQ(f.change_events(), events + 1);
}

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
        s.replace_text_in_range_silent(ui::Utf16Range { 0, 1 }, "y", w, cx);
    });
    EXPECT_EQ(f.state().selections.size(), 1u);
}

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
    EXPECT_FALSE(s.is_valid_input("x1", f.t.app));
    EXPECT_TRUE(s.is_valid_input("a1b", f.t.app));
    EXPECT_FALSE(s.is_valid_input("ab", f.t.app));

    FieldFixture number(InputMode {},
                        [](InputBaseState s) { return std::move(s).mask(MaskPattern::number()); });
    number.set("", carets({ 0 }));
    number.platform_window().simulate_text_input("\xEF\xBC\x91\xEF\xBC\x92");
    EXPECT_EQ(number.text(), "12");
}

TEST(Indentation, BlockIndentAndOutdentKeepTheSelectionOverTheSameText) {
    FieldFixture f(TextareaMode {});
    f.set("a\nb\nc", { { 0, 5 } });
    f.keys("tab");
    EXPECT_EQ(f.text(), "  a\n  b\n  c");
    EXPECT_EQ(f.ranges(), (std::vector<ByteRange> { { 2, 11 } }));
    f.keys("shift-tab");
    EXPECT_EQ(f.text(), "a\nb\nc");
    EXPECT_EQ(f.ranges(), (std::vector<ByteRange> { { 0, 5 } }));
    f.set(" a", carets({ 2 }));
    f.keys("shift-tab");
    EXPECT_EQ(f.text(), " a");

    FieldFixture grow(TextareaMode {}, [](InputBaseState s) { return std::move(s).auto_grow(1, 5); });
    grow.set("a", carets({ 1 }));
    EXPECT_FALSE(grow.keys("tab"));
    EXPECT_EQ(grow.text(), "a");
    grow.type("\n\n\n\n\n\n\n");
    EXPECT_EQ(grow.state().layout_mode.rows(), 5u);
}

} // namespace
} // namespace velloc::test
