// The mouse on a text field: clicks by count select by character, word and line and a drag
// extends by the same unit; a drag held below the field scrolls it and extends the selection;
// Ctrl+Alt drags build a box with one cursor per line; a right click hands a menu to the owner.

#include <gtest/gtest.h>

#include <chrono>

#include "velloc/input/editor/lsp/lsp.h"
#include "velloc/input/tests/laid_field.h"

namespace velloc::test {
namespace {

using namespace std::chrono_literals;

ui::HeadlessWindow& pointer(LaidField& lf) {
    return lf.f.platform_window();
}

// Sends one press event and lets pending tasks finish, so checks after it see the settled field. A
// double or triple click is one event with clicks at 2 or 3, not a series of presses, so no clock
// is involved.
void press(LaidField& lf, ui::Point<ui::Pixels> at, int clicks = 1, ui::Modifiers modifiers = {},
           ui::MouseButton button = ui::MouseButton::Left) {
    pointer(lf).simulate_event(ui::MouseDownEvent { button, at, modifiers, clicks });
    lf.f.t.platform.run_until_parked();
}

// Reports the left button as held; a drag with another button has to build its own event.
void move(LaidField& lf, ui::Point<ui::Pixels> at, ui::Modifiers modifiers = {}) {
    pointer(lf).simulate_event(ui::MouseMoveEvent { at, ui::MouseButton::Left, modifiers });
    lf.f.t.platform.run_until_parked();
}

void release(LaidField& lf, ui::Point<ui::Pixels> at, ui::MouseButton button = ui::MouseButton::Left) {
    pointer(lf).simulate_event(ui::MouseUpEvent { button, at, {}, 1 });
    lf.f.t.platform.run_until_parked();
}

ByteRange active(LaidField& lf) {
    return lf.state().selections.active().range;
}

// A character is 10 px wide, so x = 20 is offset 2. A double click at x = 80 takes "beta", 6..10;
// dragging left to x = 20 keeps that word whole and moves the near end to the pointer's character,
// 2, not to the start of "alpha". In the triple case row 1 starts at 17, so x = 30 ends the
// selection at 20.
TEST(MouseSelection, ClicksByCountThenDragSelectByCharacterWordAndLine) {
    struct Case {
        const char* name;
        int clicks;
        float press_x;
        float drag_x;
        float drag_row;
        ByteRange after_press;
        ByteRange after_drag;
    };
    // Rows: "alpha beta gamma" (0..16), "delta epsilon" (17..30).
    std::vector<Case> cases = {
        { "single", 1, 20, 80, 0, { 2, 2 }, { 2, 8 } },
        { "double keeps the word", 2, 20, 100, 0, { 0, 5 }, { 0, 10 } },
        { "double dragged back into the word keeps it", 2, 20, 10, 0, { 0, 5 }, { 0, 5 } },
        { "double dragged left of a later word", 2, 80, 20, 0, { 6, 10 }, { 2, 10 } },
        { "triple selects the line", 3, 20, 30, 1, { 0, 16 }, { 0, 20 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaidField lf(FieldMode::Textarea);
        lf.f.set("alpha beta gamma\ndelta epsilon", carets({ 0 }));
        press(lf, lf.at(c.press_x, 0), c.clicks);
        EXPECT_EQ(active(lf), c.after_press);
        move(lf, lf.at(c.drag_x, c.drag_row));
        EXPECT_EQ(active(lf), c.after_drag);
        release(lf, lf.at(c.drag_x, c.drag_row));
        // The release clears both the drag flag and the stored selection the drag grew from, so
        // neither carries into the next press.
        EXPECT_FALSE(lf.state().selecting);
        EXPECT_FALSE(lf.state().double_click_selection.has_value());
    }
}

TEST(MouseSelection, ClickCollapsesCursorsAndShiftClickExtends) {
    LaidField lf(FieldMode::Textarea);
    // Row 1 starts at 11. The plain click at x = 30 replaces three carets with one at 3, and the
    // shift click at 11 + 2 = 13 uses that caret as its fixed end.
    lf.f.set("alpha beta\ngamma", carets({ 1, 8, 13 }));
    press(lf, lf.at(30, 0));
    release(lf, lf.at(30, 0));
    EXPECT_EQ(lf.f.ranges(), carets({ 3 }));
    press(lf, lf.at(20, 1), 1, ui::Modifiers { .shift = true });
    release(lf, lf.at(20, 1));
    EXPECT_EQ(lf.f.ranges(), (std::vector<ByteRange> { { 3, 13 } }));
}

TEST(MouseSelection, ADragHeldBelowTheFieldScrollsItAndExtends) {
    LaidField lf(FieldMode::Textarea);
    lf.g->follow_scroll = true;
    std::string text;
    // Numbering from 100 keeps the lines equally long, nine bytes with the line break, so a row
    // count turns into an offset by multiplication.
    for (int i = 0; i < 100; ++i) {
        text += "line " + std::to_string(100 + i) + "\n";
    }
    lf.f.set(text, carets({ 0 }));
    auto bounds = *lf.state().input_bounds;
    float bottom = bounds.origin.y.value + bounds.size.height.value;
    press(lf, lf.at(0, 0));
    move(lf, { ui::px(bounds.origin.x.value + 20), ui::px(bottom + 50) });
    // 20 is the row height; a partly shown row counts too, hence the rounding up.
    size_t visible_rows = static_cast<size_t>(std::ceil(bounds.size.height.value / 20));
    EXPECT_EQ(active(lf).end, visible_rows * 9 - 1); // the end of the last shown line
    // The move extends the selection but does not scroll; scrolling waits for the clock.
    EXPECT_EQ(lf.state().scroll_handle.offset().y.value, 0.0F);

    // Five ticks of 16 ms. Scrolling down makes the offset negative, here -238.75.
    lf.f.t.platform.advance_clock(16ms * 5);
    lf.f.t.platform.run_until_parked();
    float scrolled = lf.state().scroll_handle.offset().y.value;
    // 50 px past the edge: (50 + 16) / 96 × 52 + 12 = 47.75 px per tick.
    EXPECT_FLOAT_EQ(scrolled, -47.75F * 5);
    // The ticks extend the selection too, although the pointer has not moved since.
    EXPECT_GT(active(lf).end, visible_rows * 9);
    EXPECT_EQ(active(lf).start, 0U);

    // Back inside the field the ticks stop; the release ends the drag.
    ui::Point<ui::Pixels> inside { ui::px(bounds.origin.x.value + 20), ui::px(bounds.origin.y.value + 100) };
    move(lf, inside);
    lf.f.t.platform.advance_clock(16ms * 5);
    lf.f.t.platform.run_until_parked();
    EXPECT_FLOAT_EQ(lf.state().scroll_handle.offset().y.value, scrolled);
    release(lf, inside);
    EXPECT_FALSE((int)lf.state().auto_scroll.is_running());
}

TEST(MouseSelection, EdgeZonesGiveTheSpeedsOfTheRule) {
    // The field spans y = 100 to 300, and the zones begin 16 px inside its edges. 284 is exactly
    // on the border and gives nothing. 292 is 8 px into the zone: 52 × 8 / 96 + 12, about 16.33.
    // At 400 the depth of 116 is capped at 96, so 52 + 12 = 64 is the top speed. 110 is 6 px into
    // the upper zone: 3.25 + 12, negative for scrolling up.
    ui::Bounds<ui::Pixels> bounds { { ui::px(0), ui::px(100) }, { ui::px(200), ui::px(200) } };
    EXPECT_FALSE(AutoScroll::compute_delta(bounds, 284).has_value());
    EXPECT_NEAR(*AutoScroll::compute_delta(bounds, 292), 52.0F * 8 / 96 + 12, 1e-4);
    EXPECT_FLOAT_EQ(*AutoScroll::compute_delta(bounds, 400), 64);
    EXPECT_FLOAT_EQ(*AutoScroll::compute_delta(bounds, 110), -15.25F);
}

// Ctrl+Alt is the multi-cursor chord: Alt alone moves windows on most Linux desktops.
const ui::Modifiers ctrl_alt { .alt = true, .platform = true };

TEST(MouseSelection, ACtrlAltDragBuildsOneCursorPerLine) {
    LaidField lf(FieldMode::Textarea);
    // The lines start at 0, 7 and 10. A box over columns 3 to 5 gives 3..5 and 13..15; the
    // two-letter line in between has no such columns and gets a caret at its end, 9.
    lf.f.set("abcdef\nab\nabcdef", carets({ 0 }));
    ui::Modifiers alt = ctrl_alt;
    press(lf, lf.at(30, 0), 1, alt);
    move(lf, lf.at(50, 2), alt);
    std::vector<ByteRange> got;
    for (const auto& s : lf.state().selections) {
        got.push_back(s.range);
    }
    EXPECT_EQ(got, (std::vector<ByteRange> { { 3, 5 }, { 9, 9 }, { 13, 15 } }));
    release(lf, lf.at(50, 2));
    EXPECT_FALSE(lf.state().column_anchor.has_value());
    // A press past a short line's end counts the columns beyond it.
    lf.f.set("ab\nabcdefgh", carets({ 0 }));
    // Column 6 is kept although "ab" ends at 2: the second line, starting at 3, gets 3 + 6 to 3 +
    // 8, that is 9..11. A column clamped to 2 would give 5..11.
    press(lf, lf.at(60, 0), 1, alt);
    move(lf, lf.at(80, 1), alt);
    EXPECT_EQ(lf.f.ranges(), (std::vector<ByteRange> { { 2, 2 }, { 9, 11 } }));
    release(lf, lf.at(80, 1));
}

TEST(MouseSelection, ACtrlAltClickAddsACaretAndIsAPlainClickInASingleLineField) {
    LaidField lf(FieldMode::Textarea);
    // Row 1 starts at 7, so x = 40 there is offset 11.
    lf.f.set("abcdef\nabcdef", carets({ 1 }));
    ui::Modifiers alt = ctrl_alt;
    press(lf, lf.at(40, 1), 1, alt);
    release(lf, lf.at(40, 1));
    EXPECT_EQ(lf.f.ranges(), carets({ 1, 11 }));
    press(lf, lf.at(40, 1), 1, alt); // on an existing caret: nothing
    release(lf, lf.at(40, 1));
    EXPECT_EQ(lf.f.ranges(), carets({ 1, 11 }));
    // With shift the chord starts a box from one caret; Alt or Ctrl alone is a plain click.
    ui::Modifiers box = ctrl_alt;
    box.shift = true;
    press(lf, lf.at(20, 0), 1, box);
    move(lf, lf.at(40, 1), box);
    // The carets at 1 and 11 are gone: the box replaces earlier cursors instead of adding to them.
    EXPECT_EQ(lf.f.ranges(), (std::vector<ByteRange> { { 2, 4 }, { 9, 11 } }));
    release(lf, lf.at(40, 1));
    // Two clicks in different places tell a plain click from an added caret: the second must leave
    // 9 alone, not 5 and 9.
    for (ui::Modifiers plain : { ui::Modifiers { .alt = true }, ui::Modifiers { .platform = true } }) {
        press(lf, lf.at(50, 0), 1, plain);
        release(lf, lf.at(50, 0));
        EXPECT_EQ(lf.f.ranges(), carets({ 5 }));
        press(lf, lf.at(20, 1), 1, plain);
        release(lf, lf.at(20, 1));
        EXPECT_EQ(lf.f.ranges(), carets({ 9 }));
    }

    // One line has no rows to spread cursors over, so the chord moves the caret from 1 to 4 and
    // leaves no second one.
    LaidField single(FieldMode::Input);
    single.f.set("abcdef", carets({ 1 }));
    auto bounds = *single.state().last_bounds;
    ui::Point<ui::Pixels> at { ui::px(bounds.origin.x.value + 40), ui::px(bounds.origin.y.value + 5) };
    press(single, at, 1, alt);
    release(single, at);
    EXPECT_EQ(single.f.ranges(), carets({ 4 }));
}

TEST(MouseSelection, AMaskedFieldMapsMaskGlyphsBackToCharacters) {
    LaidField lf(FieldMode::Input);
    lf.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.toggle_masked(cx); });
    // The characters start at bytes 0, 1, 3, 6 and 7, so the third glyph maps to byte 3; taking
    // the glyph index as a byte offset would give 2, in the middle of é. The double click further
    // down covers all eight bytes.
    lf.f.set("aé日bc", carets({ 0 }));
    auto bounds = *lf.state().last_bounds;
    // Each glyph is 10 px wide here: x = 20 is the third character.
    press(lf, { ui::px(bounds.origin.x.value + 20), ui::px(bounds.origin.y.value + 5) });
    release(lf, { ui::px(bounds.origin.x.value + 20), ui::px(bounds.origin.y.value + 5) });
    EXPECT_EQ(lf.f.ranges(), carets({ 3 }));
    press(lf, { ui::px(bounds.origin.x.value + 20), ui::px(bounds.origin.y.value + 5) }, 2);
    EXPECT_EQ(active(lf), (ByteRange { 0, 8 }));
}

// Shared between the test and the handler given to the field. The count shows a missing or
// repeated call; the other two fields hold the latest call's values.
struct MenuLog {
    int calls { 0 };
    InputContextMenuCapabilities capabilities;
    ui::Point<ui::Pixels> position;
};

TEST(RightClickMenu, TheOwnerGetsThePressPositionAndWhatTheMenuCouldDo) {
    LaidField lf(FieldMode::Textarea);
    auto log = std::make_shared<MenuLog>();
    lf.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.on_context_menu([log](native::NativeMenu menu, InputContextMenuCapabilities capabilities,
                                ui::Point<ui::Pixels> position, ui::Window&, ui::App&) {
            // The menu arrives without items, so what it shows is up to the owner.
            EXPECT_TRUE(menu.items.empty());
            ++log->calls;
            log->capabilities = capabilities;
            log->position = position;
        });
    });
    lf.f.set("alpha beta", { { 0, 5 } });
    // Inside the selection: it stays.
    press(lf, lf.at(20, 0), 1, {}, ui::MouseButton::Right);
    EXPECT_TRUE(lf.state().selecting);
    // Released six characters away from the press; the reported position must still be the press.
    release(lf, lf.at(80, 0), ui::MouseButton::Right);
    EXPECT_EQ(log->calls, 1);
    EXPECT_EQ(active(lf), (ByteRange { 0, 5 }));
    EXPECT_TRUE(log->capabilities.has_selection);
    EXPECT_FALSE(log->capabilities.code_editor);
    EXPECT_EQ(log->position, lf.at(20, 0));
    // Beside it: the caret moves to the press.
    press(lf, lf.at(70, 0), 1, {}, ui::MouseButton::Right);
    release(lf, lf.at(70, 0), ui::MouseButton::Right);
    EXPECT_EQ(log->calls, 2);
    EXPECT_EQ(lf.f.ranges(), carets({ 7 }));
    EXPECT_FALSE(log->capabilities.has_selection);
    // A disabled field still moves the caret on the press but hands nothing over; a left
    // release never does.
    lf.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_disabled(true, cx); });
    press(lf, lf.at(30, 0), 1, {}, ui::MouseButton::Right);
    release(lf, lf.at(30, 0), ui::MouseButton::Right);
    EXPECT_EQ(log->calls, 2);
    EXPECT_EQ(lf.f.ranges(), carets({ 3 }));
}

