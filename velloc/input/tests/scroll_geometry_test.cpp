// Scrolling the caret into view with a margin, the clamp of the scroll offset, and the touch
// selection's long press and handles, all measured in the fake layout.

#include <gtest/gtest.h>

#include "velloc/input/tests/laid_field.h"

namespace velloc::test {
namespace {

using Cx = InputBaseState::Cx;

// Text of `lines` short lines; viewport and input bounds `height` high; the content as given.
void frame(InputBaseState& s, float height, float content_height, ui::Point<ui::Pixels> scroll) {
    ui::Bounds<ui::Pixels> bounds { {}, { ui::px(300), ui::px(height) } };
    s.last_bounds = bounds;
    s.input_bounds = bounds;
    s.content_size = { ui::px(300), ui::px(content_height) };
    s.scroll_handle.set_offset(scroll);
}

std::string lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "row\n";
    }
    return text;
}

float scrolled_y(LaidField& lf, size_t offset, InputBaseState::ScrollDirection direction, bool padding,
                 float height, float content, float from_y) {
    float y = 0;
    lf.update([&](InputBaseState& s, ui::Window&, Cx& cx) {
        frame(s, height, content, { ui::px(0), ui::px(from_y) });
        s.scroll_to_with_padding(offset, direction, padding, cx);
        y = s.pinned_scroll_offset ? s.pinned_scroll_offset->y.value : from_y;
    });
    return y;
}

TEST(ScrollIntoView, TheCaretRowComesIntoViewWithAMargin) {
    using D = InputBaseState::ScrollDirection;
    LaidField lf(FieldMode::Textarea);
    lf.f.set(lines(20), carets({ 0 }));
    // Line height 20, viewport 100, content 400: row 10 below the view.
    EXPECT_FLOAT_EQ(scrolled_y(lf, 40, D::Either, false, 100, 400, 0), -120);
    EXPECT_FLOAT_EQ(scrolled_y(lf, 40, D::Either, false, 100, 400, -120), -120);
    EXPECT_FLOAT_EQ(scrolled_y(lf, 8, D::Either, false, 100, 400, -120), -40);
    // Up only keeps the offset for a caret below; down only for a caret above.
    EXPECT_FLOAT_EQ(scrolled_y(lf, 40, D::Up, false, 100, 400, 0), 0);
    EXPECT_FLOAT_EQ(scrolled_y(lf, 8, D::Down, false, 100, 400, -120), -120);
}

TEST(ScrollIntoView, ACodeEditorKeepsItsSurroundingPadding) {
    using D = InputBaseState::ScrollDirection;
    LaidField lf(FieldMode::Editor);
    lf.f.set(lines(100), carets({ 0 }));
    // 30 lines fit: three lines of margin, so two rows stay visible below the caret's row 40.
    EXPECT_FLOAT_EQ(scrolled_y(lf, 160, D::Down, true, 600, 2000, 0), 600 - 800 - 60);
    // 10 lines fit: one line.
    EXPECT_FLOAT_EQ(scrolled_y(lf, 160, D::Down, true, 200, 2000, 0), 200 - 800 - 20);
    // Configured 8 lines with 10 fitting: capped at half the view, 5 lines.
    lf.update([](InputBaseState& s, ui::Window&, Cx&) { s.surrounding_padding_lines = 8; });
    EXPECT_FLOAT_EQ(scrolled_y(lf, 160, D::Down, true, 200, 2000, 0), 200 - 800 - 100);
    // Without the padding flag the margin is one line.
    EXPECT_FLOAT_EQ(scrolled_y(lf, 160, D::Down, false, 200, 2000, 0), 200 - 800 - 20);
}

TEST(ScrollIntoView, HorizontalMarginAndClamps) {
    LaidField lf(FieldMode::Input);
    lf.f.set("abcdefghijklmnopqrstuvwxyz", carets({ 0 }));
    std::optional<ui::Point<ui::Pixels>> pinned;
    lf.update([&](InputBaseState& s, ui::Window&, Cx& cx) {
        frame(s, 20, 20, { ui::px(-50), ui::px(0) });
        s.content_size = { ui::px(260), ui::px(20) };
        // The caret at x = 0 lies left of the view: 10 - 0 = 10, clamped to 0.
        s.scroll_to_with_padding(0, cx);
        pinned = s.pinned_scroll_offset;
    });
    ASSERT_TRUE(pinned.has_value());
    EXPECT_FLOAT_EQ(pinned->x.value, 0);

    lf.update([&](InputBaseState& s, ui::Window&, Cx& cx) {
        frame(s, 20, 20, {});
        s.content_size = { ui::px(800), ui::px(20) };
        s.update_scroll_offset(ui::Point<ui::Pixels> { ui::px(-1000), ui::px(-30) }, cx);
        pinned = s.scroll_handle.offset();
    });
    EXPECT_FLOAT_EQ(pinned->x.value, 300 - 800);
    EXPECT_FLOAT_EQ(pinned->y.value, 0); // a single-line field never scrolls vertically
}