// Records the offsets it is asked about and answers at once with no links, so a test sees where
// and how often the lookup was started.
class AskedDefinitions final : public DefinitionProvider {
public:
    ProviderTask<std::vector<lsp::LocationLink>> definitions(const rope::Rope&, size_t offset, ui::Window&,
                                                             ui::App&) override {
        asked.push_back(offset);
        return ProviderTask<std::vector<lsp::LocationLink>>::ready(std::vector<lsp::LocationLink> {});
    }
    std::vector<size_t> asked;
};

// Offers no actions when asked; registering it is enough for the capability flag below.
class NoCodeActions final : public CodeActionProvider {
public:
    lsp::SharedText id() const override { return std::make_shared<const std::string>("none"); }
    ProviderTask<std::vector<lsp::CodeAction>> code_actions(const ui::Entity<InputBaseState>&, size_t, size_t,
                                                            ui::Window&, ui::App&) override {
        return ProviderTask<std::vector<lsp::CodeAction>>::ready(std::vector<lsp::CodeAction> {});
    }
    ProviderTask<std::monostate> perform(const ui::Entity<InputBaseState>&, lsp::CodeAction, bool,
                                         ui::Window&, ui::App&) override {
        return ProviderTask<std::monostate>::ready(std::monostate {});
    }
};

// A code editor's hand-off says what its providers allow and starts the definition lookup at
// the press, so that the owner's menu can offer both.
TEST(RightClickMenu, ACodeEditorTellsWhetherItCanGoToDefinitionAndShowCodeActions) {
    LaidField lf(FieldMode::Editor);
    auto log = std::make_shared<MenuLog>();
    lf.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.on_context_menu([log](native::NativeMenu, InputContextMenuCapabilities capabilities,
                                ui::Point<ui::Pixels>, ui::Window&, ui::App&) {
            ++log->calls;
            log->capabilities = capabilities;
        });
    });
    lf.f.set("alpha beta", carets({ 0 }));
    // First without providers: a code editor, but neither action is on offer.
    press(lf, lf.at(70, 0), 1, {}, ui::MouseButton::Right);
    release(lf, lf.at(70, 0), ui::MouseButton::Right);
    ASSERT_EQ(log->calls, 1);
    EXPECT_TRUE(log->capabilities.code_editor);
    EXPECT_FALSE(log->capabilities.can_go_to_definition);
    EXPECT_FALSE(log->capabilities.can_show_code_actions);

    auto definitions = std::make_shared<AskedDefinitions>();
    lf.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.lsp->definition_provider = definitions;
        s.lsp->code_action_providers.push_back(std::make_shared<NoCodeActions>());
    });
    press(lf, lf.at(70, 0), 1, {}, ui::MouseButton::Right);
    release(lf, lf.at(70, 0), ui::MouseButton::Right);
    ASSERT_EQ(log->calls, 2);
    // Both flags follow from the providers being set, not from what they find: each of these two
    // answers with an empty list.
    EXPECT_TRUE(log->capabilities.can_go_to_definition);
    EXPECT_TRUE(log->capabilities.can_show_code_actions);
    // One entry: the release adds no second lookup, and the earlier click came before the provider
    // was set.
    EXPECT_EQ(definitions->asked, (std::vector<size_t> { 7 }));
}