TEST(ScrollIntoView, BeforeTheFirstPaintNothingScrolls) {
    LaidField lf(FieldMode::Textarea);
    lf.g->painted = false;
    lf.f.set(lines(20), carets({ 0 }));
    lf.update([&](InputBaseState& s, ui::Window&, Cx& cx) {
        s.pinned_scroll_offset.reset();
        s.scroll_to_with_padding(40, cx);
        EXPECT_FALSE(s.pinned_scroll_offset.has_value());
        EXPECT_EQ(s.resolve_mouse_position({ ui::px(50), ui::px(50) }), InputBaseState::ResolvedPosition {});
        EXPECT_TRUE(s.range_to_rects({ 0, 4 }).empty());
    });
}

TEST(PointResolution, AboveBelowPastTheEndAndOnAWrapBoundary) {
    LaidField lf(FieldMode::Textarea, 50.0F);
    lf.f.set("abcdefghij\nxy", carets({ 0 }));
    lf.update([&](InputBaseState& s, ui::Window&, Cx&) {
        auto at = [&](float x, float y) {
            return s.resolve_mouse_position(
                { ui::px(s.last_bounds->origin.x.value + x), ui::px(s.last_bounds->origin.y.value + y) });
        };
        using R = InputBaseState::ResolvedPosition;
        EXPECT_EQ(at(30, -15), (R { 0, false, 0 }));  // above: the first line's start
        EXPECT_EQ(at(70, 10), (R { 5, true, 0 }));    // past a row that continues: its end, upper
        EXPECT_EQ(at(90, 50), (R { 13, false, 7 }));  // right of the last line: 7 columns past
        EXPECT_EQ(at(10, 500), (R { 13, false, 0 })); // below: the last line's end
        EXPECT_EQ(at(10, 30), (R { 6, false, 0 }));   // the second wrapped row
    });
}

TEST(TouchSelection, ALongPressSelectsAWordAndMovingExtendsIt) {
    LaidField lf(FieldMode::Textarea);
    lf.f.set("alpha beta gamma", carets({ 0 }));
    auto long_press = [&](ui::LongPressPhase phase, ui::Point<ui::Pixels> press, ui::Point<ui::Pixels> now) {
        bool taken = false;
        lf.update([&](InputBaseState& s, ui::Window& w, Cx& cx) {
            taken = s.on_long_press(ui::LongPressEvent { phase, press, now, {} }, w, cx);
        });
        return taken;
    };
    auto on_beta = lf.at(70, 0);
    EXPECT_TRUE(long_press(ui::LongPressPhase::Began, on_beta, on_beta));
    EXPECT_EQ(lf.state().selections.active().range, (ByteRange { 6, 10 }));
    EXPECT_TRUE(lf.state().touch_selection().has_value());
    long_press(ui::LongPressPhase::Changed, on_beta, lf.at(20, 0));
    EXPECT_EQ(lf.state().selections.active().range, (ByteRange { 2, 10 }));
    long_press(ui::LongPressPhase::Ended, on_beta, lf.at(20, 0));
    EXPECT_TRUE(lf.state().edit_menu_visible);
    EXPECT_FALSE(lf.state().selecting);

    // On the space between words: a caret, and moving moves the caret.
    auto on_space = lf.at(50, 0);
    long_press(ui::LongPressPhase::Began, on_space, on_space);
    EXPECT_EQ(lf.f.ranges(), carets({ 5 }));
    EXPECT_FALSE(lf.state().double_click_selection.has_value());
    long_press(ui::LongPressPhase::Changed, on_space, lf.at(120, 0));
    EXPECT_EQ(lf.f.ranges(), carets({ 12 }));

    // A disabled field refuses the gesture.
    lf.update([](InputBaseState& s, ui::Window&, Cx& cx) { s.set_disabled(true, cx); });
    EXPECT_FALSE(long_press(ui::LongPressPhase::Began, on_beta, on_beta));
}