// A right press, a move with the button held and a release elsewhere: the caret, the definition
// lookup and the menu all belong to the press.
TEST(RightClickMenu, ADraggedRightClickActsWhereItWasPressed) {
    LaidField lf(FieldMode::Editor);
    auto log = std::make_shared<MenuLog>();
    auto definitions = std::make_shared<AskedDefinitions>();
    lf.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.on_context_menu([log](native::NativeMenu, InputContextMenuCapabilities capabilities,
                                ui::Point<ui::Pixels> position, ui::Window&, ui::App&) {
            ++log->calls;
            log->capabilities = capabilities;
            log->position = position;
        });
        s.lsp->definition_provider = definitions;
    });
    lf.f.set("alpha beta\ngamma delta", carets({ 0 }));
    press(lf, lf.at(70, 0), 1, {}, ui::MouseButton::Right);
    // Built by hand because move() reports the left button. The pointer goes to offset 11 + 3 =
    // 14, which must not show up in the caret or in the lookup.
    pointer(lf).simulate_event(ui::MouseMoveEvent { lf.at(30, 1), ui::MouseButton::Right, {} });
    lf.f.t.platform.run_until_parked();
    release(lf, lf.at(30, 1), ui::MouseButton::Right);
    ASSERT_EQ(log->calls, 1);
    EXPECT_EQ(log->position, lf.at(70, 0));
    EXPECT_TRUE(log->capabilities.can_go_to_definition);
    EXPECT_EQ(lf.f.ranges(), carets({ 7 }));
    EXPECT_EQ(definitions->asked, (std::vector<size_t> { 7 }));
}

TEST(WheelScrolling, ScrollsUntilTheEdgeThenLetsTheEventGoOn) {
    LaidField lf(FieldMode::Textarea);
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "row\n";
    }
    lf.f.set(text, carets({ 0 }));
    auto at = lf.at(10, 1);
    // Three lines of 20 px give -60. The second wheel event asks for 500 px back up, and the
    // offset stops at 0 instead of going positive.
    lf.f.platform_window().simulate_scroll_wheel(at, { ui::ScrollUnit::Lines, 0, -3 });
    EXPECT_FLOAT_EQ(lf.state().scroll_handle.offset().y.value, -60);
    lf.f.platform_window().simulate_scroll_wheel(at, { ui::ScrollUnit::Pixels, 0, 500 });
    EXPECT_FLOAT_EQ(lf.state().scroll_handle.offset().y.value, 0);

    // A single line has nothing to scroll to, so the same wheel step leaves the offset at 0.
    LaidField single(FieldMode::Input);
    single.f.set("short", carets({ 0 }));
    auto bounds = *single.state().last_bounds;
    single.f.platform_window().simulate_scroll_wheel(
        { ui::px(bounds.origin.x.value + 5), ui::px(bounds.origin.y.value + 5) },
        { ui::ScrollUnit::Lines, 0, -3 });
    EXPECT_FLOAT_EQ(single.state().scroll_handle.offset().y.value, 0);
}

} // namespace
} // namespace velloc::test