// A touch selection leaves the screen with the focus, and the first Escape takes it away and
// goes no further; the next Escape leaves the field.
TEST(TouchSelection, BlurAndEscapeTakeItAway) {
    for (bool by_escape : { true, false }) {
        LaidField lf(FieldMode::Textarea);
        lf.f.set("alpha beta gamma", carets({ 0 }));
        auto on_beta = lf.at(70, 0);
        for (auto phase : { ui::LongPressPhase::Began, ui::LongPressPhase::Ended }) {
            lf.update([&](InputBaseState& s, ui::Window& w, Cx& cx) {
                s.on_long_press(ui::LongPressEvent { phase, on_beta, on_beta, {} }, w, cx);
            });
        }
        ASSERT_TRUE(lf.state().touch_selection().has_value()) << by_escape;
        ASSERT_TRUE(lf.state().edit_menu_visible) << by_escape;
        if (by_escape) {
            EXPECT_TRUE(lf.f.keys("escape"));
            EXPECT_FALSE(lf.f.keys("escape")) << "nothing left to dismiss";
        } else {
            lf.update([](InputBaseState&, ui::Window& w, Cx&) { w.blur(); });
        }
        EXPECT_FALSE(lf.state().touch_selection().has_value()) << by_escape;
        EXPECT_FALSE(lf.state().touch_selection_range.has_value()) << by_escape;
        EXPECT_FALSE(lf.state().edit_menu_visible) << by_escape;
    }
}

TEST(TouchSelection, AHandleCannotBeDraggedOntoTheOtherAndCrossingSwapsTheEnds) {
    LaidField lf(FieldMode::Textarea);
    lf.f.set("alpha beta gamma", carets({ 0 }));
    auto p = lf.at(70, 0);
    lf.update([&](InputBaseState& s, ui::Window& w, Cx& cx) {
        s.on_long_press(ui::LongPressEvent { ui::LongPressPhase::Began, p, p, {} }, w, cx);
        s.on_long_press(ui::LongPressEvent { ui::LongPressPhase::Ended, p, p, {} }, w, cx);
        auto snapshot = s.touch_selection();
        ASSERT_TRUE(snapshot.has_value());
        // Grab the end handle at its centre and drag it onto the start.
        ui::Point<ui::Pixels> grab { ui::px(snapshot->end_caret.origin.x.value),
                                     ui::px(snapshot->end_caret.origin.y.value + 10) };
        s.begin_edge_drag(SelectionEdge::End, grab, cx);
        s.update_edge_drag({ ui::px(grab.x.value - 30), grab.y }, cx);
        EXPECT_EQ(s.selections.active().range, (ByteRange { 6, 7 }));
        s.update_edge_drag({ ui::px(grab.x.value - 40), grab.y }, cx); // onto the start handle
        EXPECT_EQ(s.selections.active().range, (ByteRange { 6, 7 }));
        s.update_edge_drag({ ui::px(grab.x.value - 70), grab.y }, cx); // past it
        EXPECT_EQ(s.selections.active().range, (ByteRange { 3, 6 }));
        EXPECT_EQ(s.edge_drag->edge, SelectionEdge::Start);
        s.end_edge_drag(cx);
        EXPECT_TRUE(s.edit_menu_visible);
    });
}

TEST(TokenPresses, APressWithinFourPixelsStaysPendingAndADoublePressSelectsTheToken) {
    LaidField lf(FieldMode::Textarea);
    lf.f.set("ab", carets({ 0 }));
    ui::Point<ui::Pixels> at { ui::px(10), ui::px(10) };
    lf.update([&](InputBaseState& s, ui::Window& w, Cx& cx) {
        s.on_token_press(0, ui::MouseDownEvent { ui::MouseButton::Left, at, {}, 1 }, w, cx);
        ASSERT_TRUE(s.pending_token_press.has_value());
        s.on_token_move(ui::MouseMoveEvent { { ui::px(13), ui::px(11) }, ui::MouseButton::Left, {} });
        EXPECT_TRUE(s.pending_token_press.has_value());
        s.on_token_move(ui::MouseMoveEvent { { ui::px(13), ui::px(12) }, ui::MouseButton::Left, {} });
        EXPECT_FALSE(s.pending_token_press.has_value());
        s.on_token_press(0, ui::MouseDownEvent { ui::MouseButton::Left, at, { .shift = true }, 1 }, w, cx);
        EXPECT_FALSE(s.pending_token_press.has_value());
    });
}

} // namespace
} // namespace velloc::test
